#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the program's main job.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
bash "$root/scripts/build.sh"
build="${CARTHIS_BUILD_DIR:-$root/build}"
"$build/src/apps/Carthis"
exec "$build/bench/carthis_bench" --benchmark_min_time=0.2 "$@"
