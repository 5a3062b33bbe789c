#!/usr/bin/env bash
# Builds the page (build/web/site) and serves it on 127.0.0.1; prints the
# address to open. Needs what the README's set-up installs (emscripten,
# fonts-pc, python3-fonttools). MORV_WEB_PORT chooses the port (default: one that is free).
# With --build-only it builds, says where the page is, and ends (for publishing).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
case "${1:-}" in
  --build-only) build_only=true ;;
  "") ;;
  *) echo "usage: web.sh [--build-only]" >&2; exit 2 ;;
esac
if ! command -v emcc >/dev/null; then
  echo "web.sh: emcc is missing (apt-get install emscripten fonts-pc python3-fonttools)" >&2
  exit 1
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# The toolchain's own output is shown only when a step fails.
log=$(mktemp "${TMPDIR:-/tmp}/morv-web.XXXXXX")
trap 'rm -f "$log"' EXIT
failed() {
  cat "$log" >&2
  echo "web.sh: $1 failed" >&2
  exit 1
}
if [ -f build/web/site/morv.wasm ]; then
  echo "building the page..."
else
  echo "building the page (first time about 30 s)..."
fi
emcmake cmake -S . -B build/web >"$log" 2>&1 || failed "configuring the page's build"
cmake --build build/web -j "$(nproc 2>/dev/null || echo 2)" >"$log" 2>&1 || failed "building the page"
rm -f "$log"
trap - EXIT
if $build_only; then
  echo "the page is built in build/web/site (one file for file://: build/web/single/morv.html)"
  exit 0
fi
exec python3 - "${MORV_WEB_PORT:-0}" <<'PY'
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory="build/web/site")
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler)
print(f"morv is served at http://127.0.0.1:{httpd.server_address[1]}/ (Ctrl-C stops)", flush=True)
try:
    httpd.serve_forever()
except KeyboardInterrupt:
    pass
PY
