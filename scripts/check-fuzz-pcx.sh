#!/usr/bin/env bash
# Runs the PCX reader's libFuzzer target for a bounded time (default 60 s); see check-fuzz.sh.
#   scripts/check-fuzz-pcx.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" pcx_reader_fuzzer "$root/tests/data/editor/pcx/corpus" "${1:-60}"
