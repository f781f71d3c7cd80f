#!/bin/sh
# Prints the link graph of Canopy's own libraries and programs, one line per
# target: what it links of ours (third-party libraries left out). CMake works the
# graph out from the same CMakeLists the build uses, in a scratch folder.
#   scripts/link_graph.sh [--dot FILE]   (--dot also writes the graph for Graphviz)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake -S "$here" -B "$scratch" -DCANOPY_TESTS=OFF "--graphviz=$scratch/links.dot" >/dev/null
# Edge lines read: "node1" -> "node2"  // canopy_app -> canopy_live
sed -n 's|.*// \(canopy[A-Za-z_-]*\) -> \(canopy[A-Za-z_-]*\)$|\1 \2|p' "$scratch/links.dot" |
    grep -v 'canopy_version' | sort -u > "$scratch/edges"
awk '{ if ($1 != last) { if (last != "") print line; line = $1 " ->"; last = $1 } line = line " " $2 }
     END { if (last != "") print line }' "$scratch/edges"
if [ "${1:-}" = "--dot" ] && [ -n "${2:-}" ]; then
    { echo "digraph canopy {"; awk '{ print "  \"" $1 "\" -> \"" $2 "\";" }' "$scratch/edges"; echo "}"; } > "$2"
fi
