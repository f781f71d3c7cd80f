#!/bin/sh
# help_test.sh PROGRAM...: every benchmark answers --help at once, with status 0
# and its usage on standard output, and runs nothing: no display, no sound
# server, nothing written in the folder it was started in or under TMPDIR.
set -u
tmp=$(mktemp -d "${CANOPY_TEST_TMP:-/tmp}/bench_help.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
[ $# -gt 0 ] || fail "no benchmark named"
for program in "$@"; do
    name=$(basename "$program")
    rm -rf "$tmp/cwd" "$tmp/tmpdir"
    mkdir "$tmp/cwd" "$tmp/tmpdir"
    # A run that started would need far longer than this, or fail without a display.
    (cd "$tmp/cwd" && env -u DISPLAY -u PULSE_SERVER TMPDIR="$tmp/tmpdir" \
        timeout 10 "$program" --help >"$tmp/out" 2>"$tmp/err")
    status=$?
    [ "$status" -eq 0 ] || fail "$name --help: status $status: $(head -c 300 "$tmp/err")"
    grep -qi "usage" "$tmp/out" || fail "$name --help: no usage on standard output"
    [ -z "$(ls -A "$tmp/cwd")" ] || fail "$name --help wrote in its folder: $(ls -A "$tmp/cwd")"
    [ -z "$(ls -A "$tmp/tmpdir")" ] || fail "$name --help wrote under TMPDIR: $(ls -A "$tmp/tmpdir")"
done
[ "$failed" -eq 0 ] && echo "$# benchmarks answer --help"
exit "$failed"
