#!/usr/bin/env python3
"""A save that was killed leaves its temporary behind; the next run removes the
temporaries whose process is gone and leaves those of a live process alone."""
import os
import subprocess
import sys
import tempfile

MORV = os.environ.get("MORV_BIN") or (sys.argv[1] if len(sys.argv) > 1 else "")


def check_in(d):
    subprocess.run([MORV, "--init", "-C", d], check=True, capture_output=True, timeout=60)
    gone = subprocess.Popen(["true"])
    gone.wait(timeout=60)  # its number now belongs to no process
    live = os.getpid()
    names = {
        ".memory-%d.tmp" % gone.pid: False,
        ".fecalmatter.dmp-%d.tmp" % gone.pid: False,
        ".memory-%d.tmp" % live: True,
        ".memory-x%d.tmp" % gone.pid: True,  # not one of ours
        "memory-%d.tmp" % gone.pid: True,
    }
    for n in names:
        open(os.path.join(d, n), "w").write("half a save")
    r = subprocess.run([MORV, "-C", d, "--plain", "--clock", "12:00:00.00"], input=b"bob\n",
                       capture_output=True, timeout=60)
    assert r.returncode == 1, r.returncode  # the input ends: nothing saved
    for n, stays in names.items():
        assert os.path.exists(os.path.join(d, n)) == stays, (n, stays)


def main():
    if not os.access(MORV, os.X_OK):
        print("MORV_BIN is not an executable: skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="morv-stale-") as d:
        check_in(d)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
