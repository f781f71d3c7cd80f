#!/bin/sh
# package_test.sh BUILD: the Debian package, made from the built tree and taken
# as a user gets it. cpack builds it, lintian finds no error or warning in it;
# unpacked into a temporary root (no installing, no root needed), its canopy
# records a second headless from an unrelated folder with no --dir, finding its
# data beside itself, and its canopy-inspect reads the film back; its manual
# pages render without a warning, its desktop entry (with its actions) and
# AppStream metadata validate, a stray data/ in the working folder is passed over
# for the installed data in one line, and bash completes options and commands
# from its completion file.
# Each step prints its time, so a slow one shows.
set -eu
build=$(cd "$1" && pwd)
tmp=${CANOPY_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$tmp"
work=$(mktemp -d "$tmp/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s.%N)
step() {
    awk -v t0="$started" -v t1="$(date +%s.%N)" -v what="$*" \
        'BEGIN { printf "%6.2f s  %s\n", t1 - t0, what }'
}
fail() {
    echo "FAILED: $*"
    exit 1
}

step "cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
set -- "$work"/out/canopy_*_amd64.deb
[ -f "$1" ] || fail "no canopy_VERSION_amd64.deb in $(ls "$work/out")"
deb=$1
dpkg-deb --field "$deb" Package Version Section Depends

step "lintian"
lintian --fail-on error,warning "$deb" ||
    fail "lintian"

step "unpack"
root=$work/root
dpkg-deb -x "$deb" "$root"
for program in canopy canopy-inspect canopy-assets; do
    [ -x "$root/usr/bin/$program" ] || fail "no usr/bin/$program"
done

step "a second recorded headless from an unrelated folder"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
# --quiet: any line is an error, such as a data file not found.
DISPLAY= "$root/usr/bin/canopy" --record one-second.mp4 --until 1 --seed 1 --quiet \
    >"$work/record.out" 2>"$work/record.err" || { cat "$work/record.err"; fail "recording"; }
[ ! -s "$work/record.err" ] && [ ! -s "$work/record.out" ] ||
    { cat "$work/record.out" "$work/record.err"; fail "the recording said something"; }
video=$("$root/usr/bin/canopy-inspect" video one-second.mp4)
echo "canopy-inspect video: $video"
# The soundtrack was found too: a second of AAC sound beside the 60 pictures.
[ "$video" = "800 600 60 60 h264 aac 44100 1.000000 cfr native" ] || fail "unexpected video line: $video"

step "a stray data/ in the working folder is passed over for the installed data"
mkdir -p "$work/stray/data"
echo "my notes" >"$work/stray/data/readme.txt"
cd "$work/stray"
DISPLAY= "$root/usr/bin/canopy" --record stray.mp4 --until 0.2 --seed 1 --quiet \
    >"$work/stray.out" 2>"$work/stray.err" || { cat "$work/stray.err"; fail "recording"; }
# Both named as the system resolves them (the program's own path has no links).
expected="canopy: $(pwd -P)/data is not Canopy's (no soundtrack beside it, or none of the files canopy-data(5) lists); using the data in $(cd "$root" && pwd -P)/usr/share/canopy"
[ "$(cat "$work/stray.err")" = "$expected" ] || { cat "$work/stray.err"; fail "not the one line"; }
cd "$work/elsewhere"

step "manual pages"
for page in man1/canopy.1 man1/canopy-inspect.1 man1/canopy-assets.1 man5/canopy-data.5; do
    page=$root/usr/share/man/$page.gz
    [ -f "$page" ] || fail "no manual page $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $(basename "$page"): $warnings"
done

step "desktop entry and AppStream metadata"
desktop-file-validate "$root/usr/share/applications/canopy.desktop" || fail "desktop entry"
entry=$root/usr/share/applications/canopy.desktop
grep -qx 'Exec=canopy --vsync --dir /usr/share/canopy' "$entry" ||
    fail "the desktop entry does not name the installed data"
# A menu user can start it without the flashes, or in a window.
grep -qx 'Actions=safe;windowed;' "$entry" || fail "the desktop entry's actions"
for action in 'safe|Play safely (no flashing)|--safe' 'windowed|Play in a window|--windowed'; do
    id=${action%%|*}
    rest=${action#*|}
    name=${rest%%|*}
    option=${rest#*|}
    sed -n "/^\[Desktop Action $id\]/,/^\[/p" "$entry" >"$work/action"
    grep -qx "Name=$name" "$work/action" || fail "action $id is not named $name"
    grep -qx "Exec=canopy --vsync --dir /usr/share/canopy $option" "$work/action" ||
        fail "action $id does not run canopy $option"
done
set -- "$root"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate --no-net "$1" || fail "AppStream metadata"
for icon in scalable/apps/canopy.svg 256x256/apps/canopy.png; do
    [ -s "$root/usr/share/icons/hicolor/$icon" ] || fail "no icon $icon"
done

step "bash completion"
touch "$work/elsewhere/song.mp3" "$work/elsewhere/notes.txt"
mkdir "$work/elsewhere/shots"
# Each case: a command line, then what bash offers for its last word, sorted,
# each followed by a space. One bash sources the completion once for them all.
PATH="$root/usr/bin:$PATH" bash -s "$root" <<'CASES' || fail "bash completion"
. /usr/share/bash-completion/bash_completion
for program in canopy canopy-inspect canopy-assets; do
    . "$1/usr/share/bash-completion/completions/$program"
done
status=0
expect() {
    local line=$1 want=$2 program=${1%% *} function
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    function=$(complete -p "$program" | sed 's/.*-F \([^ ]*\) .*/\1/')
    "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    if [[ $got != "$want" ]]; then
        echo "completing \"$line\": \"$got\", not \"$want\""
        status=1
    fi
}
expect "canopy --sa" "--safe "
expect "canopy --pre" "--preset "
expect "canopy --preset ve" "veryfast veryslow "
expect "canopy --music " "shots song.mp3 "
expect "canopy --shots " "shots "
expect "canopy-inspect v" "video "
expect "canopy-inspect image --r" "--raw "
expect "canopy-inspect triggers " "shots song.mp3 "
expect "canopy-assets --ic" "--icon "
exit $status
CASES
step "done"
