#!/bin/sh
# Builds the libFuzzer targets with clang (-fsanitize=fuzzer,address,undefined) into
# build-fuzz and runs each for SECONDS (default 300), one after the other.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]. Crash inputs land in tests/fuzz/crashes/<target>/;
# the growing corpus stays in build-fuzz/corpus/<target>/, seeds come from tests/fuzz/seeds/.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
build="$here/build-fuzz"
targets=${*:-$(cd "$here/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCANOPY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets
for t in $targets; do
    corpus="$build/corpus/$t"
    crashes="$here/tests/fuzz/crashes/$t"
    mkdir -p "$corpus" "$crashes"
    seeds="$here/tests/fuzz/seeds/$t"
    [ -d "$seeds" ] || seeds=""
    echo "== $t for ${seconds}s"
    # Libraries' own messages (libpng, libjpeg) would flood the log: stderr is closed
    # for the inputs, libFuzzer keeps its own report. An input slower than 10 s is a
    # hang, and memory past 2 GiB a finding, both saved like crashes.
    (cd "$build" && "$build/bin/$t" -max_total_time="$seconds" -artifact_prefix="$crashes/" \
        -close_fd_mask=2 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" $seeds 2>&1 | tail -25) || true
done
