#!/usr/bin/env bash
# Builds everything and runs the benchmark suite (arguments go to Google Benchmark).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-debian.sh"
# Benchmarks measure fully optimised code, built apart from the tests' quicker build.
export CARTHIS_BUILD_DIR="${CARTHIS_BUILD_DIR:-$root/build-bench}"
export CARTHIS_OPTIMIZE=full
bash "$root/scripts/build.sh"
build="$CARTHIS_BUILD_DIR"
# The terrain benchmarks (CGAL as their peer) are built only here, when CGAL is installed.
if cmake --build "$build" --target help | grep -q terrain_bench; then
  cmake --build "$build" --target terrain_bench
  "$build/bench/terrain/terrain_bench" --benchmark_min_time=0.2 "$@"
fi
exec "$build/bench/carthis_bench" --benchmark_min_time=0.2 "$@"
