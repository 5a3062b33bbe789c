#!/usr/bin/env python3
"""A word file that never ends must not hold the game: a FIFO nobody writes to
gives way to Ctrl-C, SIGTERM and SIGHUP (the run ends at once with the signal's
status and "memory" is left as it was), and a file of bytes without end
(/dev/zero) is read for 1 MiB only, as a file whose later rows are empty, so
the run plays on and ends normally."""
import os
import signal
import subprocess
import sys
import tempfile
import time

MORV = os.environ.get("MORV_BIN") or (sys.argv[1] if len(sys.argv) > 1 else "")


def run_case(make_nord, sig, status):
    with tempfile.TemporaryDirectory(prefix="morv-endless-") as d:
        run_case_in(d, make_nord, sig, status)


def run_case_in(d, make_nord, sig, status):
    subprocess.run([MORV, "--init", "-C", d], check=True, capture_output=True, timeout=60)
    before = open(os.path.join(d, "memory"), "rb").read()
    os.unlink(os.path.join(d, "nord"))
    make_nord(os.path.join(d, "nord"))
    p = subprocess.Popen([MORV, "-C", d, "--plain"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        time.sleep(1.0)  # inside the loads: blocked in open, or reading for ever
        assert p.poll() is None, "ended before the signal"
        p.send_signal(sig)
        # It ends at once; the wait is long only so that a loaded machine is not taken for a hang.
        try:
            out, _ = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running 30 s after %s" % sig.name)
    finally:
        if p.poll() is None:
            p.kill()
            p.communicate(timeout=30)
    assert p.returncode == status, (sig.name, p.returncode)
    if sig == signal.SIGINT:
        assert out.endswith(b"^C\n"), out[-40:]
    assert open(os.path.join(d, "memory"), "rb").read() == before


def play_on_zeros(name):
    with tempfile.TemporaryDirectory(prefix="morv-endless-") as d:
        play_on_zeros_in(d, name)


def play_on_zeros_in(d, name):
    subprocess.run([MORV, "--init", "-C", d], check=True, capture_output=True, timeout=60)
    os.unlink(os.path.join(d, name))
    os.symlink("/dev/zero", os.path.join(d, name))
    lines = b"bob\n" + b"hello there\n" * 100 + b"END\n" * 50
    try:
        p = subprocess.run([MORV, "-C", d, "--plain", "--clock", "12:00:00.00"], input=lines,
                           capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        raise AssertionError("/dev/zero as %s: still running after 60 s" % name)
    assert p.returncode == 0, (name, p.returncode, p.stderr)
    assert p.stdout.endswith(b"duck\n"), p.stdout[-200:]
    memory = open(os.path.join(d, "memory"), "rb").read()
    assert memory.count(b"\r\n") == 40, memory[:200]


def main():
    if not os.access(MORV, os.X_OK):
        print("MORV_BIN is not an executable: skipped")
        return 77
    cases = [
        (os.mkfifo, signal.SIGINT, 255),
        (os.mkfifo, signal.SIGTERM, 143),
        (os.mkfifo, signal.SIGHUP, 129),
    ]
    for make, sig, status in cases:
        run_case(make, sig, status)
        print("ok", getattr(make, "__name__", "dev/zero"), sig.name)
    for name in ("nord", "actions"):
        play_on_zeros(name)
        print("ok /dev/zero as", name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
