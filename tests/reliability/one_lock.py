#!/usr/bin/env python3
"""One game at a time in a word-file directory, whatever the form and the path:
a game holds the directory, and a second game, a `--reset` or an `--init` that
would write, started through the native binary (MORV_BIN) or the Node form
(MORV_CLI, a morv-cli.js; its cases are left out without it), through the same
path, a symbolic link or a bind mount (bindfs, where FUSE is there), or in a
directory the player may not list, is refused with status 75 and the same line,
and changes nothing. A killed holder never blocks the next game; a lock file of
another host is never taken over.

Exit status 77 (skipped) when the binary is missing."""
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import CLOCK, MORV, WordDir, end_lines, unittest_main  # noqa: E402

CLI = os.environ.get("MORV_CLI", "")
NAME_PROMPT = b"or shall I call you Bob?\n> "
TIMEOUT = 120
LOCK = ".morv.lock"
NOBODY = 65534

FORMS = [("native", [MORV])] + ([("node", ["node", CLI])] if CLI else [])


def snapshot(path):
    out = {}
    for n in sorted(os.listdir(path)):
        p = os.path.join(path, n)
        with open(p, "rb") as f:
            out[n] = f.read()
    return out


def as_nobody(cmd):
    """The command run as an unprivileged user (as root, through setpriv)."""
    if os.geteuid() != 0:
        return cmd
    return ["setpriv", "--reuid", str(NOBODY), "--regid", str(NOBODY), "--clear-groups", "--"] + cmd


