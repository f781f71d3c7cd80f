#!/bin/sh
# manual_options_test.sh BIN MAN: every option each program's --help prints, and
# every command of canopy-inspect with the options of its own --help, appears in
# bold in that program's manual page (MAN/PROGRAM.1, the roff the build made),
# so the help and the manual cannot drift apart. The names are read from the
# help texts themselves, so a new option needs no edit here, only in the manual.
set -eu
bin=$1
man=$2
status=0

# Bold words of a roff page, one a line, with scdoc's escapes undone.
bold_words() {
    sed -e 's/\\-/-/g' -e 's/\\&//g' "$1" | grep -o '\\fB[^\\]*\\fR' | sed -e 's/^\\fB//' -e 's/\\fR$//'
}

# check PROGRAM PAGE WORD...: each WORD is a bold word of PAGE.
check() {
    program=$1
    page=$2
    shift 2
    words=$(bold_words "$page")
    for word in "$@"; do
        if ! printf '%s\n' "$words" | grep -qxF -- "$word"; then
            echo "$program: $word is in --help but not in the manual page $(basename "$page")"
            status=1
        fi
    done
}

options_of() {
    "$@" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u
}

for program in canopy canopy-inspect canopy-assets canopy-farm; do
    page=$man/$program.1
    [ -s "$page" ] || { echo "no manual page $page"; exit 1; }
    # shellcheck disable=SC2046 # one option a word
    check "$program" "$page" $(options_of "$bin/$program")
done

# canopy-inspect's commands, as its help lists them, and their own options.
commands=$("$bin/canopy-inspect" --help | sed -n '/^subcommands:/I,$s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "canopy-inspect --help lists no commands"; exit 1; }
for command in $commands; do
    # shellcheck disable=SC2046
    check "canopy-inspect $command" "$man/canopy-inspect.1" "$command" \
        $(options_of "$bin/canopy-inspect" "$command")
done
exit $status
