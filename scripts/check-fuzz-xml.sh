#!/usr/bin/env bash
# Builds the XML pull reader's libFuzzer target with clang (AddressSanitizer and UBSan) in
# build-fuzz/ and runs it for a bounded time (default 60 s) on a copy of its seed corpus.
# Exit status is non-zero when the fuzzer finds a crash, a leak or a timeout.
#   scripts/check-fuzz-xml.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CARTHIS_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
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
cmake --build "$build" -j "$jobs" --target xml_reader_fuzzer | grep -vE '^\[[0-9]+/[0-9]+\] ' || test "${PIPESTATUS[0]}" -eq 0

# New inputs go to a scratch corpus; the committed seeds stay as they are.
work="$build/xml_corpus"
mkdir -p "$work" "$build/xml_artifacts"
cp -n "$root"/tests/data/gisformats/xml/corpus/* "$work"/ 2>/dev/null || true
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
"$build/fuzz/xml_reader_fuzzer" "$work" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -dict="$root/fuzz/xml.dict" -rss_limit_mb=2048 -artifact_prefix="$build/xml_artifacts/" -print_final_stats=1
