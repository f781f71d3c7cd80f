#!/bin/sh
# Renews the reference frames of tests/driver/score/reference/ on purpose, after a
# deliberate change of an effect or of the stand-in data: builds the effect tests
# and the staged data, renders the frames under Xvfb and writes them as the new
# references. Look at them before committing.
#   scripts/renew_references.sh [build folder]   (default: build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_driver_score stage-data
mkdir -p "$build/test-tmp/mesa" "$build/test-tmp/xdg"
CANOPY_RENEW_REFERENCES=1 \
CANOPY_SOURCE_DIR="$here" \
CANOPY_BIN_DIR="$build/bin" \
CANOPY_TEST_TMP="$build/test-tmp" \
MESA_SHADER_CACHE_DIR="$build/test-tmp/mesa" \
XDG_RUNTIME_DIR="$build/test-tmp/xdg" \
    xvfb-run -a -s "-screen 0 800x600x24" \
    "$build/bin/test_driver_score" --gtest_filter='Frames.*' >/dev/null
ls -l "$here/tests/driver/score/reference"
