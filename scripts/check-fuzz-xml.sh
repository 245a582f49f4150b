#!/usr/bin/env bash
# Runs the XML pull reader's libFuzzer target for a bounded time (default 60 s), with a
# dictionary of XML and GML tokens; see check-fuzz.sh.
#   scripts/check-fuzz-xml.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" xml_reader_fuzzer "$root/tests/data/gisformats/xml/corpus" "${1:-60}" \
  -dict="$root/fuzz/xml.dict"
