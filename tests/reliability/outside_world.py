#!/usr/bin/env python3
"""What the world around a run can do to it, against the morv binary
(MORV_BIN) on the plain console with the virtual clock: a second game in the
same directory, standard descriptors that are closed or a pipe whose reader
went away, a transcript that names a word file, a user whose language is not
English. Each case ends with the documented status and message, under a
timeout, and changes no word file it should not.

Exit status 77 (skipped) when the binary is missing."""
import os
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import CLOCK, MORV, WORD_FILES, WordDir, end_lines, unittest_main  # noqa: E402

NAME_PROMPT = b"or shall I call you Bob?\n> "
TIMEOUT = 60
# A line of 30 characters: learned into "memory" row 30, which END lines leave alone.
LEARNED = b"zebra, the first game's line!!\n"


def snapshot(d):
    """Every file of the directory and its bytes."""
    out = {}
    for n in sorted(os.listdir(d.path)):
        p = d.file(n)
        if os.path.isfile(p):
            with open(p, "rb") as f:
                out[n] = f.read()
        else:
            out[n] = None
    return out


class Game:
    """A game started with its standard input a pipe, that can be read up to a
    point and then fed, killed or waited for."""

    def __init__(self, d, *extra):
        self.p = subprocess.Popen([MORV, "-C", d.path, "--plain", "--clock", CLOCK, *extra],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.seen = b""

    def read_until(self, needle):
        deadline = time.monotonic() + TIMEOUT
        while needle not in self.seen:
            # A game that hangs without a word must not hold the read for ever.
            left = deadline - time.monotonic()
            ready = left > 0 and select.select([self.p.stdout], [], [], left)[0]
            chunk = os.read(self.p.stdout.fileno(), 65536) if ready else b""
            if not chunk or time.monotonic() > deadline:
                self.p.kill()
                raise AssertionError("never saw %r: %r" % (needle, self.seen[-300:]))
            self.seen += chunk

    def finish(self, data):
        out, err = self.p.communicate(data, timeout=TIMEOUT)
        return self.p.returncode, self.seen + out, err


class Case(unittest.TestCase):
    def words(self):
        d = WordDir()
        self.addCleanup(d.close)
        return d

    def run_morv(self, d, stdin=b"", args=(), **kw):
        r = subprocess.run([MORV, "-C", d.path, "--plain", "--clock", CLOCK, *args], input=stdin,
                           capture_output=True, timeout=TIMEOUT, **kw)
        return r

    def assert_one_line(self, err, start):
        self.assertTrue(err.startswith(start.encode()), err)
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertTrue(err.endswith(b"\n"), err)


class TwoGames(Case):
    def test_a_second_game_in_the_same_directory_is_refused(self):
        d = self.words()
        first = Game(d)
        self.addCleanup(first.p.kill)
        first.read_until(NAME_PROMPT)
        before = snapshot(d)
        second = subprocess.run([MORV, "-C", d.path, "--plain", "--clock", CLOCK],
                                input=b"bob\nthe second game speaks\n" + end_lines(), capture_output=True,
                                timeout=TIMEOUT)
        self.assertEqual(second.returncode, 75)
        self.assertEqual(second.stdout, b"")
        self.assert_one_line(second.stderr, "morv: another game is running in %s" % os.path.realpath(d.path))
        self.assertEqual(snapshot(d), before, "the refused game changed the directory")
        # --reset would replace what the running game saves: refused the same way.
        reset = subprocess.run([MORV, "-C", d.path, "--reset", "--yes"], capture_output=True, timeout=TIMEOUT)
        self.assertEqual(reset.returncode, 75, reset.stderr)
        # --init writes only missing files, and needs no lock.
        init = subprocess.run([MORV, "-C", d.path, "--init"], capture_output=True, timeout=TIMEOUT)
        self.assertEqual(init.returncode, 0, init.stderr)
        self.assertEqual(snapshot(d), before)
        # The first game ends and saves what it learned.
        status, out, err = first.finish(b"bob\n" + LEARNED * 30 + end_lines())
        self.assertEqual(status, 0, err)
        self.assertTrue(out.endswith(b"duck\n"), out[-200:])
        self.assertIn(LEARNED.strip(), d.read("memory"))
        self.assertNotIn(b"second game", d.read("memory"))

    def test_no_lock_is_left_by_a_game_that_was_killed(self):
        d = self.words()
        for sig in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(sig.name):
                g = Game(d)
                g.read_until(NAME_PROMPT)
                g.p.send_signal(sig)
                g.p.wait(timeout=TIMEOUT)
                g.p.communicate(timeout=TIMEOUT)
                self.assertEqual(g.p.returncode, -sig if sig == signal.SIGKILL else 128 + sig)
                r = self.run_morv(d, b"bob\n" + end_lines())
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")

    def test_games_in_different_directories_do_not_meet(self):
        a, b = self.words(), self.words()
        first = Game(a)
        self.addCleanup(first.p.kill)
        first.read_until(NAME_PROMPT)
        r = self.run_morv(b, b"bob\n" + end_lines())
        self.assertEqual(r.returncode, 0, r.stderr)
        status, _, err = first.finish(b"bob\n" + end_lines())
        self.assertEqual(status, 0, err)


class StandardDescriptors(Case):
    """Closed standard descriptors get a stand-in before anything is opened, so
    no file takes their number; a screen that cannot be written is reported on
    standard error."""

    def test_closed_descriptors_and_a_pipe_without_reader(self):
        def closing(fd):
            return lambda: os.close(fd)

        # (name, preexec, transcript?, status, stderr's one line starts with, stdout check)
        cases = [
            ("standard input closed", closing(0), False, 1, "morv: end of input", NAME_PROMPT),
            ("standard output closed", closing(1), False, 9,
             "morv: Runtime error 9 at Write (screen): %s" % os.strerror(9), None),
            ("standard output closed, with a transcript", closing(1), True, 9,
             "morv: Runtime error 9 at Write (screen): %s" % os.strerror(9), None),
            ("standard error closed", closing(2), False, 0, None, b"duck\n"),
        ]
        for name, preexec, transcript, status, err_start, out_end in cases:
            with self.subTest(name):
                d = self.words()
                before = d.read("memory")
                args = ["--transcript", "session.txt"] if transcript else []
                r = subprocess.run([MORV, "-C", d.path, "--plain", "--clock", CLOCK, *args],
                                   input=b"bob\n" + end_lines(), capture_output=True, timeout=TIMEOUT,
                                   preexec_fn=preexec)
                self.assertEqual(r.returncode, status, r.stderr)
                if err_start is None:
                    self.assertEqual(r.stderr, b"")
                else:
                    self.assert_one_line(r.stderr, err_start)
                if out_end is not None:
                    self.assertTrue(r.stdout.endswith(out_end), r.stdout[-200:])
                if status != 0:
                    self.assertEqual(d.read("memory"), before)
                    self.assertNotIn("fecalmatter.dmp", os.listdir(d.path))
                if transcript:
                    # Not the screen's descriptor: nothing is written twice.
                    t = d.read("session.txt")
                    self.assertLessEqual(t.count(b"Oh...way to go"), 1, t[:300])

    def test_a_pipe_whose_reader_went_away(self):
        for name, keep in (("before the first line", 0), ("in the middle of the run", 2000)):
            with self.subTest(name):
                d = self.words()
                before = d.read("memory")
                lines = d.file("input")
                with open(lines, "wb") as f:
                    f.write(b"bob\n" + b"hello there\n" * 5000 + end_lines())
                rfd, wfd = os.pipe()
                with open(lines, "rb") as i:
                    p = subprocess.Popen([MORV, "-C", d.path, "--plain", "--clock", CLOCK], stdin=i,
                                         stdout=wfd, stderr=subprocess.PIPE)
                os.close(wfd)
                got = b""
                while len(got) < keep:
                    chunk = os.read(rfd, keep - len(got))
                    if not chunk:
                        break
                    got += chunk
                os.close(rfd)
                # The run would go on for thousands of lines: it must end at the first write.
                _, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, 32, err)  # killed by SIGPIPE would be -13
                self.assert_one_line(err, "morv: Runtime error 32 at Write (screen): %s" % os.strerror(32))
                self.assertEqual(d.read("memory"), before)


