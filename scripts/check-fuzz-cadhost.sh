#!/usr/bin/env bash
# Runs the CAD host's LISP reader libFuzzer target for a bounded time (default 60 s);
# see check-fuzz.sh.
#   scripts/check-fuzz-cadhost.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/check-fuzz.sh" cadhost_lisp_fuzzer "$root/tests/data/cadhost/lisp-corpus" "${1:-60}"
