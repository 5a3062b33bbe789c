#!/usr/bin/env python3
"""Records across the native program and the Node form: a game recorded by
one replays in the other byte for byte with "the replay matched" (both
clocks), and a damaged record is refused by the Node form as natively.
    record_cross.py NATIVE_MORV MORV_CLI_JS"""
import os
import shutil
import subprocess
import sys
import tempfile

NATIVE, CLI = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
LIMIT_S = 300  # a safety net for a child that hangs; nothing is timed
LINES = "bob\nhello there\n/list\nwhat is a llama\n" + "0 END\n" * 20


def run(cmd, cwd, input=b""):
    r = subprocess.run(cmd, input=input, capture_output=True, cwd=cwd, timeout=LIMIT_S)
    return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")


def main():
    root = tempfile.mkdtemp(prefix="morv-record-cross-")
    failures = []
    try:
        forms = {"native": [NATIVE], "node": ["node", CLI]}
        for maker, replayer in (("native", "node"), ("node", "native")):
            for clock in (["--clock", "09:15:00.00"], []):
                world = os.path.join(root, "w-%s-%d" % (maker, len(clock)))
                run([NATIVE, "--init", "-C", world], root)
                rec = os.path.join(root, "%s-%d.morv" % (maker, len(clock)))
                status, out, err = run(forms[maker] + ["-C", world, "--plain", "--record", rec] + clock, root,
                                       LINES.encode())
                rstatus, rout, rerr = run(forms[replayer] + ["--replay", rec, "--fast"], root)
                what = "%s record (%s clock) replayed by %s" % (maker, "virtual" if clock else "real", replayer)
                if (rstatus, rout) != (status, out) or not rerr.endswith("the replay matched\n"):
                    failures.append("%s: status %d/%d, output %s, stderr %r" % (
                        what, status, rstatus, "same" if rout == out else "differs", rerr[-200:]))
                else:
                    print("ok: %s (%d bytes of output)" % (what, len(out)))
        junk = os.path.join(root, "junk.morv")
        with open(junk, "wb") as f:
            f.write(b"\x78\x9c not deflate")
        status, out, err = run(["node", CLI, "--replay", junk], root)
        if status != 201 or "damaged" not in err:
            failures.append("a damaged record under Node: status %d, %r" % (status, err))
        else:
            print("ok: a damaged record is refused under Node (201)")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
