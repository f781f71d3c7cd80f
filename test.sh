#!/bin/sh
# Installs what is missing (what run.sh does, and the suite's and the package's
# tools), builds the whole tree, and runs the whole test suite under Xvfb three
# times: the normal build (build/), AddressSanitizer with UndefinedBehaviorSanitizer
# and leak detection (build-asan/), and ThreadSanitizer on the code with threads of
# its own (build-tsan/). Any failed test or sanitizer report fails the script;
# arguments go to each ctest run. CANOPY_SANITIZERS=0 runs the normal build only,
# for a quick check while working. The browser build (scripts/build-web.sh) is
# made and its page tested in headless Chromium after the normal tree's suite;
# CANOPY_WEB=0 leaves it out.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" test

# run_web: the page built from the normal tree's data and tested against its recordings.
run_web() {
    [ "${CANOPY_WEB:-1}" = 0 ] && { echo "== build-web: left out (CANOPY_WEB=0)"; return 0; }
    echo "== build-web"
    "$here/scripts/build-web.sh" "$here/build-web" >/dev/null &&
        python3 "$here/tests/web/page_test.py" "$here/build-web/site" "$here/build/bin/canopy"
}

# run_suite BUILD [CTEST ARGUMENTS]: the suite of one tree under Xvfb.
run_suite() {
    build=$1
    shift
    echo "== $(basename "$build")"
    (cd "$build" && MESA_SHADER_CACHE_DIR="$build/test-tmp/mesa" \
        xvfb-run -a -s "-screen 0 800x600x24 -noreset" ctest --output-on-failure -j2 "$@")
}

if [ "${CANOPY_SANITIZERS:-1}" = 0 ]; then
    status=0
    run_suite "$here/build" "$@" || status=1
    run_web || status=1
    exit $status
fi

# The instrumented trees: Debug (asserts on) at -O1, without the benchmarks; the
# address one runs a process per test suite (its processes are slow to start); the
# thread one, without the tools, with the tests of the code that runs threads of
# its own: the sound layer (audio, sound), the recording's writers (media), canopy
# --record and the live program, whose reload reads files on a thread of its own.
# Both take the stand-in data the normal build generated.
cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCANOPY_SANITIZE=address \
    -DCANOPY_BENCH=OFF -DCANOPY_TEST_PER_SUITE=ON "-DCANOPY_DATA_FROM=$here/build/bin" >/dev/null
cmake --build "$here/build-asan" -j"$(nproc)"
cmake -S "$here" -B "$here/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DCANOPY_SANITIZE=thread \
    -DCANOPY_BENCH=OFF -DCANOPY_TOOLS=OFF "-DCANOPY_DATA_FROM=$here/build/bin" \
    "-DCANOPY_ONLY_TEST_FOLDERS=audio;sound;media;driver/record;driver/live" \
    >/dev/null
cmake --build "$here/build-tsan" -j"$(nproc)"

status=0
# The whole runs of the real program on damaged data (driver/app/FaultRun) run where
# they add most: in the address-sanitizer build, whose reports they look for.
run_suite "$here/build" -E '^driver/app/FaultRun' "$@" || status=1
run_web || status=1
run_suite "$here/build-asan" "$@" || status=1
# Of the recording's tests the thread tree leaves out those that add frames, not
# threads: the 8K lossless read-back, the credits under --safe, the preset, the
# films in pieces and the two sizes that run the tools (this tree builds none); of
# the live program's, the whole run under --watch, whose last
# seconds of the piece are over before an instrumented program has read its saves
# (its threads are the ones the reload's own tests run).
run_suite "$here/build-tsan" \
    -E 'An8kLosslessMatroskaRecordingReadsBackCleanly|UnderSafeTheFadeRunsIntoTheCredits|ThePresetReachesTheEncoder|^Pieces\.|^PictureSize\.(NativeEdgesAreSharper|SizeDrawsNatively)|TheProgramReadsSavedFilesWhileItRuns' \
    "$@" || status=1
exit $status
