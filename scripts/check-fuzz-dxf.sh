#!/usr/bin/env bash
# Runs the DXF reader's libFuzzer target for a bounded time (default 60 s); see check-fuzz.sh.
#   scripts/check-fuzz-dxf.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" dxf_reader_fuzzer "$root/tests/data/cadmodel/dxf/corpus" "${1:-60}"
