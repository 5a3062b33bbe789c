#!/usr/bin/env python3
"""Bad input against the morv binary (MORV_BIN), on the plain console with the
virtual clock: every byte value typed and in every word file, overlong lines,
a 100 MB word file of one line, word files that are directories or may not be
read, a directory that may not be written. Each run must end as the word-file
rules say (a row, or "Runtime error N at ..." and status N), never crash or
hang, never put a control byte on stdout and never leave a torn "memory".

Exit status 77 (skipped) when the binary is missing."""
import os
import select
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import (INTRO_FIRST, MORV, ROWS, WORD_FILES, WordDir, crlf, end_lines, glyph, is_root,  # noqa: E402
                     is_whole_memory, play, shown, unittest_main)

ALLOWED_CONTROLS = {7, 8, 10, 13}


def readable_memory(d):
    """What "memory" holds, or None when it is missing, a directory or may not be read."""
    p = d.file("memory")
    return d.read("memory") if os.path.isfile(p) and os.access(p, os.R_OK) else None


class Case(unittest.TestCase):
    def words(self):
        d = WordDir()
        self.addCleanup(d.close)
        return d

    def assert_safe_output(self, out):
        """Valid UTF-8 with no control character but bell, backspace, LF and CR:
        no escape (27), no DEL, no C1 control (0x80..0x9F)."""
        text = out.decode("utf-8")  # raises on anything that is not UTF-8
        bad = sorted({ord(c) for c in text
                      if (ord(c) < 32 and ord(c) not in ALLOWED_CONTROLS) or 0x7F <= ord(c) <= 0x9F})
        self.assertEqual(bad, [], "control characters on stdout")

    def assert_sane(self, r, d, old_memory):
        self.assertIsNotNone(r.status, "the run hung")
        self.assertGreaterEqual(r.status, 0, "the run died of a signal")
        self.assert_safe_output(r.out)
        now = readable_memory(d)
        if now != old_memory:
            self.assertTrue(now is not None and is_whole_memory(now), "memory torn: %r" % (now,))
        self.assertEqual([n for n in d.names() if n.startswith(".")], [], "temporary files left")

    def run_to_end(self, d, stdin):
        old = readable_memory(d)
        r = play(d.path, stdin)
        self.assert_sane(r, d, old)
        return r

    def assert_normal_end(self, r):
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.last_line(), "duck")
        self.assertEqual(r.err, b"")


class TypedBytes(Case):
    def test_typed_lines(self):
        every_byte = bytes(b for b in range(256) if b != 10)  # 10 is the line end itself
        glyphs = "".join(glyph(b) for b in range(128, 256)).encode()
        # (what is typed after the name, the echo it must give)
        cases = [
            # 1 and 27 clear what came before, 8, 19 and 127 erase, the other
            # controls and every byte that is not well-formed UTF-8 are dropped:
            # 32..126 stay, and 127 erases the "~".
            ("every byte value", every_byte, bytes(range(32, 126))),
            # The glyphs of 128..255 typed in UTF-8 are those bytes; 126 are kept.
            ("the high glyphs", glyphs, shown(bytes(range(128, 254))).encode()),
            ("10,000 characters", b"x" * 10000, b"x" * 126),
            ("10,000 bytes of every value", every_byte * 40, None),
        ]
        for name, line, echo in cases:
            with self.subTest(name):
                d = self.words()
                r = self.run_to_end(d, b"bob\n" + line + b"\n" + end_lines())
                self.assert_normal_end(r)
                self.assertTrue(is_whole_memory(d.read("memory")))
                if echo is not None:
                    self.assertIn(echo + b"\n", r.out)
                # No line longer than the 126 characters a read keeps is ever echoed.
                self.assertNotIn(b"x" * 127, r.out)


def every_byte_rows():
    """Rows that hold together every byte value but CR and 26, 16 at a time
    (an LF inside a row, never right after a CR, is an ordinary byte)."""
    values = bytes(b for b in range(256) if b not in (13, 26))
    return [values[i:i + 16] for i in range(0, len(values), 16)]


