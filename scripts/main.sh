#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and starts Carthis with a GIS file imported
# into its built-in editor (the drawing also saved as DXF). Without a display it says so and runs
# the same import as the batch command "Carthis convert" into the DXF instead.
# Usage: scripts/main.sh [input [output.dxf]]   (scripts/bench.sh runs the benchmarks)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
bash "$root/scripts/build.sh"
build="${CARTHIS_BUILD_DIR:-$root/build}"
input="${1:-$root/tests/data/gisformats/gml/wfs20_members.gml}"
output="${2:-$build/sample.dxf}"
program="$build/src/apps/Carthis"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting Carthis with $input imported into its editor (saved as $output too); close its main window to end." >&2
  exec "$program" gui-import --stay --save-dxf "$output" -- "$input"
fi
if [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
  # Windows off screen: the same import through them, nobody to look at them afterwards.
  exec "$program" gui-import --save-dxf "$output" -- "$input"
fi
echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): Carthis cannot show its windows." >&2
echo "Running the same import as \`Carthis convert\` into $output instead." >&2
exec "$program" convert -- "$input" "$output"
