#!/usr/bin/env bash
# scripts/play.sh as a new player meets it, with nothing on the PATH that only
# the tests need (no python, tmux or clang) and GoogleTest and Google Benchmark
# unfindable: the first start says it builds and shows the build's progress,
# then the game runs in the -C directory (taken from where the script was
# started); a later start prints nothing but the game's own output and keeps
# the word files.
#   play_test.sh SOURCE_DIR
set -u
checkout=$(cd "${1:?usage: play_test.sh SOURCE_DIR}" && pwd)
fail=0
problem() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/morv-play-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A copy of the sources, so that a change to them can be made here.
source=$work/source
mkdir "$source"
(cd "$checkout" && tar --exclude=./.git --exclude=./build --exclude=./play -cf - .) | (cd "$source" && tar -xf -) ||
  { echo "FAIL: cannot copy the sources"; exit 1; }

# A PATH of everything here but the tools only the tests use.
mkdir "$work/bin"
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  [ -d "$d" ] || continue
  for f in "$d"/*; do
    name=${f##*/}
    case $name in python* | tmux* | clang* | *-clang* | valgrind* | lintian*) continue ;; esac
    [ -x "$f" ] && [ ! -e "$work/bin/$name" ] && ln -s "$f" "$work/bin/$name"
  done
done
export PATH=$work/bin
export MORV_PLAY_BUILD=$work/build
export CMAKE_BUILD_PARALLEL_LEVEL=2  # a test among others
unset MORV_DIR
# The packages only the tests use cannot be found by the build play.sh makes
# (CMake reads this file when it configures a new build directory).
cat >"$work/no-test-packages.cmake" <<'EOF'
foreach(package GTest GMock benchmark Python Python3 PythonInterp)
  set(CMAKE_DISABLE_FIND_PACKAGE_${package} ON)
endforeach()
EOF
export CMAKE_TOOLCHAIN_FILE=$work/no-test-packages.cmake

input=$work/input
{ echo bob; for _ in $(seq 200); do echo "the end"; done; } >"$input"
intro="Oh...way to go...you just fell through the portal of insanity..."
mkdir "$work/caller"
cd "$work/caller" || exit 1

# First start: one line first, then the build's progress, then the game.
timeout 600 bash "$source/scripts/play.sh" -C worlds/first --plain --clock 12:00:00.00 \
  <"$input" >"$work/out1" 2>"$work/err1"
status=$?
[ "$status" = 0 ] || { cat "$work/err1"; problem "first start exited with $status"; }
[ "$(head -n 1 "$work/out1")" = "building morv (first time only, about 20 s)..." ] ||
  problem "first line: $(head -n 1 "$work/out1")"
grep -qE '^\[ *[0-9]+%\] ' "$work/out1" || problem "no build progress shown"
[ "$(grep -vnE '^\[ *[0-9]+%\] ' "$work/out1" | sed -n 2p)" = "$(grep -nF -m1 "$intro" "$work/out1")" ] ||
  problem "the game does not follow the progress lines straight away: $(head -c 600 "$work/out1")"
grep -qx duck "$work/out1" || problem "the game did not run to its end"
world=$work/caller/worlds/first
for f in memory actions maggot bird nord verns fecalmatter.dmp; do
  [ -f "$world/$f" ] || problem "no $f in the -C directory"
done

# Second start: nothing but what morv itself prints, and the world is kept.
printf 'my own bird\r\n' >"$world/bird"
cp "$world/memory" "$work/memory1"
timeout 120 bash "$source/scripts/play.sh" -C "$world" --version >"$work/out2" 2>"$work/err2"
status=$?
[ "$status" = 0 ] || problem "second start exited with $status"
[ "$(cat "$work/out2")" = "$("$work/build/morv" --version)" ] || problem "second start printed: $(cat "$work/out2")"
[ ! -s "$work/err2" ] || problem "second start wrote to stderr: $(cat "$work/err2")"
cmp -s "$world/memory" "$work/memory1" || problem "memory was touched"
[ "$(cat "$world/bird")" = "$(printf 'my own bird\r\n')" ] || problem "bird was overwritten"

# After a change to the sources the rebuild is announced, and then quiet again.
touch "$source/src/main/main.cpp"
timeout 600 bash "$source/scripts/play.sh" -C "$world" --version >"$work/out3" 2>"$work/err3" ||
  problem "start after a change exited with $?"
[ "$(head -n 1 "$work/out3")" = "rebuilding morv (the sources changed)..." ] ||
  problem "a rebuild was not announced: $(head -n 3 "$work/out3")"
[ "$(tail -n 1 "$work/out3")" = "$("$work/build/morv" --version)" ] || problem "after the rebuild: $(tail -n 1 "$work/out3")"
timeout 120 bash "$source/scripts/play.sh" -C "$world" --version >"$work/out4" 2>&1
[ "$(cat "$work/out4")" = "$("$work/build/morv" --version)" ] || problem "the start after a rebuild printed: $(cat "$work/out4")"

# Nothing test-only was built.
for t in morv_main_tests morv_bench; do
  [ -z "$(find "$work/build" -name "$t" -type f)" ] || problem "$t was built for playing"
done

[ "$fail" = 0 ] && echo "play.sh: says what it builds, plays, keeps the world"
exit "$fail"