class WordFileBytes(Case):
    def test_every_byte_value_in_each_word_file(self):
        payload = every_byte_rows()
        self.assertEqual(len(payload), 16)
        trailer = b"\x1aAFTER CTRL-Z\r\nNOT READ\r\n"
        stdin = b"bob\n" + b"hello there\n" * 20 + end_lines()
        for name in WORD_FILES:
            with self.subTest(name):
                d = self.words()
                if name == "memory":
                    rows = [b"row %d" % i for i in range(1, 25)] + payload
                else:
                    rows = payload
                # CR ends each row; byte 26 ends the text, so what follows it is never read.
                d.write(name, crlf(rows) + trailer)
                r = self.run_to_end(d, stdin)
                self.assert_normal_end(r)
                saved = d.read("memory")
                self.assertTrue(is_whole_memory(saved))
                self.assertNotIn(b"AFTER CTRL-Z", r.out)
                self.assertNotIn(b"AFTER CTRL-Z", saved)
        # "memory" comes back byte for byte in the rows the run does not write
        # over. Which rows those are, a run of the same script on rows of the
        # same lengths and last bytes shows.
        control = self.words()
        stand_ins = [b"F" * (len(p) - 1) + p[-1:] for p in payload]
        control.write("memory", crlf([b"row %d" % i for i in range(1, 25)] + stand_ins))
        self.assert_normal_end(self.run_to_end(control, stdin))
        kept = [i for i, row in enumerate(control.read("memory").split(b"\r\n")[24:40]) if row == stand_ins[i]]
        self.assertGreaterEqual(len(kept), 8, "the run wrote over most rows; choose another script")
        print("\nmemory rows of every byte value checked after the run: %d of 16" % len(kept), file=sys.stderr)
        d = self.words()
        d.write("memory", crlf([b"row %d" % i for i in range(1, 25)] + payload) + trailer)
        self.assert_normal_end(self.run_to_end(d, stdin))
        saved = d.read("memory").split(b"\r\n")[24:40]
        self.assertEqual([saved[i] for i in kept], [payload[i] for i in kept])


class PlainConsoleSafety(Case):
    """No byte 27 ever reaches stdout: every control byte other than 7, 8, 10
    and 13 comes out as its glyph, from every word file."""

    CONTROLS = bytes(b for b in range(32) if b not in (7, 8, 10, 13, 26)) + b"\x7f"
    ESCAPES = (b"\x1b]2;pwned\x07"      # window title
               b"\x1b[?1049h"            # alternate screen
               b"\x1b[?1000h\x1b[?1006h"  # mouse reports
               b"\x1b[?25l"              # hidden cursor
               b"\x1b[2J\x1bc"           # clear, reset
               b"\x9b31m\x90q\x9c")      # 8-bit CSI, DCS, ST

    def test_escape_sequences_in_every_word_file(self):
        d = self.words()
        for name in WORD_FILES:
            tag = name[:2].upper().encode()
            rows = [tag + b"<" + self.CONTROLS + self.ESCAPES + b">" + tag] * ROWS[name]
            if name == "bird":
                # Ed shows rows 1 to 9 of "bird" once enough last words matched the
                # others: lines ending in "X" match twelve of them each.
                rows[9:] = [b"X"] * 12
            d.write(name, crlf(rows))
        r = self.run_to_end(d, b"bob\n/list\n" + b"hello X\n" * 300 + end_lines())
        self.assert_normal_end(r)
        self.assertNotIn(b"\x1b", r.out)
        text = r.text()
        for name in WORD_FILES:
            tag = name[:2].upper()
            row = tag + "<" + shown(self.CONTROLS + self.ESCAPES) + ">" + tag
            # Each file's row was shown, whole, with its glyphs ("←" for the escapes).
            self.assertIn(row, text, name)
        self.assertIn("←]2;pwned\x07←[?1049h", text)


