#!/usr/bin/env bash
# Runs the AutoLISP entity dump reader's libFuzzer target for a bounded time (default 60 s);
# see check-fuzz.sh.
#   scripts/check-fuzz-lispdump.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" lisp_dump_fuzzer "$root/tests/data/cadlink/dump/lisp" "${1:-60}"
