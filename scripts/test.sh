#!/usr/bin/env bash
# Builds and runs every test twice: a normal build with warnings as errors, and
# an address + undefined-behaviour sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DMORV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}
echo "== normal build (warnings are errors)"
run build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (address + undefined)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build/asan -DCMAKE_BUILD_TYPE=Debug -DMORV_SANITIZE=ON
echo "== all tests passed in both builds"
