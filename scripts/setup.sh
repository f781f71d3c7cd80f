#!/bin/sh
# Shared set-up of run.sh and test.sh: Debian packages, configure, build. The last
# line of packages makes and checks the Debian package: scdoc builds the manual
# pages, dpkg-dev and file let CPack find the package's dependencies, and the
# rest are the suite's checks of the package (lintian, desktop-file-validate,
# appstreamcli, man, bash-completion).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
packages="cmake g++ pkg-config libglfw3-dev libgl-dev libglu1-mesa-dev libpng-dev
  libjpeg62-turbo-dev zlib1g-dev libmpg123-dev libsdl2-dev libkissfft-dev libcli11-dev
  libgtest-dev libgmock-dev libfreetype-dev fonts-dejavu-core libmp3lame-dev
  libcairo2-dev libfontconfig-dev
  libx11-dev xvfb xauth xdotool lame ffmpeg pulseaudio libpulse-dev libasound2-dev libasound2-plugins
  libxext-dev libgl1-mesa-dri
  libegl-dev libegl-mesa0 libavcodec-dev libavformat-dev libswscale-dev libswresample-dev
  libavutil-dev
  scdoc dpkg-dev file lintian desktop-file-utils appstream man-db bash-completion"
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
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DCANOPY_TEST_PER_SUITE=ON >/dev/null
cmake --build "$here/build" -j"$(nproc)"
