#!/usr/bin/env python3
"""The test command's check of its temporary directory (scripts/leftovers.py
with DIR): an empty directory passes; anything left in it fails the check, is
named, and is removed, whatever kind of file it is.

   leftovers_test.py SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile


def make_file(d):
    open(os.path.join(d, "morv-words.log"), "w").write("x")
    return ["morv-words.log"]


def make_dir_with_fifo(d):
    os.mkdir(os.path.join(d, "morv-endless-1"))
    os.mkfifo(os.path.join(d, "morv-endless-1", "nord"))
    return ["morv-endless-1/ (nord)"]


def make_link_and_empty_dir(d):
    os.symlink("/dev/zero", os.path.join(d, "zero"))
    os.mkdir(os.path.join(d, "org.chromium.Chromium.x"))
    return ["zero (a link)", "org.chromium.Chromium.x/ (empty)"]


CASES = [
    ("nothing left", lambda d: [], 0),
    ("a file", make_file, 1),
    ("a directory holding a FIFO", make_dir_with_fifo, 1),
    ("a link and an empty directory", make_link_and_empty_dir, 1),
]


def main():
    script = os.path.join(os.path.abspath(sys.argv[1]), "scripts", "leftovers.py")
    failures = []
    for what, make, status in CASES:
        with tempfile.TemporaryDirectory(prefix="morv-leftovers-") as d:
            names = make(d)
            # A mark no process carries: only the directory is judged.
            p = subprocess.run([sys.executable, script, "no-such-run-%d" % os.getpid(), "0", "a check", d],
                               capture_output=True, text=True, timeout=60)
            problems = []
            if p.returncode != status:
                problems.append("status %d, not %d" % (p.returncode, status))
            for name in names:
                if "  " + name not in p.stdout.splitlines():
                    problems.append("%r not named" % name)
            if os.listdir(d):
                problems.append("still there: %s" % os.listdir(d))
            if problems:
                failures.append("%s: %s\n%s" % (what, "; ".join(problems), p.stdout))
            else:
                print("ok  ", what)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
