#!/usr/bin/env bash
# Builds the fuzz targets with clang (address + undefined sanitizers) and runs
# each one for SECONDS seconds (default 30) on a copy of the seed corpus.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]      targets: wordfile keyboard game save record terminal
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}; shift || true
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(wordfile keyboard game save record terminal)
cxx=$(command -v clang++-14 || command -v clang++)
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORV_FUZZ=ON -DMORV_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc 2>/dev/null || echo 2)" \
  --target $(printf '%s_fuzz ' "${targets[@]}") wordfile_large_corpus >/dev/null
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  mkdir -p "$work" build/fuzz/crashes
  cp -n fuzz/corpus/$t/* "$work"/ 2>/dev/null || true
  # Word files grow past the 1 MiB bound of a line (large seeds made at build time);
  # the other inputs stay small.
  max_len=8192
  if [ "$t" = wordfile ]; then
    cp -n build/fuzz/fuzz/corpus-large/wordfile/* "$work"/
    max_len=2200000
  fi
  echo "== $t: ${secs}s"
  # libFuzzer keeps to its time; the timeout is for a fuzzer that does not.
  rc=0
  # Absolute paths: the save fuzzer works inside a directory of its own.
  ASAN_OPTIONS=detect_leaks=1 timeout -k 10 $((secs + 300)) ./build/fuzz/fuzz/${t}_fuzz "$PWD/$work" \
    -max_total_time="$secs" -max_len=$max_len -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$PWD/build/fuzz/crashes/${t}-" >build/fuzz/$t.log 2>&1 || rc=$?
  grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|==|SUMMARY|Done)' build/fuzz/$t.log || true
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "FAIL: $t was still running $((secs + 300)) s after it started"; exit 1
  fi
  if ls build/fuzz/crashes/${t}-* >/dev/null 2>&1; then
    echo "FAIL: $t found a fault: $(ls build/fuzz/crashes/${t}-*)"; exit 1
  fi
done
echo "== fuzzing found nothing"
