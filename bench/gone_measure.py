#!/usr/bin/env python3
"""How long the game and the console driver live on after their terminal goes.

    python3 bench/gone_measure.py [--runs N] BUILD_DIR...

Runs the terminal test EndsWithItsTerminal (tests/terminal/tmux_check.py) N
times (default 5) against each build (BUILD_DIR/morv and
BUILD_DIR/tests/morv_term_driver; a sanitizer build runs with the test
command's ASAN_OPTIONS, so its exit-time leak check is in the figure) and
prints, per build and case, the minimum, median and maximum of the seconds
from killing the tmux server to the program being gone, against the 2 s the
game should need at most. The test itself only fails after 30 s; the 2 s are
measured here. For a loaded machine, run it beside a load, for example
`taskset -c 0,1 stress-ng --cpu 2 --taskset 0,1 &` and
`taskset -c 0,1 python3 bench/gone_measure.py build/test build/asan`.
Exit status 1 when a run of the test fails.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "tests", "terminal", "tmux_check.py")
EXPECTED_S = 2.0
# A run of the test: five cases of 30 s at most each, and the tmux start-up.
RUN_TIMEOUT_S = 600
LINE = re.compile(r"^(.*): gone ([0-9.]+) s after its terminal")


def one_run(build):
    build = os.path.abspath(build)
    env = dict(os.environ,
               MORV_BIN=os.path.join(build, "morv"),
               MORV_TERM_DRIVER=os.path.join(build, "tests", "morv_term_driver"),
               ASAN_OPTIONS="detect_leaks=1:abort_on_error=1",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    with tempfile.TemporaryDirectory(prefix="morv-gone-") as sockets:
        env["TMUX_TMPDIR"] = sockets
        r = subprocess.run([sys.executable, CHECK, "EndsWithItsTerminal"], env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=RUN_TIMEOUT_S)
    out = r.stdout + r.stderr
    if r.returncode != 0:
        raise RuntimeError("tmux_check.py EndsWithItsTerminal failed (%d) for %s:\n%s"
                           % (r.returncode, build, out[-3000:]))
    return [(m.group(1), float(m.group(2))) for m in map(LINE.match, out.splitlines()) if m]


def main():
    ap = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("builds", nargs="+")
    args = ap.parse_args()
    print("%-10s %-40s %4s %7s %7s %7s  %s" % ("build", "case", "runs", "min s", "median", "max s",
                                              "over %g s" % EXPECTED_S))
    for build in args.builds:
        figures = {}
        try:
            for _ in range(args.runs):
                for name, seconds in one_run(build):
                    figures.setdefault(name, []).append(seconds)
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            print(e, file=sys.stderr)
            return 1
        if not figures:
            print("%s: the test printed no figure (tmux or the builds missing?)" % build, file=sys.stderr)
            return 1
        for name, values in figures.items():
            over = sum(1 for v in values if v > EXPECTED_S)
            print("%-10s %-40s %4d %7.3f %7.3f %7.3f  %d" % (
                os.path.basename(os.path.normpath(build)), name, len(values), min(values),
                statistics.median(values), max(values), over))
    return 0


if __name__ == "__main__":
    sys.exit(main())
