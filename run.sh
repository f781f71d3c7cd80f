#!/bin/sh
# Installs what is missing, builds, generates the stand-in data and runs the
# presentation: ./run.sh [canopy options], e.g. ./run.sh --windowed --start 160
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
exec "$here/build/bin/canopy" "$@"
