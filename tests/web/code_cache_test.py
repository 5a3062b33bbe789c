#!/usr/bin/env python3
"""The Node form's code cache (web/node-host.js's morvLoadProgram, made by
web/code_cache.js): the build's cache is taken by this Node for the build's
program; a cache is taken only for the very source it was made from (V8 alone
would take it for any source of the same length); a cache from another V8 is
refused and the source compiled as without one.

Usage: code_cache_test.py BUILD_WEB_DIR (node on the PATH)."""
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOST = os.path.join(ROOT, "web", "node-host.js")

# Loads the program in argv[1] and prints what it gives and whether the cache
# was taken; with argv[2] "make", writes the cache of what it loaded.
LOAD = """
const fs = require('fs'), path = require('path');
const { morvLoadProgram } = require(process.argv[3]);
const program = morvLoadProgram(process.argv[1]);
if (process.argv[2] === 'make') fs.writeFileSync(path.join(process.argv[1], 'morv-node.cache'), morvLoadProgram.made());
console.log(JSON.stringify({ gives: typeof program === 'string' ? program : typeof program,
                             cached: morvLoadProgram.cached }));
"""


def load(d, make=False, host=HOST):
    p = subprocess.run(["node", "-e", LOAD, d, "make" if make else "-", host], capture_output=True,
                       text=True, timeout=120)
    if p.returncode != 0:
        sys.exit(f"FAIL: loading {d}: {p.stderr.strip()[-400:]}")
    return json.loads(p.stdout)


def main():
    build = os.path.abspath(sys.argv[1])
    failures = []

    def check(what, got, want):
        print(("ok   " if got == want else "FAIL ") + f"{what}: {got}")
        if got != want:
            failures.append(what)

    # The build's own program and cache: a game's start compiles nothing the cache holds.
    real = load(build, host=os.path.join(build, "node-host.js"))
    check("the build's cache taken for the build's program", real, {"gives": "function", "cached": True})

    with tempfile.TemporaryDirectory(prefix="morv-code-cache-") as d:
        program = os.path.join(d, "morv-node.js")
        with open(program, "w") as f:
            f.write("module.exports = 'first';\n")
        check("no cache: compiled", load(d, make=True), {"gives": "first", "cached": False})
        check("its own cache taken", load(d), {"gives": "first", "cached": True})
        # Another source of the same length, beside the first one's cache.
        with open(program, "w") as f:
            f.write("module.exports = 'other';\n")
        check("another source of the same length: compiled, not the cache's",
              load(d), {"gives": "other", "cached": False})
        load(d, make=True)
        cache = os.path.join(d, "morv-node.cache")
        data = bytearray(open(cache, "rb").read())
        # V8's part follows the length and the source; its second word is V8's version.
        v8_at = 4 + os.path.getsize(program)
        data[v8_at + 4] ^= 0xFF
        open(cache, "wb").write(bytes(data))
        check("a cache of another V8: refused, compiled", load(d), {"gives": "other", "cached": False})
        open(cache, "wb").write(bytes(data[:3]))
        check("a cache cut short: compiled", load(d), {"gives": "other", "cached": False})

    if failures:
        sys.exit(f"{len(failures)} failed: {', '.join(failures)}")
    print("the Node form's code cache: all cases as expected")


if __name__ == "__main__":
    main()
