#!/usr/bin/env bash
# Runs the ESRI ASCII grid reader's libFuzzer target (reader and cut-out) for a bounded time
# (default 60 s); see check-fuzz.sh.
#   scripts/check-fuzz-asc.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" asc_reader_fuzzer "$root/tests/data/gisformats/asc/corpus" "${1:-60}"
