#!/bin/sh
# Builds every libFuzzer target with clang and runs each for SECONDS (default 300).
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]. Crash inputs land in tests/fuzz/crashes/<target>/.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCANOPY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
targets=${*:-$(cd "$here/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')}
for t in $targets; do
    corpus="$build/corpus/$t"
    crashes="$here/tests/fuzz/crashes/$t"
    mkdir -p "$corpus" "$crashes"
    seeds="$here/tests/fuzz/seeds/$t"
    [ -d "$seeds" ] || seeds=""
    echo "== $t for ${seconds}s"
    (cd "$build" && "$build/bin/$t" -max_total_time="$seconds" -artifact_prefix="$crashes/" \
        -print_final_stats=1 "$corpus" $seeds 2>&1 | tail -25) || true
done
