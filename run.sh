#!/bin/sh
# Installs what building and running need, builds the programs and generates the
# stand-in data (quietly: build/build.log holds the output), and runs the
# presentation: ./run.sh [canopy options], e.g. ./run.sh --windowed --start 160
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" run
exec "$here/build/bin/canopy" "$@"
