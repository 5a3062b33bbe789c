#!/usr/bin/env python3
"""The Node form of the web build plays the same game as the native morv.

Every scenario runs twice, in two fresh directories holding the same word files:
once through the native binary, once through `node morv-cli.js` (the game
built for Node). Standard output, standard error and the exit status must be the same
byte for byte, and so must "memory" and "fecalmatter.dmp" afterwards.

Usage: node_equivalence.py NATIVE_MORV MORV_CLI_JS
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from lcg import Lcg  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game_texts import COMMAND_WORDS  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

NATIVE, CLI = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
CLOCK = ["--plain", "--clock", "12:00:00.00"]
ACTIONS = list(COMMAND_WORDS)
WORDS = ["hello", "Jeb", "Ed", "the", "duck", "cheese", "why", "LLAMA", "kite", "no", "yes", "Stan",
         "Benny", "portal", "acid", "x", "", "12", "$1F", "-7", "\u00e9t\u00e9", "\u2591\u2592"]


def lines(n, seed):
    g = Lcg(seed)
    out = []
    for _ in range(n):
        words = [g.pick(WORDS) for _ in range(g.below(6))]
        tail = g.pick(["", "", "!", "?", "\""])
        out.append(" ".join(words) + tail)
    return out


def script(*parts):
    return ("\n".join(parts) + "\n").encode()


# name -> (arguments, standard input, files to remove before the run)
SCENARIOS = {
    "every slash command": (CLOCK, script("Bob", "/list", *[f"/{a} Jeb" for a in ACTIONS for _ in (0,)],
                                          *["1", "yes", "Ed", "3"] * 20, *["END"] * 40), []),
    "each slash command with its answers": (
        CLOCK, script("Bob", *[x for a in ACTIONS for x in (f"/{a}", "Ralph", "2", "maybe")], "END"), []),
    "punctuation replies": (CLOCK, script("Bob", "hi!", "why?", 'he said "no"', "wow!!", "?", "!",
                                          '"', "and so END?", *["END"] * 40), []),
    "END in lower case": (CLOCK, script("Ann", "we are done end"), []),
    "overdose": (CLOCK, script("Bob", "/dose", "myself", "25", "any key", *lines(200, 7)), []),
    "dose words and numbers": (CLOCK, script("Bob", "/dose", "Jeb", "many", "7x", "$7FFF", "/dose", "my own",
                                             " +19 rest", *["END"] * 40), []),
    "missing word file": (CLOCK, script("Bob", "hello"), ["bird"]),
    "missing memory": (CLOCK, script("Bob", "hello", "END"), ["memory"]),
    "end of input": (CLOCK, script("Bob", "hello there", "what is this"), []),
    "empty input": (CLOCK, b"", []),
    "last line without line end": (CLOCK, b"Bob\nthis is the END", []),
    "reload control word": (CLOCK, script("Bob", "remember cheese", "/#4:TEQZK", "and again",
                                          "x /#4:TEQZKZ y", "END"), []),
    "bytes that are no text": (CLOCK, b"Bob\n\x00\x01\x7f\xff\xfe\xc3(\xe2\x82\n\x1b[2J hi\r\nEND\n", []),
    "overlong lines": (CLOCK, script("B" * 300, "x" * 500, " ".join(["w"] * 200), "END"), []),
    "long run": (CLOCK, script("Bob", *lines(20000, 1), "END"), []),
    "another clock": (["--plain", "--clock", "23:59:59.99"], script("Zed", *lines(300, 5), "END"), []),
    "help": (["--help"], b"", []),
    "version": (["--version"], b"", []),
    "bad argument": (["--frobnicate"], b"", []),
    "bad clock": (["--clock", "25:00:00.00"], b"", []),
    "init keeps the files": (["--init"], b"", ["verns"]),
    "init into a new directory": (["--init", "-C", "{dir}/new/world"], b"", []),
    "a directory that is not there": (["-C", "{dir}/nowhere"], b"", []),
    "the word files elsewhere": (["-C", "{dir}", *CLOCK], script("Bob", "END"), []),
    "reset without asking": (["--reset", "--yes"], b"", []),
    "reset unconfirmed": (["--reset"], b"y\n", []),
    "a transcript": (["--transcript", "{dir}/record", *CLOCK], script("Bob", "hi!", "END"), []),
}


def run(cmd, cwd, args, stdin):
    args = [a.replace("{dir}", cwd) for a in args]
    p = subprocess.run(cmd + args, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=300)
    saved = {}
    for name in ("memory", "fecalmatter.dmp", "verns", "record", "new/world/memory"):
        path = os.path.join(cwd, name)
        saved[name] = open(path, "rb").read() if os.path.exists(path) else None
    return p.returncode, p.stdout, p.stderr, saved


def real_clock(top):
    """The introduction on the real clock, to its end of input at the name prompt: the
    same bytes, and the Node form sleeps through the pauses as the native program does,
    not spinning until each one's end (the processor time of a spin is the pauses' time)."""
    seed = os.path.join(top, "seed")
    runs = []
    for cmd in ([NATIVE], ["node", CLI]):
        d = os.path.join(top, "real")
        shutil.rmtree(d, ignore_errors=True)
        shutil.copytree(seed, d)
        t, before = time.monotonic(), resource.getrusage(resource.RUSAGE_CHILDREN)
        result = run(cmd, d, ["--plain"], b"")
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        busy = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
        runs.append((result, time.monotonic() - t, busy))
    ((s1, o1, e1, _), native_s, _), ((s2, o2, e2, _), node_s, node_busy) = runs
    what = []
    if (s1, o1, e1) != (s2, o2, e2):
        what.append(f"status {s1} vs {s2}, {len(o1)} vs {len(o2)} bytes out, stderr {e1[:100]!r} vs {e2[:100]!r}")
    if not o1:
        what.append("the native run showed nothing")
    if node_busy > node_s / 2:
        what.append(f"the Node form was busy {node_busy:.2f} s of its {node_s:.2f} s: it spun through the pauses")
    return harness.report("the real clock", what,
                          f": native {native_s:.2f} s, Node {node_s:.2f} s ({node_busy:.2f} s busy)")


def main():
    failures = []
    with tempfile.TemporaryDirectory() as top:
        seed = os.path.join(top, "seed")
        os.mkdir(seed)
        subprocess.run([NATIVE, "--init"], cwd=seed, check=True, stdout=subprocess.DEVNULL, timeout=60)
        for name, (args, stdin, remove) in SCENARIOS.items():
            results = []
            # Both runs in the same directory, made afresh: paths in messages agree.
            d = os.path.join(top, "run")
            for cmd in ([NATIVE], ["node", CLI]):
                shutil.rmtree(d, ignore_errors=True)
                shutil.copytree(seed, d)
                for r in remove:
                    os.remove(os.path.join(d, r))
                results.append(run(cmd, d, args, stdin))
            (s1, o1, e1, f1), (s2, o2, e2, f2) = results
            what = []
            if s1 != s2:
                what.append(f"status {s1} (native) vs {s2} (node)")
            if o1 != o2:
                at = next((i for i, (a, b) in enumerate(zip(o1, o2)) if a != b), min(len(o1), len(o2)))
                what.append(f"stdout differs from byte {at}: {o1[at:at + 60]!r} vs {o2[at:at + 60]!r}")
            if e1 != e2:
                what.append(f"stderr {e1[:200]!r} vs {e2[:200]!r}")
            for f in f1:
                if f1[f] != f2[f]:
                    what.append(f"{f} differs afterwards")
            if not o1 and not e1 and s1 == 0:
                what.append("the native run showed nothing: the scenario proves nothing")
            if not harness.report(name, what, f": status {s1}, {len(o1)} bytes out"):
                failures.append(name)
        if not real_clock(top):
            failures.append("the real clock")
    return harness.summary(failures, len(SCENARIOS), "scenario", "differ", "identical")


if __name__ == "__main__":
    sys.exit(main())