class TranscriptOverAWordFile(Case):
    def test_a_transcript_that_names_a_word_file_is_a_bad_argument(self):
        d = self.words()
        os.symlink("maggot", d.file("link-to-maggot"))
        os.symlink("fecalmatter.dmp", d.file("link-to-dump"))  # no dump yet: a link to nothing
        os.link(d.file("nord"), d.file("hard-link-to-nord"))
        os.mkdir(d.file("sub"))
        base = os.path.basename(d.path)
        paths = ["memory", "./memory", "actions", "sub/../bird", "../%s/verns" % base, d.file("memory"),
                 "link-to-maggot", "link-to-dump", "hard-link-to-nord", "fecalmatter.dmp",
                 "%s/fecalmatter.dmp" % d.path]
        before = snapshot(d)
        for path in paths:
            with self.subTest(path):
                r = self.run_morv(d, b"bob\n" + end_lines(), ["--transcript", path])
                self.assertEqual(r.returncode, 64, r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assert_one_line(r.stderr, "morv: the transcript '%s' would be written into the word file" % path)
                self.assertEqual(snapshot(d), before)
        # Any other file is a transcript, beside the word files or in a folder.
        for path in ("session.txt", "sub/memory", ".memory"):
            with self.subTest(path):
                r = self.run_morv(d, b"bob\n" + end_lines(), ["--transcript", path])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(d.read(path).endswith(b"duck\n"))


class FileSizeLimit(Case):
    def test_a_save_over_the_file_size_limit_is_reported_and_keeps_memory(self):
        # ulimit -f 0: every write to a file fails (EFBIG), and the process is
        # not killed for it (SIGXFSZ); standard output is a pipe, which has no limit.
        import resource
        d = self.words()
        before = snapshot(d)
        r = subprocess.run([MORV, "-C", d.path, "--plain", "--clock", CLOCK], input=b"bob\n" + end_lines(),
                           capture_output=True, timeout=TIMEOUT,
                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))
        self.assertEqual(r.returncode, 27, r.stderr)
        self.assertTrue(r.stdout.endswith(b"duck\nRuntime error 27 at SaveMemory (memory).\n"), r.stdout[-200:])
        self.assert_one_line(r.stderr, "morv: Runtime error 27 at SaveMemory (memory): %s; 'memory' was not changed"
                             % os.strerror(27))
        self.assertEqual(snapshot(d), before, "memory changed or a temporary was left")

    def test_init_and_reset_over_the_file_size_limit_fail_whole(self):
        # Killed by SIGXFSZ in the middle, --init would leave an empty "memory"
        # that every later --init keeps, and --reset a temporary.
        import resource

        def limited(args):
            return subprocess.run([MORV, *args], capture_output=True, timeout=TIMEOUT,
                                  preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))

        d = self.words()
        fresh = os.path.join(d.path, "fresh")
        r = limited(["--init", "-C", fresh])
        self.assertEqual(r.returncode, 27, r.stderr)
        self.assert_one_line(r.stderr, "morv: cannot write memory: %s" % os.strerror(27))
        self.assertEqual(os.listdir(fresh), [], "--init left a file behind")
        with open(d.file("memory"), "wb") as f:
            f.write(b"A WET BADGER\r\n")
        before = snapshot(d)
        r = limited(["--reset", "--yes", "-C", d.path])
        self.assertEqual(r.returncode, 27, r.stderr)
        self.assert_one_line(r.stderr, "morv: cannot write memory: %s" % os.strerror(27))
        self.assertEqual(snapshot(d), before, "memory changed or a temporary was left")


