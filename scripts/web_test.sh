#!/usr/bin/env bash
# The web build and its tests: builds build/web with the web toolchain, runs the
# core's unit tests under Node (those that cannot run there skipped by name),
# proves that the Node form plays byte for byte
# what the native binary plays, and drives the page in headless Chromium.
# Usage: scripts/web_test.sh NATIVE_MORV. Without emcc the stage is skipped, loudly.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:?usage: web_test.sh NATIVE_MORV}
if ! command -v emcc >/dev/null || ! command -v node >/dev/null; then
  echo "== SKIPPED web build and tests: no emcc or node (apt-get install emscripten)"
  exit 0
fi
jobs=$(nproc 2>/dev/null || echo 2)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B build/web -DMORV_WERROR=ON >/dev/null
cmake --build build/web -j "$jobs"
echo "== web: the core's unit tests under Node"
ctest --test-dir build/web --output-on-failure -j "$jobs" --timeout 600
echo "   skipped by name under Node (web/unit_skips.txt says why):"
grep -v '^#' web/unit_skips.txt | awk 'NF { print "     " $1 }'
echo "== web: the page's font bitmap, drawn from small TrueType fonts (python3-fonttools: the system Python)"
/usr/bin/python3 tests/web/font_bitmap_test.py
echo "== web: the page's zip export, read back"
python3 tests/web/archive_test.py
echo "== web: the Node form against the native binary"
python3 tests/web/node_equivalence.py "$native" build/web/morv-cli.js
echo "== web: the Node form's code cache, taken only for its own source"
python3 tests/web/code_cache_test.py build/web
echo "== web: one game per directory, the Node form and the native binary together"
# In a directory of its own one step below /tmp, so that its links lie below
# the top of the Node form's mounts, as under the test command's TMPDIR (and
# the unprivileged player it runs as can still reach /tmp's children).
lock_tmp=$(mktemp -d /tmp/morv-lock.XXXXXX)
TMPDIR=$lock_tmp MORV_BIN="$native" MORV_CLI=build/web/morv-cli.js python3 tests/reliability/one_lock.py ||
  { rm -rf "$lock_tmp"; exit 1; }
rm -rf "$lock_tmp"
echo "== web: paths printed escaped, the Node form beside the native binary"
MORV_BIN="$native" MORV_CLI=build/web/morv-cli.js python3 tests/reliability/escaped_paths.py
echo "== web: every save synced, as the system sees it, the Node form beside the native binary"
set +e
MORV_BIN="$native" MORV_CLI=build/web/morv-cli.js \
  MORV_SYNC_TRACE="$(dirname "$native")/tests/libmorv_sync_trace.so" python3 tests/reliability/sync_calls.py
rc=$?
set -e
if [ "$rc" -eq 77 ]; then echo "== SKIPPED the sync check (see the line above)"; elif [ "$rc" -ne 0 ]; then exit "$rc"; fi
echo "== web: the native reliability cases on the Node form (tests/reliability/node_skips.txt: those it cannot run)"
printf '#!/bin/sh\nexec node "$(dirname "$0")/morv-cli.js" "$@"\n' >build/web/morv-node
chmod +x build/web/morv-node
for t in outside_world bad_input; do
  MORV_FORM=node MORV_BIN="$PWD/build/web/morv-node" python3 "tests/reliability/$t.py"
done
# The temporaries a killed Node game left are the next game's to remove, as natively.
MORV_BIN="$PWD/build/web/morv-node" python3 tests/stale_temporaries_test.py
echo "== web: records across the native program and the Node form"
python3 tests/web/record_cross.py "$native" build/web/morv-cli.js
echo "== web: the test tools from the npm registry, into build/web/npm (nothing global)"
# axe-core checks the page's accessibility; action-validator checks the
# publishing workflow, which cannot run here.
if ! command -v npm >/dev/null; then
  echo "web_test.sh: npm is missing (it comes with Node.js)" >&2
  exit 1
fi
npm install --prefix build/web/npm --no-save --no-audit --no-fund --loglevel=error \
  axe-core@4.14.1 @action-validator/cli@0.6.0 >/dev/null
echo "== web: the publishing workflow, linted"
build/web/npm/node_modules/.bin/action-validator .github/workflows/pages.yml
echo "   .github/workflows/pages.yml: valid"
echo "== web: the page in headless Chromium"
# Debian's python3-websocket belongs to the system Python.
set +e
/usr/bin/python3 tests/web/browser_test.py build/web/site "$native" build/web/artefacts
rc=$?
set -e
if [ "$rc" -eq 77 ]; then
  echo "== SKIPPED browser tests (see the line above)"
elif [ "$rc" -ne 0 ]; then
  exit "$rc"
else
  echo "   screenshots: build/web/artefacts/page-mid-game.png, build/web/artefacts/page-phone.png"
  echo "   the accessibility tree of a short game: build/web/artefacts/page-accessibility.txt"
fi
echo "== web: records of the native program replayed on the page"
set +e
/usr/bin/python3 tests/web/replay_page.py build/web/site "$native"
rc=$?
set -e
if [ "$rc" -eq 77 ]; then echo "== SKIPPED the page's replays (see the line above)"; elif [ "$rc" -ne 0 ]; then exit "$rc"; fi
echo "== web: scripts/web.sh builds, serves on 127.0.0.1 and prints the address"
python3 tests/web/serve_test.py
