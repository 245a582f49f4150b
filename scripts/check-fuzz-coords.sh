#!/usr/bin/env bash
# Runs the libFuzzer targets of the coordinate inputs (correction tables and point lines, the
# coordinate-system catalogue's lines, text shift grids), each for a bounded time (default 60 s);
# see check-fuzz.sh.
#   scripts/check-fuzz-coords.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
bash "$root/scripts/check-fuzz.sh" coords_input_fuzzer "$root/tests/data/coords/corpus" "$seconds"
bash "$root/scripts/check-fuzz.sh" projections_catalogue_fuzzer "$root/tests/data/coords/catalogue-corpus" "$seconds"
bash "$root/scripts/check-fuzz.sh" grid_shift_fuzzer "$root/tests/data/coords/grid-corpus" "$seconds"
