#!/usr/bin/env python3
"""Every save is synced, as the system sees it: a library preloaded into the run
(MORV_SYNC_TRACE) logs each fsync and rename the process makes, in the native
binary (MORV_BIN) and in the Node form (MORV_CLI, a morv-cli.js; its cases are
left out without it). For "memory" and the dump alike: the temporary, named
after the saving process (the Node process's number under Node), is synced
before it is renamed over the file, and the directory is synced after the
rename; a directory sync refused with EINVAL does not fail the save.

Exit status 77 (skipped) when the binary or the library is missing."""
import errno
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import CLOCK, MORV, WordDir, end_lines, unittest_main  # noqa: E402

TRACE = os.environ.get("MORV_SYNC_TRACE", "")
CLI = os.environ.get("MORV_CLI", "")
TIMEOUT = 120
FORMS = [("native", [MORV])] + ([("node", ["node", CLI])] if CLI else [])
LEARNED = b"zebra, the traced game's line!\n"


class Syncs(unittest.TestCase):
    def traced(self, form, args, stdin, **extra):
        log_dir = tempfile.mkdtemp(prefix="morv-trace-")
        log = os.path.join(log_dir, "calls")
        # ASan wants its runtime first; the preloaded library has none.
        env = dict(os.environ, LD_PRELOAD=TRACE, MORV_SYNC_LOG=log,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0", **extra)
        p = subprocess.Popen(form + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=env)
        out, err = p.communicate(stdin, timeout=TIMEOUT)
        calls = []
        if os.path.exists(log):
            with open(log) as f:
                calls = f.read().splitlines()
            os.unlink(log)
        os.rmdir(log_dir)
        return p.pid, p.returncode, out, err, calls

    def assert_saved_with_syncs(self, calls, pid, directory, name):
        tmp = "%s/.%s-%d.tmp" % (directory, name, pid)
        renamed = "rename %d %s %s/%s" % (pid, tmp, directory, name)
        self.assertIn(renamed, calls, "no rename of the temporary %s: %s" % (tmp, calls))
        at = calls.index(renamed)
        before = [c for c in calls[:at] if re.match(r"f(data)?sync %d %s$" % (pid, re.escape(tmp)), c)]
        self.assertTrue(before, "the temporary %s is not synced before its rename: %s" % (tmp, calls))
        after = [c for c in calls[at + 1:] if re.match(r"f(data)?sync %d dir %s$" % (pid, re.escape(directory)), c)]
        self.assertTrue(after, "the directory is not synced after the rename of %s: %s" % (name, calls))

    def test_a_game_and_a_reset_sync_what_they_save(self):
        for form_name, form in FORMS:
            for what in ("a game", "--reset --yes"):
                with self.subTest(form=form_name, what=what):
                    d = WordDir()
                    self.addCleanup(d.close)
                    where = os.path.realpath(d.path)
                    if what == "a game":
                        pid, status, _, err, calls = self.traced(
                            form, ["-C", d.path, "--plain", "--clock", CLOCK], b"bob\n" + LEARNED + end_lines())
                        names = ("memory", "fecalmatter.dmp")
                    else:
                        pid, status, _, err, calls = self.traced(form, ["-C", d.path, "--reset", "--yes"], b"")
                        names = ("memory",)
                    self.assertEqual(status, 0, err)
                    for name in names:
                        self.assert_saved_with_syncs(calls, pid, where, name)
                    if what == "a game":
                        self.assertIn(LEARNED.strip(), d.read("memory"))

    def test_a_directory_that_cannot_be_synced(self):
        # (the error the file system gives, whether the save then fails)
        for form_name, form in FORMS:
            for number, fails in ((errno.EINVAL, False), (errno.EIO, True)):
                with self.subTest(form=form_name, error=errno.errorcode[number]):
                    d = WordDir()
                    self.addCleanup(d.close)
                    _, status, out, err, calls = self.traced(
                        form, ["-C", d.path, "--plain", "--clock", CLOCK], b"bob\n" + LEARNED + end_lines(),
                        MORV_SYNC_DIR_ERROR=str(number))
                    self.assertTrue(any(" dir " in c for c in calls), calls)
                    if fails:
                        self.assertEqual(status, number, err)
                        self.assertIn(b"Runtime error %d at SaveMemory (memory)" % number, err)
                        # The rename was made: the line says so, and the new file is there.
                        self.assertIn(b"'memory' was saved, but the directory could not be synced", err)
                        self.assertNotIn(b"not changed", err)
                        self.assertIn(LEARNED.strip(), d.read("memory"))
                    else:
                        self.assertEqual(status, 0, err)
                        self.assertEqual(err, b"")
                        self.assertIn(LEARNED.strip(), d.read("memory"))


if __name__ == "__main__":
    if not MORV or not os.path.exists(MORV) or not TRACE or not os.path.exists(TRACE):
        print("SKIPPED: no morv binary (MORV_BIN) or no trace library (MORV_SYNC_TRACE)")
        sys.exit(77)
    sys.exit(unittest_main())
