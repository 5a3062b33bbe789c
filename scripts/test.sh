#!/usr/bin/env bash
# Builds and runs every test twice: a normal build with warnings as errors, and
# an address + undefined-behaviour sanitizer build; then the web build and its
# tests (scripts/web_test.sh); then runs each fuzz target for a short while
# (MORV_FUZZ_SECONDS, default 20).
# After each stage it checks that nothing it started is still running and that
# nothing is left in the run's temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
unset MORV_DIR  # the tests choose their own directories
jobs=$(nproc 2>/dev/null || echo 2)
# Every process of this run carries the mark, the tmux servers and the programs
# in their panes too; the servers' sockets are in a directory of this run.
export MORV_TEST_RUN="$$-$(date +%s%N)"
TMUX_TMPDIR=$(mktemp -d)
export TMUX_TMPDIR
# The temporary files of everything this run starts go into a directory of its
# own, which must be empty again after each stage: a test removes what it made.
run_tmp=$(mktemp -d)
# Others may pass through it (not list it): a test runs a game as an
# unprivileged user in a directory of its own below.
chmod 711 "$run_tmp"
trap 'rm -rf "$TMUX_TMPDIR" "$run_tmp"' EXIT
export TMPDIR=$run_tmp
leftovers() { python3 scripts/leftovers.py "$MORV_TEST_RUN" 10 "$1" "$run_tmp"; }
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DMORV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
  leftovers "the tests of $dir"
}
echo "== normal build (warnings are errors)"
run build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (address + undefined)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build/asan -DCMAKE_BUILD_TYPE=Debug -DMORV_SANITIZE=ON
echo "== web build (page and Node form)"
bash scripts/web_test.sh build/test/morv
leftovers "the web tests"
echo "== fuzzing (libFuzzer, address + undefined): ${MORV_FUZZ_SECONDS:-20} s per target"
# The fuzzers need clang and its fuzzer runtime; without them the stage is
# skipped, loudly, and the two builds above still decide.
fuzz_probe=$(mktemp -d)
fuzz_cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -n "$fuzz_cxx" ] &&
   printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
     >"$fuzz_probe/p.cpp" &&
   "$fuzz_cxx" -fsanitize=fuzzer,address,undefined "$fuzz_probe/p.cpp" -o "$fuzz_probe/p" 2>/dev/null; then
  rm -rf "$fuzz_probe"
  bash scripts/fuzz.sh "${MORV_FUZZ_SECONDS:-20}"
else
  rm -rf "$fuzz_probe"
  echo "== SKIPPED fuzzing: no clang++ with libFuzzer (install clang-14 and libclang-rt-14-dev)"
fi
leftovers "the test command"
echo "== all tests passed in both builds"