class FileModes(Case):
    def test_a_whole_game_keeps_the_mode_of_memory(self):
        for mode in (0o600, 0o640, 0o644):
            with self.subTest(oct(mode)):
                d = self.words()
                os.chmod(d.file("memory"), mode)
                r = self.run_morv(d, b"bob\n" + LEARNED + end_lines())
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(LEARNED.strip(), d.read("memory"))
                self.assertEqual(os.stat(d.file("memory")).st_mode & 0o7777, mode)


def system_text(number, env):
    """The system's own text for an error number, as a program that takes its
    locale from this environment prints it."""
    code = ("import locale, os, sys; locale.setlocale(locale.LC_ALL, ''); "
            "sys.stdout.buffer.write(os.strerror(int(sys.argv[1])).encode())")
    return subprocess.run([sys.executable, "-c", code, str(number)], env=env, capture_output=True,
                          check=True, timeout=TIMEOUT).stdout


class SystemMessages(Case):
    # LANGUAGE chooses the messages' language under any locale but "C", and
    # C.UTF-8 is built into the C library: German needs no generated locale.
    GERMAN = dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="de")

    def test_the_systems_words_in_a_report_are_in_the_users_language(self):
        import errno
        d = self.words()
        os.remove(d.file("bird"))
        os.mkdir(d.file("bird"))
        missing = d.file("no-such-directory")
        cases = [  # what is run, its status, the report up to the system's words, what follows them
            (["-C", missing], 64, "morv: cannot enter directory '%s': " % missing, errno.ENOENT, ""),
            (["-C", d.file("memory") + "/sub", "--init"], 64,
             "morv: cannot create directory '%s/sub': " % d.file("memory"), errno.ENOTDIR, ""),
            (["-C", d.path, "--plain", "--clock", CLOCK], 21, "morv: Runtime error 21 at LoadBird (bird): ",
             errno.EISDIR, "; a word file must be a file, not a directory"),
        ]
        for args, status, head, number, tail in cases:
            with self.subTest(head):
                said = system_text(number, self.GERMAN)
                if said == system_text(number, dict(os.environ, LC_ALL="C")):
                    self.skipTest("the system's messages have no German translation on this machine")
                r = subprocess.run([MORV, *args], input=b"bob\n", capture_output=True, timeout=TIMEOUT,
                                   env=self.GERMAN)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stderr, head.encode() + said + tail.encode() + b"\n")


if __name__ == "__main__":
    sys.exit(unittest_main())
