#!/usr/bin/env bash
# Builds morv and starts it on the default word files, in a directory of its
# own (play/) that --init fills once and never overwrites.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/play -j "$(nproc 2>/dev/null || echo 2)" --target morv >/dev/null
mkdir -p play
./build/play/morv --init -C play >/dev/null
exec ./build/play/morv -C play "$@"
