#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and UBSan) in build-fuzz/ and runs it
# for a bounded time on a copy of its seed corpus. Exit status is non-zero when the fuzzer finds
# a crash, a leak or a timeout. The per-reader scripts (check-fuzz-dxf.sh, ...) call this one.
#   scripts/check-fuzz.sh TARGET CORPUS-DIR SECONDS [libFuzzer options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CARTHIS_FUZZ_BUILD_DIR:-$root/build-fuzz}"
target="$1"
corpus="$2"
seconds="$3"
shift 3
jobs="${CARTHIS_JOBS:-3}"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCARTHIS_BUILD_FUZZ=ON -DCARTHIS_BUILD_TESTS=OFF -DCARTHIS_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "$target" | grep -vE '^\[[0-9]+/[0-9]+\] ' || test "${PIPESTATUS[0]}" -eq 0

# New inputs go to a scratch corpus; the committed seeds stay as they are.
work="$build/${target}_corpus"
artifacts="$build/${target}_artifacts"
mkdir -p "$work" "$artifacts"
cp -n "$corpus"/* "$work"/ 2>/dev/null || true
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
"$build/fuzz/$target" "$work" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"
