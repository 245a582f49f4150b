#!/usr/bin/env bash
# Runs the attribute-expression parser's libFuzzer target for a bounded time (default 60 s);
# see check-fuzz.sh.
#   scripts/check-fuzz-attrkv.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" attr_expression_fuzzer "$root/tests/data/gisformats/attrkv/corpus" "${1:-60}"
