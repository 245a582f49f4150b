#!/usr/bin/env bash
# Runs the LandXML reader's libFuzzer target for a bounded time (default 60 s), with the XML
# dictionary; see check-fuzz.sh.
#   scripts/check-fuzz-landxml.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" landxml_reader_fuzzer "$root/tests/data/gisformats/landxml/corpus" "${1:-60}" \
  -dict="$root/fuzz/xml.dict"
