#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UBSan into build-asan/ and runs every test;
# any report (memory error, leak, undefined behaviour) fails the check.
#   scripts/check-asan.sh [ctest arguments, e.g. -R 'GeoTable']
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CARTHIS_ASAN_BUILD_DIR:-$root/build-asan}"

CARTHIS_BUILD_DIR="$build" \
CARTHIS_CMAKE_ARGS="-DCARTHIS_SANITIZE=address,undefined -DCARTHIS_BUILD_BENCH=OFF ${CARTHIS_CMAKE_ARGS:-}" \
  bash "$root/scripts/build.sh"

# A report ends the test program with a failure; leaks are checked at exit. Leaks inside system
# libraries the tests load (fonts, graphics drivers) are not ours and are listed in the
# suppressions file; so are the few reports of the other two checks made inside system libraries.
supp="$root/tests/support/lsan.supp"
export ASAN_OPTIONS="suppressions=$root/tests/support/asan.supp:detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="suppressions=$root/tests/support/ubsan.supp:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

cd "$build"
ctest --no-tests=error --output-on-failure -j "${CARTHIS_JOBS:-$(nproc)}" "$@"
echo "AddressSanitizer and UBSan: the test suite is clean"
