#!/usr/bin/python3
"""The web build's budgets, measured: the page's size, its start, the key
latency, the real pauses, and the Node form's speed beside the native binary's.

Usage: bench/web_measure.py [NATIVE_MORV] [--node] (default build/test/morv);
builds nothing: run scripts/web_test.sh (or scripts/web.sh) first. --node
measures the Node form's speed alone. Needs Chromium and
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

SITE = os.path.join(ROOT, "build", "web", "site")
CLI = os.path.join(ROOT, "build", "web", "morv-cli.js")
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
NATIVE = os.path.abspath(ARGS[0] if ARGS else os.path.join(ROOT, "build", "test", "morv"))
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


def page_start(server, query, runs=5):
    """Opens the page `runs` times, each in a fresh browser: for each, when the
    first frame and the introduction's first line were drawn, and how long the
    introduction took from that line to the name question (ms)."""
    frames, firsts, intros = [], [], []
    for i in range(runs):
        b = cdp.Browser()
        try:
            b.open(server.url + f"index.html?fresh&space=bench{i}&timeline{query}")
            b.wait_text("do you have a name", timeout=30)
            frames.append(b.js("window.morv.shownAt('')"))
            firsts.append(b.js("window.morv.shownAt('Oh...way to go')"))
            intros.append(b.js("window.morv.shownAt('do you have a name')") - firsts[-1])
        finally:
            b.close()
    return frames, firsts, intros


def browser_figures():
    server = cdp.SiteServer(SITE)
    try:
        med = statistics.median
        # The virtual clock: the game's pauses take no time, what is left is the
        # load itself (the page, the program's compile, the font, the first frame).
        frames, firsts, _ = page_start(server, "&clock=12:00:00.00")
        print(f"virtual clock, open to the introduction's first line: median {med(firsts):.0f} ms, "
              f"worst {max(firsts):.0f} ms of 5 (budget 500 ms); first frame median {med(frames):.0f} ms")
        # The real clock, as a player opens it: the same load, then the game's own
        # pauses before that line, which the terminal version makes too.
        frames, firsts, pauses = page_start(server, "")
        print(f"real clock, open to the introduction's first line: median {med(firsts):.0f} ms, "
              f"worst {max(firsts):.0f} ms of 5; of that the game's own pauses {BEFORE_FIRST_LINE_MS} ms; "
              f"first frame median {med(frames):.0f} ms")
        want = sum(INTRO_PAUSES)
        off = [abs(p - want) / want * 100 for p in pauses]
        print(f"introduction's pauses: {want} ms asked, median {med(pauses):.0f} ms taken, "
              f"worst {max(off):.2f} % off (budget 2 %)")

        b = cdp.Browser()
        try:
            b.open(server.url + "index.html?fresh&space=benchkeys&clock=12:00:00.00")
            b.wait_text("do you have a name")
            before = len(b.js("window.morv.frameLatencies()"))
            assert before == len(b.js("window.morv.latencies()"))
            for n in range(100):
                b.type("abcdefghij"[n % 10])
                if n % 50 == 49:
                    b.key("Escape", "Escape", 27)
            b.wait_for(f"window.morv.frameLatencies().length >= {before + 102}")
            for what, hook in (("key to its echo drawn on the canvas", "latencies"),
                               ("key to the frame that shows it", "frameLatencies")):
                lat = sorted(b.js(f"window.morv.{hook}()")[before:])
                print(f"{what}: {len(lat)} keys, median {statistics.median(lat):.2f} ms, "
                      f"95th {lat[int(len(lat) * 0.95)]:.2f} ms, worst {lat[-1]:.2f} ms (budget 16 ms)")
        finally:
            b.close()
    finally:
        server.close()


def node_speed(pairs=15):
    """The Node form and the native binary on the same 100,000 typed lines as bench/measure.py,
    in alternated pairs: the median ratio, its min and max, and the pair count."""
    import measure  # noqa: E402  (bench/, beside this script)
    data = measure.game_input(100000)
    ratios, native_s, node_s = [], [], []
    with tempfile.TemporaryDirectory(prefix="morv-node-") as base:
        dirs = iter(measure.aged_dirs(NATIVE, base, 2 * pairs))
        for i in range(pairs):
            times = {}
            order = (("native", [NATIVE]), ("node", ["node", CLI]))
            for name, cmd in (order if i % 2 == 0 else order[::-1]):
                t = time.perf_counter()
                # Opened for writing only, as a shell's `>/dev/null`: the Node form takes a /dev/null
                # open for reading and writing for a standard output that came closed.
                with open(os.devnull, "wb") as sink:
                    p = subprocess.run(cmd + ["-C", next(dirs), "--plain", "--clock", "00:00:00.00"], input=data,
                                       stdout=sink, stderr=subprocess.DEVNULL, timeout=600)
                times[name] = time.perf_counter() - t
                assert p.returncode == 0, f"{name} ended with {p.returncode}"
            ratios.append(times["node"] / times["native"])
            native_s.append(times["native"])
            node_s.append(times["node"])
    med = statistics.median
    print(f"100,000 scripted lines, {pairs} alternated pairs: Node / native median {med(ratios):.2f} "
          f"(min {min(ratios):.2f}, max {max(ratios):.2f}; budget 2.5); native median {med(native_s):.3f} s, "
          f"Node median {med(node_s):.3f} s; load average {', '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return med(ratios) <= 2.5


if __name__ == "__main__":
    if "--node" in sys.argv:
        sys.exit(0 if node_speed() else 1)
    sizes()
    browser_figures()
    node_speed()
