#!/bin/sh
# Runs a test command of the address-sanitizer tree, and runs it once more only
# when LeakSanitizer's own stop-the-world tracer crashed at the exit of the test
# or of a program it ran ("Tracer caught signal", then "LeakSanitizer has
# encountered a fatal error") and no sanitizer reported a finding. That crash is
# a fault of the run-time, seen about once in several hundred exits, and the
# suite makes hundreds: it says nothing of the code under test, and the second
# run makes the leak check it cut short. A failure that comes again fails.
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1
status=$?
cat "$out"
if [ "$status" -ne 0 ] && grep -q "Tracer caught signal" "$out" &&
    grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
    ! grep -q -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer: detected" \
        -e "runtime error:" -e "SUMMARY: [A-Za-z]*Sanitizer" "$out"; then
    echo "== LeakSanitizer's tracer crashed at an exit (a fault of the run-time): once more"
    "$@"
    status=$?
fi
rm -f "$out"
exit "$status"
