#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $CARTHIS_BUILD_DIR) with Ninja and ccache.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CARTHIS_BUILD_DIR:-$root/build}"

# A fresh clone in another folder reuses the cache: paths are made relative to the clone.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

jobs="${CARTHIS_JOBS:-$(nproc)}"
if [ ! -f "$build/build.ninja" ]; then
  # Extra configure arguments, split at blanks (never glob-expanded).
  read -r -a cmake_args <<<"${CARTHIS_CMAKE_ARGS:-}"
  # The build for tests and the program compiles quickly (-O1); the benchmarks' build
  # (scripts/bench.sh, build-bench/) optimises fully.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CARTHIS_BUILD_TYPE:-RelWithDebInfo}" \
    -DCARTHIS_OPTIMIZE="${CARTHIS_OPTIMIZE:-quick}" "${cmake_args[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs" -- -k 0 "$@" | grep -vE '^\[[0-9]+/[0-9]+\] ' || test "${PIPESTATUS[0]}" -eq 0
