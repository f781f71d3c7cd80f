#!/bin/sh
# version_test.sh SOURCE: cmake/version.cmake on folders made here. A plain
# folder gives the version alone; a git checkout adds its commit, and
# "modified" when a tracked file differs from it; a folder inside some other
# checkout is not that checkout's commit. An unchanged text leaves the header's
# time alone, so nothing recompiles.
set -eu
script=$1/cmake/version.cmake
tmp=$(mktemp -d "${CANOPY_TEST_TMP:-/tmp}/version.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}
cmake=$(command -v cmake)
# text FOLDER: the version text the script writes for FOLDER.
text() {
    (PATH=${nogit:-$PATH} "$cmake" -DVERSION=1.2.3 -DSOURCE="$1" -DOUTPUT="$tmp/version.h" -P "$script")
    sed -n 's/.*kVersionText = "\(.*\)";.*/\1/p' "$tmp/version.h"
}
mkdir "$tmp/plain"
[ "$(text "$tmp/plain")" = "1.2.3" ] || fail "plain folder: $(text "$tmp/plain")"

git init -q "$tmp/repo"
cd "$tmp/repo"
echo one >file
git add file
git -c user.name=t -c user.email=t@t commit -q -m one
commit=$(git rev-parse --short=12 HEAD)
[ "$(text "$tmp/repo")" = "1.2.3 (git $commit)" ] || fail "checkout: $(text "$tmp/repo")"
before=$(stat -c %Y.%y "$tmp/version.h")
sleep 1
text "$tmp/repo" >/dev/null
[ "$(stat -c %Y.%y "$tmp/version.h")" = "$before" ] || fail "an unchanged header was rewritten"
echo two >file
[ "$(text "$tmp/repo")" = "1.2.3 (git $commit, modified)" ] || fail "modified: $(text "$tmp/repo")"
mkdir "$tmp/repo/unpacked"
[ "$(text "$tmp/repo/unpacked")" = "1.2.3" ] || fail "inside a checkout: $(text "$tmp/repo/unpacked")"
# With no git to be found, the version alone and no error.
[ "$(nogit=/nonexistent text "$tmp/repo")" = "1.2.3" ] || fail "without git"