class HugeLine(Case):
    """A word file of one 100 MB line without CR: a row of its first 255 bytes,
    read once, in small memory, in time that grows only with the reading."""

    SIZE = 100 << 20

    @classmethod
    def setUpClass(cls):
        cls.store = WordDir()
        cls.big = cls.store.file("big")
        cls.quarter = cls.store.file("quarter")
        block = b"a" * (1 << 20)
        for path, mb in ((cls.big, 100), (cls.quarter, 25)):
            with open(path, "wb") as f:
                for _ in range(mb):
                    f.write(block)

    @classmethod
    def tearDownClass(cls):
        cls.store.close()

    def dir_with(self, name, source):
        d = self.words()
        os.unlink(d.file(name))
        if source is not None:
            os.link(source, d.file(name))
        return d

    def bytes_read_at_name_prompt(self, d):
        """Runs until the name is asked (every file but "memory" is read by then),
        notes how many bytes the process has read so far, then plays to the end."""
        import subprocess
        p = subprocess.Popen([MORV, "-C", d.path, "--plain", "--clock", "12:00:00.00"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seen = b""
        deadline = time.monotonic() + 120
        while b"shall I call you Bob?\n> " not in seen:
            left = deadline - time.monotonic()
            ready = left > 0 and select.select([p.stdout], [], [], left)[0]
            chunk = os.read(p.stdout.fileno(), 65536) if ready else b""
            if not chunk or time.monotonic() > deadline:
                p.kill()
                self.fail("no name prompt: %r" % seen[-200:])
            seen += chunk
        with open("/proc/%d/io" % p.pid) as f:
            rchar = int(next(line for line in f if line.startswith("rchar:")).split()[1])
        out, err = p.communicate(b"bob\n" + end_lines(), timeout=120)
        self.assertEqual(p.returncode, 0, err)
        return rchar

    def test_one_long_line(self):
        figures = {}
        for name in ("bird", "memory"):
            with self.subTest(name):
                runs = {}
                for label, source in (("small", None), ("25 MB", self.quarter), ("100 MB", self.big)):
                    d = self.dir_with(name, source)
                    if source is None:
                        d.write(name, b"a" * 300)  # a line of its own, read the same way
                    r = self.run_to_end(d, b"bob\n" + end_lines())
                    self.assert_normal_end(r)
                    runs[label] = r
                    if name == "memory":
                        # Its row 1 was its first 255 bytes; the run wrote its last
                        # words over it, and saved 40 short rows.
                        self.assertLess(len(d.read("memory")), 4000)
                base, quarter, big = runs["small"], runs["25 MB"], runs["100 MB"]
                figures[name] = (base, quarter, big)
                # Peak memory does not grow with the line: a few pages more at most.
                if base.maxrss_kb is not None:
                    self.assertLess(big.maxrss_kb - base.maxrss_kb, 1024,
                                    "peak RSS %d kB against %d kB" % (big.maxrss_kb, base.maxrss_kb))
                # Time grows no faster than the file: four times the bytes, about
                # four times the extra processor time (with room for a noisy
                # machine; wall-clock time would count the other processes too).
                if base.cpu_seconds is not None:
                    extra_q = max(quarter.cpu_seconds - base.cpu_seconds, 0.01)
                    extra_b = big.cpu_seconds - base.cpu_seconds
                    self.assertLess(extra_b, 4 * extra_q * 2 + 0.5,
                                    "100 MB took %.2f s more processor time, 25 MB %.2f s" % (extra_b, extra_q))
        for name, (base, quarter, big) in figures.items():
            print("\n%s of one 100 MB line: %.2f s (25 MB: %.2f s, 300 bytes: %.2f s), peak RSS %s kB "
                  "(300 bytes: %s kB)" % (name, big.seconds, quarter.seconds, base.seconds, big.maxrss_kb,
                                          base.maxrss_kb), file=sys.stderr)
        if figures and figures["bird"][0].maxrss_kb is None:
            self.skipTest("MORV_PEAK_RSS is not set: peak memory not measured")

    def test_a_line_without_end_is_read_for_1_mib_only(self):
        small = self.dir_with("bird", None)
        small.write("bird", b"a" * 300)
        big = self.dir_with("bird", self.big)
        extra = self.bytes_read_at_name_prompt(big) - self.bytes_read_at_name_prompt(small)
        # 1 MiB into the line the reading stops, give or take what the runtime
        # reads for itself (a sanitizer reads /proc files of varying size).
        self.assertGreater(extra, (1 << 20) - 65536)
        self.assertLess(extra, (1 << 20) + 65536)
        print("\nbytes read by the start-up with a 100 MB \"bird\": %d more than with a small one"
              % extra, file=sys.stderr)

    def test_actions_of_one_long_line_at_every_main_cycle(self):
        # "actions" is read again at the top of every main cycle: past 1 MiB a
        # line without end costs the same whatever the size of the file.
        stdin = b"bob\n" + b"hello there\n" * 1000 + end_lines(50)
        mid = self.store.file("mid")
        with open(mid, "wb") as f:
            f.write(b"a" * (2 << 20))
        runs = {}
        for label, source in (("300 bytes", None), ("2 MB", mid), ("100 MB", self.big)):
            d = self.dir_with("actions", source)
            if source is None:
                d.write("actions", b"a" * 300)
            runs[label] = self.run_to_end(d, stdin)
            self.assert_normal_end(runs[label])
        small, two, big = runs["300 bytes"], runs["2 MB"], runs["100 MB"]
        self.assertEqual(big.out, two.out)
        if big.rchar is not None:
            self.assertLess(abs(big.rchar - two.rchar), 1 << 20,
                            "100 MB: %d bytes read, 2 MB: %d" % (big.rchar, two.rchar))
        print("\n1,000 lines with \"actions\" of one 100 MB line: %.2f s (2 MB: %.2f s, 300 bytes: %.2f s)"
              % (big.seconds, two.seconds, small.seconds), file=sys.stderr)


class FilesThatCannotBeRead(Case):
    INTRO = INTRO_FIRST.encode() + b"\n"

    def expect_report(self, r, err, where):
        self.assertEqual(r.status, err, r.out[-300:])
        self.assertEqual(r.last_line(), "Runtime error %d at %s." % (err, where))

    def check_each_word_file(self, make, err):
        for name in WORD_FILES:
            with self.subTest(name):
                d = self.words()
                old_memory = d.read("memory")
                make(d.file(name))
                r = self.run_to_end(d, b"bob\n" + end_lines())
                where = "Load%s (%s)" % (name.capitalize(), name)
                self.expect_report(r, err, where)
                # One line on standard error: the report, and the system's word for it.
                self.assertTrue(r.err.startswith(("morv: Runtime error %d at %s: %s" % (
                    err, where, os.strerror(err))).encode()), r.err)
                self.assertEqual(r.err.count(b"\n"), 1, r.err)
                if name == "memory":
                    # Read after the name dialog: the introduction and the
                    # question came first.
                    self.assertTrue(r.out.startswith(self.INTRO))
                    self.assertIn(b"> bob\n\nRuntime error", r.out)
                else:
                    # The others are read before anything is shown.
                    self.assertEqual(r.out, ("Runtime error %d at Load%s (%s).\n" % (
                        err, name.capitalize(), name)).encode())
                    self.assertEqual(d.read("memory"), old_memory)
                self.assertNotIn("fecalmatter.dmp", d.names())

    def test_a_word_file_that_is_a_directory(self):
        def make(path):
            os.unlink(path)
            os.mkdir(path)
        self.check_each_word_file(make, 21)

    def test_odd_file_types(self):
        import errno
        import socket

        def loop(path):
            os.unlink(path)
            os.symlink(os.path.basename(path), path)  # a link to itself

        def unix_socket(path):
            os.unlink(path)
            s = socket.socket(socket.AF_UNIX)
            s.bind(path)
            self.addCleanup(s.close)

        def terminal_link(path):
            # The game runs in a session of its own, without a controlling terminal.
            os.unlink(path)
            os.symlink("/dev/tty", path)

        for what, make, err in (("a symbolic-link loop", loop, errno.ELOOP),
                                ("a socket", unix_socket, errno.ENXIO),
                                ("a link to the controlling terminal, when there is none", terminal_link,
                                 errno.ENXIO)):
            with self.subTest(what):
                self.check_each_word_file(make, err)

    def test_a_fifo_as_a_word_file_is_read_once_written(self):
        import threading
        d = self.words()
        nord = d.read("nord")
        os.unlink(d.file("nord"))
        os.mkfifo(d.file("nord"))
        wrote = []

        def writer():
            # Opening blocks until the game opens the FIFO to read it.
            with open(d.file("nord"), "wb") as f:
                f.write(nord)
            wrote.append(True)

        t = threading.Thread(target=writer, daemon=True)
        t.start()
        r = self.run_to_end(d, b"bob\n" + end_lines())
        t.join(60)
        self.assertEqual(wrote, [True], "the game never opened the FIFO")
        self.assert_normal_end(r)

    def test_a_word_file_that_may_not_be_read(self):
        if is_root():
            self.skipTest("root reads any file: checked in-process (BadWordFiles in the main tests)")
        self.check_each_word_file(lambda path: os.chmod(path, 0), 13)

    def test_memory_in_a_directory_that_may_not_be_written(self):
        if is_root():
            self.skipTest("root writes into any directory: checked in-process with a read-only "
                          "file layer (BadWordFiles in the main tests)")
        d = self.words()
        old_memory = d.read("memory")
        os.chmod(d.path, 0o555)
        r = play(d.path, b"bob\n" + end_lines())
        os.chmod(d.path, 0o755)
        self.assert_sane(r, d, old_memory)
        self.assertEqual(r.status, 13)
        self.assertTrue(r.out.endswith(b"duck\nRuntime error 13 at SaveMemory (memory).\n"), r.out[-200:])
        self.assertEqual(d.read("memory"), old_memory)
        self.assertNotIn("fecalmatter.dmp", d.names())


if __name__ == "__main__":
    sys.exit(unittest_main())
