#!/usr/bin/env bash
# The long forms of the reliability runs (CI runs short ones):
#   peak memory at 1,000, 10,000 and CYCLES main cycles (default 100,000) of
#   scripted input on the plain console with the virtual clock: about equal;
#   VALGRIND_LINES lines (default 1,000) clean under valgrind's memcheck;
#   KILLS SIGKILLs (default 2,000) in the middle of saving "memory": never torn.
#   bash scripts/longrun.sh [CYCLES] [VALGRIND_LINES] [KILLS]
# Fuzzing for as long as one likes: bash scripts/fuzz.sh SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-100000}
vg_lines=${2:-1000}
kills=${3:-2000}
dir=build/longrun
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target morv morv_peak_rss morv_save_kill >/dev/null
export MORV_BIN=$PWD/$dir/morv MORV_PEAK_RSS=$PWD/$dir/tests/morv_peak_rss
echo "== peak memory over a long run"
python3 tests/reliability/longrun.py rss 1000 10000 "$cycles"
echo "== valgrind memcheck"
if command -v valgrind >/dev/null; then
  python3 tests/reliability/longrun.py valgrind "$vg_lines"
else
  echo "SKIPPED: valgrind is not installed"
fi
echo "== SIGKILL while saving"
"$dir/tests/morv_save_kill" --kills "$kills"
echo "== the long runs found nothing"
