#!/usr/bin/env bash
# Runs the WFS capabilities libFuzzer target for a bounded time (default 60 s), with the
# dictionary of XML tokens; see check-fuzz.sh.
#   scripts/check-fuzz-wfs.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" wfs_capabilities_fuzzer "$root/tests/data/webservices/wfs/corpus" "${1:-60}" \
  -dict="$root/fuzz/xml.dict"
