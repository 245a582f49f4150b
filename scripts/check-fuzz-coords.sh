#!/usr/bin/env bash
# Runs the libFuzzer target of the coordinate inputs (correction tables, point lines) for a
# bounded time (default 60 s); see check-fuzz.sh.
#   scripts/check-fuzz-coords.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" coords_input_fuzzer "$root/tests/data/coords/corpus" "${1:-60}"
