#!/usr/bin/env python3
"""The budgets of records, each a figure against its yardstick.

    python3 bench/record_budget.py BUILD_DIR [--pairs N] [--lines N]

  link      a 10-minute game of 130 lines from the default word files, on a
            clock that behaves as the real one (bench/record_link.cpp): the
            link's characters ("#r=" and the text form); budget under 2,000
  replay    `morv --replay R --fast --plain` of a game of 100,000 typed lines
            against the same game played without a record (`--plain --clock`),
            one right after the other in alternated pairs: the median of the
            ratios, with min, max and the pair count; budget 1.2
  recording the same game played with --record against it played without:
            the median ratio (for information)

Exits with status 1 when a figure is over its budget.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import fresh_dir, game_input  # noqa: E402  (beside this script)

CLOCK = ["--clock", "00:00:00.00"]


def timed(cmd, stdin_path, cwd):
    with open(stdin_path, "rb") as inp:
        t0 = time.perf_counter()
        p = subprocess.run(cmd, stdin=inp, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
        t1 = time.perf_counter()
    if p.returncode not in (0, 1):
        raise SystemExit("%s ended with status %d: %r" % (" ".join(cmd), p.returncode, p.stderr[-300:]))
    return t1 - t0, p.stderr


def main():
    args = sys.argv[1:]
    if not args:
        raise SystemExit(__doc__)
    build = os.path.abspath(args[0])
    pairs = int(args[args.index("--pairs") + 1]) if "--pairs" in args else 7
    lines = int(args[args.index("--lines") + 1]) if "--lines" in args else 100000
    morv = os.path.join(build, "morv")
    over = False
    rows = []

    link = json.loads(subprocess.run([os.path.join(build, "bench", "morv_record_link"), "130", "4"],
                                     capture_output=True, check=True, text=True).stdout)
    keep = link["link_chars"] < 2000
    over |= not keep
    rows.append("link, 10-minute game from the defaults: %d characters (%d lines, %.0f s, %d readings, "
                "%d bytes packed); budget < 2000: %s" % (link["link_chars"], link["lines"], link["seconds"],
                                                         link["readings"], link["packed_bytes"],
                                                         "kept" if keep else "OVER"))

    base = tempfile.mkdtemp(prefix="morv-record-bench-")
    try:
        data = os.path.join(base, "game.in")
        with open(data, "wb") as f:
            f.write(game_input(lines))
        d = fresh_dir(morv, base)
        rec = os.path.join(base, "game.morv")
        timed([morv, "-C", d, "--plain", *CLOCK, "--record", rec], data, base)
        replay, recording = [], []
        for i in range(pairs):
            order = (0, 1) if i % 2 == 0 else (1, 0)
            t = {}
            for which in order:
                if which == 0:
                    t[0], _ = timed([morv, "-C", fresh_dir(morv, base), "--plain", *CLOCK], data, base)
                else:
                    t[1], err = timed([morv, "--replay", rec, "--fast", "--plain"], os.devnull, base)
                    if b"the replay matched" not in err:
                        raise SystemExit("the replay did not match: %r" % err[-300:])
            t[2], _ = timed([morv, "-C", fresh_dir(morv, base), "--plain", *CLOCK, "--record",
                             os.path.join(base, "again.morv")], data, base)
            replay.append(t[1] / t[0])
            recording.append(t[2] / t[0])
        med = statistics.median(replay)
        keep = med <= 1.2
        over |= not keep
        rows.append("replay at once of %d lines / the game without a record: median %.3f (min %.3f, max %.3f, "
                    "%d pairs); budget 1.2: %s" % (lines, med, min(replay), max(replay), pairs,
                                                    "kept" if keep else "OVER"))
        rows.append("recording of the same game / without: median %.3f (min %.3f, max %.3f, %d pairs)" % (
            statistics.median(recording), min(recording), max(recording), pairs))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("\n".join(rows))
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
