#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
bash "$root/scripts/build.sh"
build="${CARTHIS_BUILD_DIR:-$root/build}"
cd "$build"
exec ctest --no-tests=error --output-on-failure -j "${CARTHIS_JOBS:-$(nproc)}"
