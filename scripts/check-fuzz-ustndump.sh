#!/usr/bin/env bash
# Runs the MicroStation element dump reader's libFuzzer target for a bounded time (default 60 s);
# see check-fuzz.sh.
#   scripts/check-fuzz-ustndump.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" ustn_dump_fuzzer "$root/tests/data/cadlink/dump/ustn" "${1:-60}"
