#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the program's main job: a GIS file
# or drawing read into the CAD model and written as the prepared DXF the CAD programs merge.
# Usage: scripts/main.sh [input [output.dxf]]   (scripts/bench.sh runs the benchmarks)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
bash "$root/scripts/build.sh"
build="${CARTHIS_BUILD_DIR:-$root/build}"
input="${1:-$root/tests/data/gisformats/gml/wfs20_members.gml}"
output="${2:-$build/sample.dxf}"
exec "$build/src/apps/Carthis" convert -- "$input" "$output"
