#!/usr/bin/python3
"""The web build's budgets, measured: the page's size, its start, the key
latency, the real pauses, and the Node form's speed beside the native binary's.

Usage: bench/web_measure.py [NATIVE_MORV] [--node | --page] (default build/test/morv);
builds nothing: run scripts/web_test.sh (or scripts/web.sh) first. --node
measures the Node form's speed alone, --page the page alone (its files, its
open beside the yardstick page bench/page/first_line.html, the keys, the real
pauses). Exit status 1 when a figure is over its budget. Needs Chromium and
python3-websocket (the system Python)."""
import gzip
import json
import os
import re
import shutil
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
GLYPH_TABLE = os.path.join(ROOT, "build", "web", "web", "morv_glyph_table.js")
YARDSTICK = os.path.join(ROOT, "bench", "page", "first_line.html")
FIRST_LINE = "Oh...way to go"
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
NATIVE = os.path.abspath(ARGS[0] if ARGS else os.path.join(ROOT, "build", "test", "morv"))
# Each file of the page, one by one, gzipped (KB of 1,000 bytes).
FILE_BUDGET_KB = 120
# The game's own pauses before the introduction's first line: ClearTables
# pauses 20 ms for each of its 40 rows (src/words/wordfiles.cpp), as on the terminal.
BEFORE_FIRST_LINE_MS = CLEAR_TABLES_MS


def sizes():
    """Every file of the built site, gzipped at level 9, each against the budget;
    the single file (build/web/single/morv.html) beside them for comparison."""
    ok = True
    names = sorted(os.listdir(SITE))
    for f in names + [os.path.join("..", "single", "morv.html")]:
        data = open(os.path.join(SITE, f), "rb").read()
        z = len(gzip.compress(data, 9))
        over = f in names and z > FILE_BUDGET_KB * 1000
        ok = ok and not over
        print(f"  {f:24s} {len(data):8d} bytes, {z:7d} gzipped{'  OVER the budget' if over else ''}")
    print(f"each file of the site at most {FILE_BUDGET_KB} KB gzipped: {'met' if ok else 'NOT met'}")
    return ok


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


def first_screen_cells(server):
    """The 2000 packed cells (byte, foreground << 8, background << 12, blink << 16)
    of the page's screen as its first line is shown, and the page's palette: what
    the yardstick page draws."""
    table = subprocess.run(["node", "--no-experimental-fetch", GLYPH_TABLE], check=True, timeout=60,
                           stdout=subprocess.PIPE, text=True).stdout.split()
    byte_of = {}
    for b, cp in reversed(list(enumerate(table))):
        byte_of[chr(int(cp, 16))] = b
    # On the real clock, where the introduction pauses after its first line.
    b = cdp.Browser()
    try:
        b.open(server.url + "index.html?fresh&space=benchcells")
        b.wait_text(FIRST_LINE, timeout=30)
        s = b.screen()
    finally:
        b.close()
    assert any(FIRST_LINE in r for r in s["rows"]), "the first line is not on the screen"
    cells = []
    for r in range(25):
        for c in range(80):
            colour = s["colours"][r][2 * c:2 * c + 2]
            cells.append(byte_of[s["rows"][r][c]] | int(colour[0], 16) << 8 | int(colour[1], 16) << 12
                         | int(s["blink"][r][c]) << 16)
    with open(os.path.join(SITE, "morv-page.js"), encoding="utf-8") as f:
        palette = re.findall(r"'(#[0-9a-f]{6})'", re.search(r"const PALETTE = \[([^\]]*)\]", f.read()).group(1))
    assert len(palette) == 16, palette
    return cells, palette


def open_once(b, url, ready, at):
    """Opens `url` in the fresh browser `b`, waits for `ready`, returns `at` (ms since it was opened)."""
    b.open(url)
    b.wait_for(ready, timeout=30)
    return b.js(at)


