#!/usr/bin/env bash
# Builds the task framework's tests (test_appcommons) with ThreadSanitizer into build-tsan/ and
# runs them; any data race report fails the check.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CARTHIS_TSAN_BUILD_DIR:-$root/build-tsan}"

CARTHIS_BUILD_DIR="$build" \
CARTHIS_CMAKE_ARGS="-DCARTHIS_SANITIZE=thread -DCARTHIS_BUILD_BENCH=OFF ${CARTHIS_CMAKE_ARGS:-}" \
  bash "$root/scripts/build.sh" test_appcommons

export LC_ALL=pl_PL.UTF-8 LANG=pl_PL.UTF-8 QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Some kernels map memory where ThreadSanitizer cannot shadow it; without address randomisation
# the layout is the one it expects.
run=("$build/tests/test_appcommons" "$@")
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R "${run[@]}")
fi
"${run[@]}"
echo "ThreadSanitizer: test_appcommons is clean"
