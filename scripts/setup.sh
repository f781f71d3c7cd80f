#!/bin/sh
# Shared set-up of run.sh and test.sh: Debian packages, configure, build.
#   scripts/setup.sh run   what building and running need, then the three programs
#                          and the data alone, quietly (the log is build/build.log;
#                          a failure prints it)
#   scripts/setup.sh test  that and what the suite and the package need, then the
#                          whole tree (tests, benchmarks, manual pages, package files)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-test}

# Building and running: the compiler, CMake and make, each library's -dev package,
# the font the data generator draws with, Mesa's GL and EGL drivers, and the
# sound libraries (PulseAudio's client library only: a desktop brings its own
# sound server; libasound2-plugins lets ALSA reach it).
run_packages="cmake make g++ pkg-config libglfw3-dev libgl-dev libglu1-mesa-dev libpng-dev
  libjpeg62-turbo-dev zlib1g-dev libmpg123-dev libsdl2-dev libkissfft-dev libcli11-dev
  libfreetype-dev fonts-dejavu-core libmp3lame-dev libcairo2-dev libfontconfig-dev
  libpulse-dev libasound2-dev libasound2-plugins libgl1-mesa-dri
  libegl-dev libegl-mesa0 libavcodec-dev libavformat-dev libswscale-dev libswresample-dev
  libavutil-dev"
# The suite: gtest, the X libraries of its screen grabs, a virtual screen and a
# key sender, a sound server to record from, the command-line encoders it checks
# against; the package: scdoc builds the manual pages, dpkg-dev and file let CPack
# find the package's dependencies, and the rest are the suite's checks of the
# package (lintian, desktop-file-validate, appstreamcli, man, bash-completion);
# Slurm and MUNGE run the private cluster of the test of films in pieces; emscripten
# builds the page (scripts/build-web.sh) and chromium tests it (tests/web).
test_packages="libgtest-dev libgmock-dev libx11-dev libxext-dev xvfb xauth xdotool
  lame ffmpeg pulseaudio
  scdoc dpkg-dev file lintian desktop-file-utils appstream man-db bash-completion
  slurm-wlm munge emscripten chromium"

case $mode in
run) packages=$run_packages ;;
test) packages="$run_packages $test_packages" ;;
*)
    echo "usage: scripts/setup.sh run|test" >&2
    exit 2
    ;;
esac

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

# Line tables only (-g1): the tree builds about a third faster than with full
# debug information, and a backtrace still names file and line. Its tests run a
# process per gtest suite, as the address-sanitizer tree's do: a process starts
# a GL context, and most tests take less time than that.
configure() {
    cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCANOPY_TEST_PER_SUITE=ON "$@"
}

if [ "$mode" = test ]; then
    configure -DCANOPY_TESTS=ON -DCANOPY_BENCH=ON -DCANOPY_PACKAGING=ON >/dev/null
    cmake --build "$here/build" -j"$(nproc)"
    exit
fi

# A tree test.sh set up keeps its tests (a developer's); any other is configured
# without the suite, the benchmarks and the package, whose packages run.sh leaves out.
log="$here/build/build.log"
mkdir -p "$here/build"
if grep -q '^CANOPY_TESTS:BOOL=ON' "$here/build/CMakeCache.txt" 2>/dev/null; then
    set --
else
    set -- -DCANOPY_TESTS=OFF -DCANOPY_BENCH=OFF -DCANOPY_PACKAGING=OFF
fi
if ! { configure "$@" &&
    cmake --build "$here/build" -j"$(nproc)" --target canopy canopy-inspect canopy-assets \
        stage-data; } >"$log" 2>&1; then
    # The compiler's own lines, without the progress of what did build.
    grep -v -e '^\[ *[0-9]*%\]' -e '^-- ' "$log" >&2 || true
    echo "The build failed: $log has all of it." >&2
    exit 1
fi
