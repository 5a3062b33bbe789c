#!/usr/bin/env python3
"""A word file that never ends (a FIFO nobody writes to, /dev/zero) must not
outlast Ctrl-C, SIGTERM or SIGHUP: the run ends at once with the signal's status
and "memory" is left as it was."""
import os
import signal
import subprocess
import sys
import tempfile
import time

MORV = os.environ.get("MORV_BIN") or (sys.argv[1] if len(sys.argv) > 1 else "")


def run_case(make_nord, sig, status):
    d = tempfile.mkdtemp(prefix="morv-endless-")
    subprocess.run([MORV, "--init", "-C", d], check=True, capture_output=True)
    before = open(os.path.join(d, "memory"), "rb").read()
    os.unlink(os.path.join(d, "nord"))
    make_nord(os.path.join(d, "nord"))
    p = subprocess.Popen([MORV, "-C", d, "--plain"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(1.0)  # inside the loads: blocked in open, or reading for ever
    assert p.poll() is None, "ended before the signal"
    p.send_signal(sig)
    try:
        out, _ = p.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        p.kill()
        raise AssertionError("still running 5 s after %s" % sig.name)
    assert p.returncode == status, (sig.name, p.returncode)
    if sig == signal.SIGINT:
        assert out.endswith(b"^C\n"), out[-40:]
    assert open(os.path.join(d, "memory"), "rb").read() == before


def main():
    if not os.access(MORV, os.X_OK):
        print("MORV_BIN is not an executable: skipped")
        return 77
    cases = [
        (os.mkfifo, signal.SIGINT, 255),
        (os.mkfifo, signal.SIGTERM, 143),
        (lambda p: os.symlink("/dev/zero", p), signal.SIGINT, 255),
        (lambda p: os.symlink("/dev/zero", p), signal.SIGHUP, 129),
    ]
    for make, sig, status in cases:
        run_case(make, sig, status)
        print("ok", getattr(make, "__name__", "dev/zero"), sig.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
