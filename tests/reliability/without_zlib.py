#!/usr/bin/env python3
"""Without the compression library a game still plays: zlib is loaded only for
--record and --replay, which are then refused with status 69 and one line that
names the library, before anything is played or any file is made. The library
is hidden in a mount namespace of the test's own (unshare, the system's zlib
covered by /dev/null there alone).

Exit status 77 (skipped) when the binary is missing or no mount namespace can
be had here."""
import ctypes.util
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import CLOCK, MORV, WordDir, end_lines, unittest_main  # noqa: E402

TIMEOUT = 120
LEARNED = b"zebra, the game's line without zlib!\n"


def zlib_file():
    """The file that "libz.so.1" loads here, links followed (nothing when there is none)."""
    for d in ("/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"):
        p = os.path.join(d, "libz.so.1")
        if os.path.exists(p):
            return os.path.realpath(p)
    return None


def hidden(cmd):
    """cmd run where the system's zlib is an empty file."""
    return ["unshare", "-m", "sh", "-c", 'mount --bind /dev/null "$0" && exec "$@"', zlib_file()] + cmd


def can_hide():
    if not zlib_file() or not ctypes.util.find_library("z"):
        return False
    p = subprocess.run(hidden(["true"]), capture_output=True, timeout=TIMEOUT)
    return p.returncode == 0


class WithoutZlib(unittest.TestCase):
    def run_hidden(self, args, stdin=b""):
        return subprocess.run(hidden([MORV] + args), input=stdin, capture_output=True, timeout=TIMEOUT)

    def test_a_game_plays_and_a_record_is_refused(self):
        d = WordDir()
        self.addCleanup(d.close)
        game = ["-C", d.path, "--plain", "--clock", CLOCK]
        played = self.run_hidden(game, b"bob\n" + LEARNED + end_lines())
        self.assertEqual(played.returncode, 0, played.stderr)
        self.assertIn(LEARNED.strip(), d.read("memory"))

        out = tempfile.mkdtemp(prefix="morv-nozlib-")
        self.addCleanup(lambda: (os.path.exists(os.path.join(out, "r")) and os.unlink(os.path.join(out, "r")),
                                 os.rmdir(out)))
        record = os.path.join(out, "r")
        before = {n: d.read(n) for n in d.names()}
        # (what, arguments, the line's start)
        cases = [
            ("--record", game + ["--record", record], "morv: cannot make the record '%s': " % record),
            ("--replay", ["--replay", record], "morv: cannot replay the record '%s': " % record),
        ]
        for what, args, said in cases:
            with self.subTest(what=what):
                r = self.run_hidden(args, b"bob\n" + end_lines())
                self.assertEqual(r.returncode, 69, r.stderr)
                self.assertEqual(r.stdout, b"", "something was played")
                err = r.stderr.decode()
                self.assertTrue(err.startswith(said), err)
                self.assertIn("libz.so.1", err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertFalse(os.path.exists(record), "a record file was made")
                self.assertEqual({n: d.read(n) for n in d.names()}, before)


if __name__ == "__main__":
    if not MORV or not os.path.exists(MORV):
        print("SKIPPED: no morv binary (MORV_BIN)")
        sys.exit(77)
    if not can_hide():
        print("SKIPPED: no mount namespace to hide the compression library in (unshare -m)")
        sys.exit(77)
    sys.exit(unittest_main())
