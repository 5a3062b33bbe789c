#!/usr/bin/python3
"""The web build's budgets, measured: the page's size, its start, the key
latency, the real pauses, and the Node form's speed beside the native binary's.

Usage: bench/web_measure.py [NATIVE_MORV] (default build/test/morv); builds
nothing: run scripts/web_test.sh (or scripts/web.sh) first. Needs Chromium and
python3-websocket (the system Python)."""
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import cdp  # noqa: E402
from game_texts import CLEAR_TABLES_MS, INTRO_PAUSES  # noqa: E402
from lcg import Lcg  # noqa: E402

SITE = os.path.join(ROOT, "build", "web", "site")
CLI = os.path.join(ROOT, "build", "web", "morv-cli.js")
NATIVE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "test", "morv"))
PAGE_FILES = ["index.html", "morv.css", "morv-page.js", "morv.js", "morv.wasm", "Px_IBM_VGA8.ttf"]
# The game's own pauses before the introduction's first line: ClearTables
# pauses 20 ms for each of its 40 rows (src/words/wordfiles.cpp), as on the terminal.
BEFORE_FIRST_LINE_MS = CLEAR_TABLES_MS


def sizes():
    total = 0
    for f in PAGE_FILES:
        data = open(os.path.join(SITE, f), "rb").read()
        z = len(gzip.compress(data, 9))
        total += z
        print(f"  {f:18s} {len(data):8d} bytes, {z:7d} gzipped")
    print(f"page files together: {total / 1024:.1f} KB gzipped (budget 200 KB)")


def browser_figures():
    server = cdp.SiteServer(SITE)
    try:
        starts, frames, pauses = [], [], []
        for i in range(5):
            b = cdp.Browser()
            try:
                b.open(server.url + f"index.html?fresh&space=bench{i}&timeline")
                b.wait_text("do you have a name", timeout=30)
                first = b.js("window.morv.shownAt('Oh...way to go')")
                frames.append(b.js("window.morv.shownAt('')"))
                prompt = b.js("window.morv.shownAt('do you have a name')")
                starts.append(first)
                pauses.append(prompt - first)
            finally:
                b.close()
        want = sum(INTRO_PAUSES)
        print(f"open to the first frame drawn: median {statistics.median(frames):.0f} ms, "
              f"worst {max(frames):.0f} ms of 5")
        print(f"open to the introduction's first line: median {statistics.median(starts):.0f} ms, "
              f"worst {max(starts):.0f} ms of 5 (budget 500 ms); of that the game's own pauses "
              f"{BEFORE_FIRST_LINE_MS} ms, leaving median "
              f"{statistics.median(starts) - BEFORE_FIRST_LINE_MS:.0f} ms")
        off = [abs(p - want) / want * 100 for p in pauses]
        print(f"introduction's pauses: {want} ms asked, median {statistics.median(pauses):.0f} ms taken, "
              f"worst {max(off):.2f} % off (budget 2 %)")

        b = cdp.Browser()
        try:
            b.open(server.url + "index.html?fresh&space=benchkeys&clock=12:00:00.00")
            b.wait_text("do you have a name")
            b.js("window.morv.latencies().length")
            before = len(b.js("window.morv.latencies()"))
            for n in range(100):
                b.type("abcdefghij"[n % 10])
                if n % 50 == 49:
                    b.key("Escape", "Escape", 27)
            b.wait_for(f"window.morv.latencies().length >= {before + 102}")
            lat = sorted(b.js("window.morv.latencies()")[before:])
            print(f"key to drawn: {len(lat)} keys, median {statistics.median(lat):.2f} ms, "
                  f"95th {lat[int(len(lat) * 0.95)]:.2f} ms, worst {lat[-1]:.2f} ms (budget 16 ms)")
        finally:
            b.close()
    finally:
        server.close()


def node_speed():
    g = Lcg(3)
    words = ["hello", "Jeb", "the", "duck", "cheese", "why", "kite", "no", "Stan", "acid", "x"]
    lines = ["Bob"] + [" ".join(g.pick(words) for _ in range(g.below(6))) for _ in range(100000)] + ["END"]
    data = ("\n".join(lines) + "\n").encode()
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([NATIVE, "--init"], cwd=d, check=True, stdout=subprocess.DEVNULL)
        times = {}
        for name, cmd in (("native", [NATIVE]), ("node", ["node", CLI])):
            best = None
            for _ in range(3):
                subprocess.run([NATIVE, "--reset", "--yes"], cwd=d, stdout=subprocess.DEVNULL)
                t = time.perf_counter()
                p = subprocess.run(cmd + ["--plain", "--clock", "12:00:00.00"], cwd=d, input=data,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
                el = time.perf_counter() - t
                assert p.returncode == 0, f"{name} ended with {p.returncode}"
                best = el if best is None else min(best, el)
            times[name] = best
        print(f"100,000 scripted lines: native {times['native']:.2f} s, Node {times['node']:.2f} s, "
              f"ratio {times['node'] / times['native']:.2f} (budget 4), best of 3 each")


if __name__ == "__main__":
    sizes()
    browser_figures()
    node_speed()
