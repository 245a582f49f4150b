#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the program's main job: a DXF drawing
# read into the CAD model and written back as the prepared DXF the CAD programs merge.
# Usage: scripts/main.sh [input.dxf [output.dxf]]   (scripts/bench.sh runs the benchmarks)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
bash "$root/scripts/build.sh"
build="${CARTHIS_BUILD_DIR:-$root/build}"
input="${1:-$root/tests/data/cadmodel/dxf/r2018_utf8.dxf}"
output="${2:-$build/roundtrip.dxf}"
exec "$build/src/apps/Carthis" convert -- "$input" "$output"