class Holder:
    """A game that has reached its name prompt, and holds its directory."""

    def __init__(self, form, path, wrap=lambda c: c):
        self.p = subprocess.Popen(wrap(form + ["-C", path, "--plain", "--clock", CLOCK]), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seen = b""
        deadline = time.monotonic() + TIMEOUT
        while NAME_PROMPT not in seen:
            left = deadline - time.monotonic()
            ready = left > 0 and select.select([self.p.stdout], [], [], left)[0]
            chunk = os.read(self.p.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                self.p.kill()
                self.p.wait()
                raise AssertionError("the holder never asked for a name: %r %r" % (seen[-300:], self.p.stderr.read()))
            seen += chunk

    def finish(self):
        out, err = self.p.communicate(b"bob\n" + end_lines(), timeout=TIMEOUT)
        return self.p.returncode, out, err

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
        self.p.communicate(timeout=TIMEOUT)


class Case(unittest.TestCase):
    def words(self):
        d = WordDir()
        self.addCleanup(d.close)
        return d

    def run_form(self, form, args, stdin=b"", wrap=lambda c: c):
        return subprocess.run(wrap(form + args), input=stdin, capture_output=True, timeout=TIMEOUT)

    def assert_refused(self, r, where):
        self.assertEqual(r.returncode, 75, r.stderr)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"morv: another game is running in %s and holds its word files; "
                         b"try again when it has ended\n" % where.encode())


def bind_mount(test, source):
    """A bindfs view of `source`, unmounted at the end of the test; skips the
    test, with the reason, where FUSE cannot be had."""
    if shutil.which("bindfs") is None or shutil.which("fusermount") is None:
        test.skipTest("no bindfs or fusermount (apt-get install bindfs)")
    if not os.path.exists("/dev/fuse"):
        test.skipTest("no /dev/fuse on this machine")
    mnt = tempfile.mkdtemp(prefix="morv-bind-")
    r = subprocess.run(["bindfs", source, mnt], capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        os.rmdir(mnt)
        test.skipTest("bindfs cannot mount here: %s" % r.stderr.decode(errors="replace").strip())

    def unmount():
        subprocess.run(["fusermount", "-u", mnt], capture_output=True, timeout=TIMEOUT)
        os.rmdir(mnt)

    test.addCleanup(unmount)
    return mnt


class SecondGames(Case):
    def test_every_form_through_every_path_is_refused_while_a_game_runs(self):
        paths = ["the same path", "a symbolic link", "a bind mount"]
        for holder_form in FORMS:
            for comer_form in FORMS:
                for path_kind in paths:
                    for action in ("a game", "--reset --yes", "--init that writes"):
                        with self.subTest(holder=holder_form[0], comer=comer_form[0], path=path_kind, action=action):
                            d = self.words()
                            if path_kind == "a symbolic link":
                                there = d.path + "-link"
                                os.symlink(d.path, there)
                                self.addCleanup(os.unlink, there)
                            elif path_kind == "a bind mount":
                                there = bind_mount(self, d.path)
                            else:
                                there = d.path
                            holder = Holder(holder_form[1], d.path)
                            self.addCleanup(holder.kill)
                            nord = d.read("nord")
                            if action == "--init that writes":
                                os.unlink(d.file("nord"))  # put back before the holder needs it again
                            before = snapshot(d.path)
                            args = {"a game": ["-C", there, "--plain", "--clock", CLOCK],
                                    "--reset --yes": ["-C", there, "--reset", "--yes"],
                                    "--init that writes": ["-C", there, "--init"]}[action]
                            r = self.run_form(comer_form[1], args, b"bob\nthe second game speaks\n" + end_lines())
                            self.assert_refused(r, os.path.realpath(there))
                            self.assertEqual(snapshot(d.path), before, "the refused run changed the directory")
                            d.write("nord", nord)
                            status, out, err = holder.finish()
                            self.assertEqual(status, 0, err)
                            self.assertTrue(out.endswith(b"duck\n"), out[-200:])
                            self.assertNotIn(LOCK, os.listdir(d.path), "the lock file outlived its game")

    def test_an_init_with_nothing_to_write_needs_no_lock(self):
        for holder_form in FORMS:
            for comer_form in FORMS:
                with self.subTest(holder=holder_form[0], comer=comer_form[0]):
                    d = self.words()
                    holder = Holder(holder_form[1], d.path)
                    self.addCleanup(holder.kill)
                    r = self.run_form(comer_form[1], ["-C", d.path, "--init"])
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stdout.count(b"kept"), 6, r.stdout)
                    self.assertEqual(holder.finish()[0], 0)

    def test_a_directory_the_player_may_not_list(self):
        for holder_form in FORMS:
            for comer_form in FORMS:
                with self.subTest(holder=holder_form[0], comer=comer_form[0]):
                    if os.geteuid() == 0 and shutil.which("setpriv") is None:
                        self.skipTest("no setpriv to run as an unprivileged user")
                    d = self.words()
                    if os.geteuid() == 0:
                        for n in [""] + os.listdir(d.path):
                            os.chown(os.path.join(d.path, n), NOBODY, NOBODY)
                        # The user needs to reach the directory: every directory above
                        # it must let others pass (the test command's own TMPDIR does).
                        above = os.path.dirname(d.path)
                        while True:
                            if os.stat(above).st_mode & 0o001 == 0:
                                self.skipTest("an unprivileged user cannot pass %s" % above)
                            if above == os.path.dirname(above):
                                break
                            above = os.path.dirname(above)
                    os.chmod(d.path, 0o333)
                    holder = Holder(holder_form[1], d.path, as_nobody)
                    self.addCleanup(holder.kill)
                    r = self.run_form(comer_form[1], ["-C", d.path, "--plain", "--clock", CLOCK],
                                      b"bob\n" + end_lines(), as_nobody)
                    self.assert_refused(r, d.path)
                    status, _, err = holder.finish()
                    self.assertEqual(status, 0, err)
                    os.chmod(d.path, 0o755)
                    self.assertNotIn(LOCK, os.listdir(d.path))


class Holders(Case):
    def test_a_killed_game_never_blocks_the_next(self):
        for holder_form in FORMS:
            for comer_form in FORMS:
                with self.subTest(holder=holder_form[0], comer=comer_form[0]):
                    d = self.words()
                    holder = Holder(holder_form[1], d.path)
                    holder.p.kill()
                    holder.p.communicate(timeout=TIMEOUT)
                    self.assertIn(LOCK, os.listdir(d.path), "the killed game left no lock file to take over")
                    r = self.run_form(comer_form[1], ["-C", d.path, "--plain", "--clock", CLOCK],
                                      b"bob\n" + end_lines())
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stderr, b"")
                    self.assertNotIn(LOCK, os.listdir(d.path))

    def test_lock_files_left_behind(self):
        host = socket.gethostname()
        with open("/proc/sys/kernel/random/boot_id") as f:
            boot = f.read().strip()
        with open("/proc/self/stat") as f:
            started = int(f.read().rsplit(")", 1)[1].split()[19])
        me = os.getpid()
        gone = subprocess.Popen(["true"])
        gone.wait()
        # A minute before this boot of the host: no game that runs now wrote then.
        before_boot = time.time() - time.clock_gettime(time.CLOCK_BOOTTIME) - 60
        # (case, the lock file's text, refused?, when it was written: None for now)
        cases = [
            ("a process of this host that has ended", "host %s\nboot %s\npid %d\n" % (host, boot, gone.pid), False,
             None),
            ("a running process of this host", "host %s\nboot %s\npid %d\nstarted %d\n" % (host, boot, me, started),
             True, None),
            ("a process number given to another process since", "host %s\nboot %s\npid %d\nstarted %d\n"
             % (host, boot, me, started + 1), False, None),
            ("this host before it started again", "host %s\nboot another-boot\npid %d\n" % (host, me), False, None),
            ("another host", "host elsewhere.example\nboot %s\npid %d\n" % (boot, gone.pid), True, None),
            ("another host, before this host started again", "host elsewhere.example\nboot %s\npid %d\n"
             % (boot, gone.pid), True, before_boot),
            ("a lock file cut short", "host %s\npid" % host, True, None),
            ("an empty lock file", "", True, None),
            # What a crash leaves of a lock file that was never synced: nobody holds it.
            ("a lock file cut short before this host started", "host %s\npid" % host, False, before_boot),
            ("an empty lock file from before this host started", "", False, before_boot),
        ]
        for form_name, form in FORMS:
            for name, text, refused, written in cases:
                with self.subTest(form=form_name, case=name):
                    d = self.words()
                    with open(d.file(LOCK), "w") as f:
                        f.write(text)
                    if written is not None:
                        os.utime(d.file(LOCK), (written, written))
                    before = snapshot(d.path)
                    r = self.run_form(form, ["-C", d.path, "--plain", "--clock", CLOCK], b"bob\n" + end_lines())
                    if not refused:
                        self.assertEqual(r.returncode, 0, r.stderr)
                        self.assertNotIn(LOCK, os.listdir(d.path))
                        continue
                    self.assertEqual(r.returncode, 75, r.stderr)
                    self.assertEqual(snapshot(d.path), before, "a lock that is not stale was touched")
                    self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
                    if name == "a running process of this host":
                        self.assert_refused(r, d.path)
                    else:
                        self.assertIn(("lock file %s/%s" % (d.path, LOCK)).encode(), r.stderr)
                    if name == "another host":
                        self.assertIn(b"on the host elsewhere.example", r.stderr)

    def test_two_games_started_together_never_both_play(self):
        # However their steps interleave, one reaches its name prompt and the other is refused.
        for form_name, form in FORMS:
            with self.subTest(form=form_name):
                for _ in range(10):
                    d = self.words()
                    games = [subprocess.Popen(form + ["-C", d.path, "--plain", "--clock", CLOCK], stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
                    seen = {g: b"" for g in games}
                    ended = {}
                    deadline = time.monotonic() + TIMEOUT
                    try:
                        while len(ended) < 2 and not any(NAME_PROMPT in seen[g] for g in games if g not in ended) \
                                or (len(ended) == 0):
                            left = deadline - time.monotonic()
                            self.assertGreater(left, 0, "neither game got anywhere: %r" % seen)
                            ready = select.select([g.stdout for g in games if g not in ended], [], [], left)[0]
                            for g in games:
                                if g.stdout in ready:
                                    chunk = os.read(g.stdout.fileno(), 65536)
                                    if chunk:
                                        seen[g] += chunk
                                    else:
                                        ended[g] = g.wait(timeout=TIMEOUT)
                        playing = [g for g in games if NAME_PROMPT in seen[g]]
                        self.assertEqual(len(playing), 1, "both games play" if playing else "neither plays")
                        self.assertEqual(list(ended.values()), [75])
                    finally:
                        for g in games:
                            if g.poll() is None:
                                g.kill()
                            g.communicate(timeout=TIMEOUT)


if __name__ == "__main__":
    if not MORV or not os.path.exists(MORV):
        print("SKIPPED: no morv binary (MORV_BIN)")
        sys.exit(77)
    sys.exit(unittest_main())
