#!/usr/bin/env bash
# Builds morv (the game alone: no tests, no benchmarks) and starts it on the
# default word files, in a directory of its own: play/, or DIR with -C DIR.
# --init fills that directory once and never overwrites it. Every other
# argument goes to morv. MORV_PLAY_BUILD moves the build directory (the
# tests build there).
set -euo pipefail
here=$PWD
build=${MORV_PLAY_BUILD:-}
world=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    -C) [ $# -ge 2 ] && [ -n "$2" ] || { echo "play.sh: option -C needs a directory" >&2; exit 64; }
        world=$2; shift 2 ;;
    -C?*) world=${1#-C}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
# A directory given here is taken from where the script was started.
[ -z "$world" ] || [ "${world:0:1}" = / ] || world=$here/$world
[ -z "$build" ] || [ "${build:0:1}" = / ] || build=$here/$build
cd "$(dirname "$0")/.."
world=${world:-play}
build=${build:-./build/play}

# Output of a step is shown only when it fails.
log=$(mktemp "${TMPDIR:-/tmp}/morv-play.XXXXXX")
trap 'rm -f "$log"' EXIT
failed() {
  cat "$log" >&2
  echo "play.sh: $1 failed" >&2
  [ "${2:-}" != build ] ||
    echo "play.sh: playing needs: sudo apt-get install build-essential cmake libncurses-dev zlib1g-dev" >&2
  exit 1
}

# Said before a build that takes a while: the first one, and one after the
# sources changed (a pull, an edit); nothing when the game is up to date.
shown=1
if [ ! -x "$build/morv" ]; then
  echo "building morv (first time only, about 20 s)..."
elif [ -n "$(find src CMakeLists.txt -newer "$build/morv" -print -quit 2>/dev/null)" ]; then
  echo "rebuilding morv (the sources changed)..."
else
  shown=0
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_TESTS=OFF -DMORV_BENCH=OFF \
  >"$log" 2>&1 || failed "configuring the build" build
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
if [ "$shown" = 1 ]; then
  # The build's own progress, one line rewritten in place on a terminal.
  if ! cmake --build "$build" -j "$jobs" --target morv 2>&1 | tee "$log" | {
    if [ -t 1 ]; then
      while IFS= read -r line; do
        case $line in "["*"%]"*) printf '\r\033[K%s' "${line:0:79}" ;; esac
      done
      printf '\r\033[K'
    else
      grep -E '^\[ *[0-9]+%\]' || true
    fi
  }; then
    failed "building morv" build
  fi
else
  # Nothing to do, as a rule; shown only if it fails.
  cmake --build "$build" -j "$jobs" --target morv >"$log" 2>&1 || failed "building morv" build
fi
"$build"/morv --init -C "$world" >"$log" 2>&1 || failed "writing the word files into $world"
rm -f "$log"
exec "$build"/morv -C "$world" "${args[@]+"${args[@]}"}"
