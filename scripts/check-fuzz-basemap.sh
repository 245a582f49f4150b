#!/usr/bin/env bash
# Runs the libFuzzer target of the base-map dictionaries, rule files and attribute strings for a
# bounded time (default 60 s); see check-fuzz.sh.
#   scripts/check-fuzz-basemap.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" basemap_rules_fuzzer "$root/tests/data/gisformats/basemap/corpus" "${1:-60}"