def first_line_pairs(server, pairs=15):
    """Open to the first line on the virtual clock, the page against the yardstick
    page (the same font bitmap and cells drawn on a canvas, served the same way),
    each in a fresh browser, in alternated pairs: the ratios' median, min and max."""
    cells, palette = first_screen_cells(server)
    with tempfile.TemporaryDirectory(prefix="morv-yardstick-") as d:
        shutil.copy(os.path.join(SITE, "morv-font.bin"), d)
        shutil.copy(YARDSTICK, d)
        with open(os.path.join(d, "cells.json"), "w") as f:
            json.dump({"cells": cells, "palette": palette}, f)
        yard = cdp.SiteServer(d)
        try:
            page_ms, yard_ms, ratios = [], [], []
            for i in range(pairs):
                got = {}
                order = [("page", server.url + f"index.html?fresh&space=bench{i}&timeline&clock=12:00:00.00",
                          f"window.morv && window.morv.shownAt({json.dumps(FIRST_LINE)}) !== null",
                          f"window.morv.shownAt({json.dumps(FIRST_LINE)})"),
                         ("yardstick", yard.url + "first_line.html", "window.firstLineAt !== undefined",
                          "window.firstLineAt")]
                for name, url, ready, at in (order if i % 2 == 0 else order[::-1]):
                    b = cdp.Browser()
                    try:
                        got[name] = open_once(b, url, ready, at)
                    finally:
                        b.close()
                page_ms.append(got["page"])
                yard_ms.append(got["yardstick"])
                ratios.append(got["page"] / got["yardstick"])
        finally:
            yard.close()
    med = statistics.median
    print(f"virtual clock, open to the introduction's first line, {pairs} alternated pairs (each open in a fresh "
          f"browser): page / yardstick page median {med(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f}; "
          f"budget 2); page median {med(page_ms):.0f} ms (min {min(page_ms):.0f}, max {max(page_ms):.0f}), "
          f"yardstick median {med(yard_ms):.0f} ms (min {min(yard_ms):.0f}, max {max(yard_ms):.0f}); "
          f"load average {', '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return med(ratios) <= 2


def browser_figures():
    server = cdp.SiteServer(SITE)
    try:
        med = statistics.median
        ok = first_line_pairs(server)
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
    return ok


# A machine may set NODE_EXTRA_CA_CERTS (this project's build machine does): Node then reads and
# parses that certificate bundle at every start, before any script, tens of milliseconds the
# program neither causes nor uses (it makes no connections). Both figures are measured.
NODE_DEFAULT_ENV = {k: v for k, v in os.environ.items() if k != "NODE_EXTRA_CA_CERTS"}


def node_speed(pairs=15):
    """The Node form and the native binary on the same 100,000 typed lines as bench/measure.py,
    alternated (native, Node as installed, Node in this machine's environment; the order turned
    round every other time): the median ratio to the native run, its min and max, the count."""
    import measure  # noqa: E402  (bench/, beside this script)
    data = measure.game_input(100000)
    forms = (("native", [NATIVE], None), ("node", ["node", CLI], NODE_DEFAULT_ENV),
             ("node, this machine's environment", ["node", CLI], None))
    seconds = {name: [] for name, _, _ in forms}
    load = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="morv-node-") as base:
        dirs = iter(measure.aged_dirs(NATIVE, base, len(forms) * pairs))
        for i in range(pairs):
            for name, cmd, env in (forms if i % 2 == 0 else forms[::-1]):
                t = time.perf_counter()
                # Opened for writing only, as a shell's `>/dev/null`: the Node form takes a /dev/null
                # open for reading and writing for a standard output that came closed.
                with open(os.devnull, "wb") as sink:
                    p = subprocess.run(cmd + ["-C", next(dirs), "--plain", "--clock", "00:00:00.00"], input=data,
                                       stdout=sink, stderr=subprocess.DEVNULL, timeout=600, env=env)
                seconds[name].append(time.perf_counter() - t)
                assert p.returncode == 0, f"{name} ended with {p.returncode}"
    med = statistics.median
    native = seconds["native"]
    print(f"100,000 scripted lines, {pairs} alternated rounds; native median {med(native):.3f} s; "
          f"load average {load:.2f} before, {os.getloadavg()[0]:.2f} after")
    ratios = {}
    for name, _, env in forms[1:]:
        r = [a / b for a, b in zip(seconds[name], native)]
        ratios[name] = med(r)
        how = "without NODE_EXTRA_CA_CERTS" if env is not None else "NODE_EXTRA_CA_CERTS as set here"
        print(f"  {name} ({how}): Node / native median {med(r):.2f} (min {min(r):.2f}, max {max(r):.2f}, "
              f"{len(r)} pairs); Node median {med(seconds[name]):.3f} s")
    print("  budget 2.5, for Node as installed:", "met" if ratios["node"] <= 2.5 else "NOT met")
    print(f"  reproduce: /usr/bin/python3 bench/web_measure.py {NATIVE} --node")
    return ratios["node"] <= 2.5


if __name__ == "__main__":
    if "--node" in sys.argv:
        sys.exit(0 if node_speed() else 1)
    if "--page" in sys.argv:
        sys.exit(0 if sizes() and browser_figures() else 1)
    ok = sizes()
    ok = browser_figures() and ok
    ok = node_speed() and ok
    sys.exit(0 if ok else 1)
