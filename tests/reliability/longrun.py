#!/usr/bin/env python3
"""Long runs of the morv binary (MORV_BIN) on the plain console with the
virtual clock, fed a varied script of lines (words, punctuation, names, slash
commands and their answers, numbers, overlong lines, high glyphs, repeated
words that set Ed off), then END.

  longrun.py rss CYCLES CYCLES...   peak resident memory after each number of
                                    main cycles; every later one must stay
                                    within 10% (or 512 kB) of the first
  longrun.py soak LINES             one run of LINES lines that must end well
                                    (for the sanitizer build)
  longrun.py valgrind LINES         one run of LINES lines under valgrind's
                                    memcheck: no error, no leak

The main cycles are counted exactly: "actions" is read once at the top of
every cycle, and here it is padded so that each of those reads takes one full
4096-byte block, so the bytes the run read (less standard input, the start-up
and what the program reads for itself, as a run without word files shows) are
4096 times the cycles. Peak memory and bytes read come from MORV_PEAK_RSS.
Exit status 77 (skipped) when the binary, the helper or valgrind is missing."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import morvrun  # noqa: E402
from morvrun import COMMAND_WORDS, MORV, PEAK_RSS, WordDir, crlf, glyph, is_whole_memory, play  # noqa: E402

BLOCK = 4096
LOCK_SLACK = 32
COMMANDS = [w.encode() for w in COMMAND_WORDS]
HIGH = "".join(glyph(b) for b in range(128, 176)).encode()

# One round of the script. No line ends in a word that upper-cases to END,
# and the dose is set far below zero now and then, so that the acid Pete and
# the others hand out never adds up to an overdose: the run goes on until
# the END lines.
ROUND = [
    b"hello there",
    b"what is this?",
    b"no way!",
    b'he said "cheese"',
    b"Jeb is a llama",
    b"/beat", b"Pete", b"a wet noodle",
    b"/list",
    b"/kick", b"Ed", b"42",
    b"/sing", b"myself", b"loudly",
    b"duck duck duck",
    b"x" * 200,
    HIGH,
    b"42", b"-7", b"$7FFF", b"abc123",
    b"banana", b"BANANA", b"llama", b"LLAMA", b"morv", b"MORV", b"spam", b"SPAM",
    b"",
    b"yes", b"no",
    b"  spaces   between   words  ",
    b"Ralph the Wonder Llama ate my homework.",
    b"/fish", b"Benny", b"a trout",
    b"/dose", b"myself", b"-32000",
]


def script(lines):
    out = [b"bob", b"/dose", b"myself", b"-32000"]
    while len(out) < lines:
        out.extend(ROUND)
    # A number before each END, for a dialogue that is still waiting for one.
    return b"\n".join(out[:lines]) + b"\n" + b"1\nEND\n" * 400


class Figures:
    def __init__(self, lines, cycles, rss, seconds):
        self.lines, self.cycles, self.rss, self.seconds = lines, cycles, rss, seconds


def word_dir():
    d = WordDir()
    # The 20 command words, then one long row that the loader never reaches
    # but that makes the file longer than one read.
    d.write("actions", crlf(COMMANDS + [b"-" * (2 * BLOCK)]))
    return d


def startup_bytes(d):
    """What a run reads besides "actions" at each cycle: the five other word
    files once, and "actions" once before the first cycle."""
    return sum(len(d.read(n)) for n in ("memory", "maggot", "bird", "nord", "verns")) + BLOCK


def own_reads():
    """What the program reads for itself (its libraries): a run in an empty
    directory, which ends at the first word file without reading one. Its
    error message would load the locale's messages, which a game that goes on
    never reads: the C locale has none to load."""
    d = WordDir()
    try:
        for name in morvrun.WORD_FILES:
            os.unlink(d.file(name))
        r = play(d.path, b"", env=dict(os.environ, LC_ALL="C"))
        if r.status != 2:
            raise AssertionError("a run without word files ended with status %s" % r.status)
        return r.rchar
    finally:
        d.close()


def run_lines(lines, base, exact=True):
    d = word_dir()
    try:
        start = startup_bytes(d)
        r = play(d.path, script(lines), timeout=3600)
        if r.status != 0 or r.last_line() != "duck":
            raise AssertionError("the run of %d lines ended with status %s: %r %r"
                                 % (lines, r.status, r.out[-300:], r.err[-300:]))
        if not is_whole_memory(d.read("memory")):
            raise AssertionError("memory is not whole after the run")
        rest = r.rchar - r.stdin_read - start - base
        # Taking the directory's lock reads the process's own status line from
        # /proc, whose length moves by a few bytes from run to run.
        off = (rest + LOCK_SLACK) % BLOCK - LOCK_SLACK
        if exact and off != 0 and abs(off) > LOCK_SLACK:
            raise AssertionError("the bytes read do not count whole cycles: %d left over" % off)
        return Figures(lines, (rest + LOCK_SLACK) // BLOCK, r.maxrss_kb, r.seconds)
    finally:
        d.close()


def lines_for(cycles, base):
    """The number of script lines that runs at least `cycles` main cycles."""
    lines = max(cycles, 200)
    for _ in range(8):
        f = run_lines(lines, base)
        if f.cycles >= cycles:
            return f
        lines = int(lines * cycles / max(f.cycles, 1) * 1.02) + 50
    raise AssertionError("could not reach %d cycles" % cycles)


def rss(targets):
    base = own_reads()
    figures = [lines_for(c, base) for c in targets]
    for f in figures:
        print("%7d main cycles (%7d lines): peak RSS %6d kB, %6.1f s" % (f.cycles, f.lines, f.rss, f.seconds))
    first = figures[0]
    ok = True
    for f in figures[1:]:
        # A longer run reaches code that a shorter one never ran, and each page
        # of it counts once it has run: a few hundred kB that do not grow.
        limit = first.rss + max(first.rss // 10, 512)
        if f.rss > limit:
            print("FAIL: peak RSS grew from %d kB at %d cycles to %d kB at %d cycles"
                  % (first.rss, first.cycles, f.rss, f.cycles))
            ok = False
    if ok:
        print("peak RSS stays within %d kB from %d to %d main cycles"
              % (max(f.rss for f in figures) - min(f.rss for f in figures), figures[0].cycles, figures[-1].cycles))
    return 0 if ok else 1


def soak(lines):
    """A long run that only has to end well (for the sanitizer build, whose
    own bookkeeping makes peak memory meaningless)."""
    # A sanitizer reads files of its own that vary in size: the count is close, not exact.
    f = run_lines(lines, own_reads(), exact=False)
    print("%d lines: about %d main cycles, %.1f s, ended with duck and a whole memory"
          % (f.lines, f.cycles, f.seconds))
    return 0


def valgrind(lines):
    d = word_dir()
    try:
        log = os.path.join(d.path, "valgrind.log")
        cmd = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
               "--show-leak-kinds=definite,indirect,possible", "--errors-for-leak-kinds=definite,indirect,possible",
               "--track-origins=yes", "--log-file=" + log,
               MORV, "-C", d.path, "--plain", "--clock", morvrun.CLOCK]
        r = play(d.path, script(lines), timeout=3600, argv=cmd)
        with open(log) as f:
            report = f.read()
        summary = [ln.split("== ", 1)[-1] for ln in report.splitlines()
                   if "ERROR SUMMARY" in ln or "definitely lost" in ln or "in use at exit" in ln]
        print("valgrind memcheck, %d lines: status %s; %s" % (lines, r.status, "; ".join(summary)))
        if r.status != 0 or r.last_line() != "duck":
            print(report[-4000:])
            print("FAIL: the run under valgrind ended with status %s" % r.status)
            return 1
        if "ERROR SUMMARY: 0 errors" not in report:
            print(report[-4000:])
            print("FAIL: memcheck found errors")
            return 1
        return 0
    finally:
        d.close()


def main(argv):
    if not morvrun.usable() or not PEAK_RSS or not os.access(PEAK_RSS, os.X_OK):
        print("MORV_BIN or MORV_PEAK_RSS is not an executable: skipped")
        return 77
    if len(argv) >= 2 and argv[0] == "rss":
        return rss([int(a) for a in argv[1:]])
    if len(argv) == 2 and argv[0] == "soak":
        return soak(int(argv[1]))
    if len(argv) == 2 and argv[0] == "valgrind":
        if shutil.which("valgrind") is None:
            print("valgrind is not installed: skipped")
            return 77
        return valgrind(int(argv[1]))
    print(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
