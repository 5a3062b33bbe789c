#!/usr/bin/env python3
"""Fails, naming them, when processes the test command started are still there,
or when the run's own temporary directory still holds anything.

The test command gives every process it starts MORV_TEST_RUN=TOKEN in its
environment; the programs in tmux panes and the tmux servers carry it too,
though they are nobody's children once their tests end. Whatever still
carries it after a grace period (besides this script and its callers) was left
behind: it is named, then killed, and the exit status is 1.

With DIR (the TMPDIR the test command gave its tests), whatever is left in it
afterwards was made by a test that did not remove it: it is named, then
removed (so that the next stage is judged on its own), and the status is 1.

usage: leftovers.py TOKEN [GRACE_SECONDS] [WHAT] [DIR]"""
import os
import shutil
import signal
import sys
import time


def describe(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read().rsplit(") ", 1)[1].split()
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except (OSError, IndexError):
        return None
    return "pid %d (parent %s, state %s): %s" % (pid, stat[1], stat[0], cmd[:200])


def ancestors():
    out = set()
    pid = os.getpid()
    while pid > 1:
        out.add(pid)
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(") ", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            break
    return out


def carriers(mark):
    mine = ancestors()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in mine:
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:  # gone, or a zombie
            continue
        if mark in env:
            found.append(int(name))
    return found


def describe_entry(path):
    """One leftover: its name, its kind, and a few of its own entries."""
    if os.path.islink(path):
        return os.path.basename(path) + " (a link)"
    if os.path.isdir(path):
        try:
            inner = sorted(os.listdir(path))
        except OSError:
            inner = []
        shown = ", ".join(inner[:6]) + (", ..." if len(inner) > 6 else "")
        return os.path.basename(path) + "/ (" + (shown or "empty") + ")"
    return os.path.basename(path)


def left_files(directory, what):
    """Names and removes what is in `directory`; the number of entries found."""
    try:
        entries = sorted(os.listdir(directory))
    except FileNotFoundError:
        print("FAIL: the temporary directory of %s is gone: %s" % (what, directory))
        return 1
    if not entries:
        return 0
    print("FAIL: %d entr%s left in the temporary directory by %s (%s):" %
          (len(entries), "y" if len(entries) == 1 else "ies", what, directory))
    for name in entries:
        path = os.path.join(directory, name)
        print("  " + describe_entry(path))
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            try:
                os.unlink(path)
            except OSError:
                pass
    print("(removed)")
    return len(entries)


def main():
    if len(sys.argv) < 2 or not sys.argv[1]:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 64
    mark = b"MORV_TEST_RUN=" + sys.argv[1].encode()
    grace = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    what = sys.argv[3] if len(sys.argv) > 3 else "the tests"
    deadline = time.monotonic() + grace
    while True:
        left = carriers(mark)
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    status = 0
    named = [d for d in (describe(p) for p in left) if d]
    if named:
        print("FAIL: %d process(es) started by %s still running %g s after they ended:" % (len(named), what, grace))
        for d in named:
            print("  " + d)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        print("(killed)")
        status = 1
    # After the processes: a killed one may have left files too.
    if len(sys.argv) > 4 and left_files(sys.argv[4], what):
        status = 1
    return status

if __name__ == "__main__":
    sys.exit(main())
