#!/usr/bin/env python3
"""The input ending that the README and the manual give for scripts ends a run
for certain: after the script's own lines, lines "0 END" (as many as the
README's example writes) end the run with "duck", status 0 and "memory" saved,
at every clock value tried and wherever the script's lines leave the game: at a
prompt, in the middle of a command's questions, at the number that /dose asks
for. A plain "END" there is asked again until the input runs out, which is why
the ending carries the 0.

   script_ending_test.py SOURCE_DIR      (MORV_BIN: the built morv)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 60
CLOCKS = 150  # per case

# Where the script's own lines (after the name) leave the game when the ending begins.
CASES = [
    ("at a prompt, nothing typed", "bob", []),
    ("after an ordinary line", "bob", ["hello there"]),
    ("after a line that ends in end", "bob", ["ed, the end"]),
    ("at Bert's second question for the name", "yes", []),
    ("at /dose's first question", "bob", ["/dose"]),
    ("at /dose's number", "bob", ["/dose", "myself"]),
    ("at /slap's second question", "bob", ["/slap", "jeb"]),
    ("after /list", "bob", ["/list"]),
]

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg)


def clocks(count, seed):
    """A fixed spread of times of day (the same on every run of the test)."""
    x = seed
    for _ in range(count):
        x = (x * 1103515245 + 12345) % (1 << 31)
        h, m, s, c = x % 24, (x >> 5) % 60, (x >> 11) % 60, (x >> 17) % 100
        yield "%02d:%02d:%02d.%02d" % (h, m, s, c)


def documented_ending(source):
    """The count and the line of the ending, as the README's example writes them;
    the manual's example must write the same."""
    pattern = re.compile(r"for i in \$\(seq (\d+)\); do echo (?:'|\\\(aq)([^'\\]+)(?:'|\\\(aq); done")
    found = {}
    for name in ("README.md", os.path.join("docs", "morv.6")):
        m = pattern.search(open(os.path.join(source, name), encoding="utf-8").read())
        if not m:
            fail("%s shows no script ending of the form: for i in $(seq N); do echo '0 END'; done"
                 % name)
            continue
        found[name] = (int(m.group(1)), m.group(2))
    if len(set(found.values())) > 1:
        fail("the README and the manual give different endings: %s" % found)
    return next(iter(found.values()), None)


def play(morv, world, defaults, lines, clock):
    with open(os.path.join(world, "memory"), "wb") as f:
        f.write(defaults)
    dump = os.path.join(world, "fecalmatter.dmp")
    if os.path.exists(dump):
        os.unlink(dump)
    data = "".join(l + "\n" for l in lines).encode()
    try:
        p = subprocess.run([morv, "-C", world, "--plain", "--clock", clock], input=data,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, b"", b"", False
    return p.returncode, p.stdout[-200:], p.stderr[-300:], os.path.exists(dump)


def main():
    source = os.path.abspath(sys.argv[1])
    morv = os.environ.get("MORV_BIN")
    if not morv or not os.access(morv, os.X_OK):
        print("SKIP: no MORV_BIN")
        return 77
    ending = documented_ending(source)
    if ending is None:
        return 1
    count, line = ending
    root = tempfile.mkdtemp(prefix="morv-ending-")
    try:
        world = os.path.join(root, "world")
        subprocess.run([morv, "--init", "-C", world], check=True, capture_output=True,
                       timeout=TIMEOUT)
        defaults = open(os.path.join(world, "memory"), "rb").read()
        for seed, (what, name, own) in enumerate(CASES, 1):
            bad = []
            for clock in clocks(CLOCKS, seed):
                status, out, err, saved = play(morv, world, defaults, [name] + own + [line] * count,
                                               clock)
                if status != 0 or not out.endswith(b"duck\n") or not saved:
                    bad.append("--clock %s: status %s, saved %s, output ends %r, stderr %r"
                               % (clock, status, saved, out[-60:], err))
            if bad:
                fail("%s: %d of %d clocks do not end the run:\n  %s"
                     % (what, len(bad), CLOCKS, "\n  ".join(bad[:5])))
        # Without the 0, /dose's number question takes nothing: the input runs out.
        for clock in clocks(10, 99):
            status, out, err, saved = play(morv, world, defaults,
                                           ["bob", "/dose", "myself"] + ["END"] * count, clock)
            if status != 1 or saved:
                fail("plain END lines at /dose's number, --clock %s: status %s, saved %s "
                     "(the input should run out, status 1, nothing saved)" % (clock, status, saved))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d cases of %d clocks each, ending with %d lines %r" % (len(CASES), CLOCKS, count, line))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
