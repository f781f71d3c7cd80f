#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite under Xvfb.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
cd "$here/build"
export MESA_SHADER_CACHE_DIR="$here/build/test-tmp/mesa"
exec xvfb-run -a -s "-screen 0 800x600x24 -noreset" ctest --output-on-failure -j2 "$@"
