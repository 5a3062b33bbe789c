#!/usr/bin/env python3
"""Keys on a real terminal: pastes and bytes that the locale cannot decode,
control sequences from the terminal, the plain console on a terminal, and the
recall of earlier lines. Runs in tmux like tmux_check.py (its panes and
helpers), and through a bare pseudo-terminal. Exit status 77 when tmux or the
driver is missing.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_check  # noqa: E402
from tmux_check import TerminalCase  # noqa: E402

DRIVER = tmux_check.DRIVER
MORV = tmux_check.MORV


def paste(pane, text):
    """Pastes text into the pane as a terminal does: one write, LF sent as CR."""
    path = os.path.join(pane.dir, "paste.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    pane.tmux("load-buffer", "-b", "keys", path)
    pane.tmux("paste-buffer", "-d", "-b", "keys", "-t", pane.name)


def send_bytes(pane, data):
    pane.tmux("send-keys", "-t", pane.name, "-H", *["%02x" % b for b in data])


class NonUtf8Locale(TerminalCase):
    """LC_ALL=C on a UTF-8 terminal: no key after a byte the locale cannot
    decode is lost, and no Enter."""

    def test_a_paste_of_several_lines_arrives_line_by_line(self):
        pane = self.start(env={"LC_ALL": "C"})
        pane.wait_prompt()
        paste(pane, "one café\ntwo\nthree ░ und süß\nfour\n")
        # Without UTF-8 the screen shows ASCII stand-ins for the glyphs.
        want = ["> one cafe", "you typed [one cafe]", "> two", "you typed [two]",
                "> three # und su" + "B", "you typed [three # und suB]", "> four", "you typed [four]", ">"]
        rows = pane.wait_for(lambda r: r[6:6 + len(want)] == want, "\n".join(want))
        pane.line("quit")
        self.end(pane, 0)
        self.assertNotIn("?", "".join(rows[6:6 + len(want)]))

    def test_latin1_bytes_are_dropped_alone(self):
        for locale in ("C", tmux_check.UTF8):
            with self.subTest(locale=locale):
                pane = self.start(env={"LC_ALL": locale})
                pane.wait_prompt()
                # "café au lait", "naïve", "é" as Latin-1 bytes, each line ended by CR.
                send_bytes(pane, b"caf\xe9 au lait\rna\xefve\r\xe9\rend\r")
                want = ["you typed [caf au lait]", "you typed [nave]", "you typed []", "you typed [end]"]
                pane.wait_for(lambda r: [x for x in r if x.startswith("you typed")] == want, "\n".join(want))
                pane.line("quit")
                self.end(pane, 0)
                pane.close()


class StraySequences(TerminalCase):
    def test_sequences_from_the_terminal_leave_nothing_in_the_line(self):
        pane = self.start()
        pane.wait_prompt()
        cases = [
            ("X10 mouse report", b"a\x1b[M !!b"),
            ("X10 mouse report with high bytes", b"a\x1b[M\xe0\xff\xa0b"),
            ("SGR mouse report", b"a\x1b[<0;10;5Mb"),
            ("40 parameter bytes", b"a\x1b[" + b"1;" * 20 + b"mb"),
            ("C1 CSI in UTF-8", b"a\xc2\x9b31mb"),
            ("OSC reply", b"a\x1b]11;rgb:0000/0000/0000\x07b"),
            ("bracketed paste", b"\x1b[200~ab\x1b[201~"),
        ]
        for name, data in cases:
            with self.subTest(name):
                pane.line("clear")
                pane.wait_for(lambda r: r[0] == ">" and r[1] == "", "the cleared screen")
                send_bytes(pane, data + b"\r")
                pane.wait_for(lambda r: r[:3] == ["> ab", "you typed [ab]", ">"], "the line ab")
        pane.line("quit")
        self.end(pane, 0)


class Recall(TerminalCase):
    def test_up_and_down_bring_back_earlier_lines_to_edit(self):
        pane = self.start()
        pane.wait_prompt()
        for text in ("first line", "second", "third"):
            pane.line(text)
            pane.wait_text("you typed [%s]" % text)
        pane.line("clear")
        pane.wait_for(lambda r: r[0] == ">" and r[1] == "", "the cleared screen")
        # (keys, what the prompt row shows, the line the program got)
        cases = [
            (["Up"], "> clear", None),
            (["Up", "Up", "Up"], "> first line", None),
            (["Up", "Down"], "> second", None),
            (["Up", "Up", "BSpace", "BSpace", "X"], "> first liX", "first liX"),
            (["half", "Up", "Down"], "> half", "half"),
            (["Up", "Escape", "new"], "> new", "new"),
        ]
        for keys, shown, got in cases:
            with self.subTest(keys=keys):
                for k in keys:
                    if k in ("Up", "Down", "BSpace", "Escape"):
                        pane.keys(k)
                    else:
                        pane.type(k)
                pane.wait_for(lambda r: [x for x in r if x][-1:] == [shown], shown)
                if got is not None:
                    pane.keys("Enter")
                    pane.wait_text("you typed [%s]" % got)
                    pane.line("clear")
                    pane.wait_for(lambda r: r[0] == ">" and r[1] == "", "the cleared screen")
        pane.keys("C-a")
        pane.line("quit")
        self.end(pane, 0)


class PtyRun:
    """A program on a bare pseudo-terminal (the default modes: canonical,
    echo, ^C echoed), with its output collected; bounded in time and size."""

    LIMIT = 1 << 20

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.out = b""
        self.seen = 0  # where the last needle found ended
        self.status = None

    def read_until(self, needle, timeout=10.0):
        """Reads until needle shows up after the last one found."""
        deadline = time.monotonic() + timeout
        while needle not in self.out[self.seen:]:
            left = deadline - time.monotonic()
            if left <= 0 or len(self.out) > self.LIMIT:
                raise AssertionError("no %r in the output: %r" % (needle, self.out[-2000:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("output ended without %r: %r" % (needle, self.out[-2000:]))
                self.out += chunk
        self.seen = self.out.index(needle, self.seen) + len(needle)
        return self.out

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = os.waitstatus_to_exitcode(status)
                break
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.out += os.read(self.fd, 65536)
                except OSError:
                    pass
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            raise AssertionError("the program did not end: %r" % self.out[-2000:])
        try:
            while True:
                chunk = os.read(self.fd, 65536)
                if not chunk:
                    break
                self.out += chunk
        except OSError:
            pass
        os.close(self.fd)
        return self.status

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
            try:
                os.close(self.fd)
            except OSError:
                pass


class PlainOnATerminal(unittest.TestCase):
    """--plain with standard input a terminal that echoes: the terminal shows
    each line once, the game does not echo it again."""

    def start(self, *extra):
        words = tempfile.mkdtemp(prefix="morv-keys-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", words], timeout=60))
        subprocess.run([MORV, "--init", "-C", words], check=True, capture_output=True, timeout=30)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": tmux_check.UTF8}
        run = PtyRun([MORV, "--plain", "--clock", "12:00:00.00", "-C", words, *extra], env)
        self.addCleanup(run.close)
        return run, words

    def test_each_line_and_the_interrupt_are_shown_once(self):
        run, _ = self.start()
        run.read_until(b"or shall I call you Bob?\r\n> ")
        run.send(b"Bob\r")
        run.read_until(b"\r\n> ")
        at = len(run.out)
        run.send(b"zebra quokka\r")
        run.read_until(b"\r\n> ")
        self.assertIn(b"> Bob\r\n\r\n", run.out)
        self.assertNotIn(b"Bob\r\nBob", run.out)
        self.assertEqual(run.out[at:].count(b"zebra quokka"), 1, run.out[at:])
        at = len(run.out)
        run.send(b"half a line")
        run.read_until(b"half a line")  # Ctrl-C flushes what the terminal has not sent yet
        run.send(b"\x03")
        self.assertEqual(run.wait(), 255)
        tail = run.out[at:]
        self.assertIn(b"half a line^C\r\n", tail)
        self.assertNotIn(b"^C^C", tail)

    def test_output_elsewhere_gets_every_line(self):
        # Typing at a terminal with the output going to a file: the terminal's
        # echo is not in the file, so the game writes each line there itself.
        words = tempfile.mkdtemp(prefix="morv-keys-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", words]))
        subprocess.run([MORV, "--init", "-C", words], check=True, capture_output=True, timeout=30)
        master, slave = pty.openpty()
        out_path = os.path.join(words, "out.txt")
        with open(out_path, "wb") as out:
            proc = subprocess.Popen([MORV, "--plain", "--clock", "12:00:00.00", "-C", words],
                                    stdin=slave, stdout=out, stderr=subprocess.DEVNULL,
                                    env={"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": tmux_check.UTF8})
        os.close(slave)
        self.addCleanup(os.close, master)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        os.write(master, b"Bob\rzebra quokka\rthe end\r")
        time.sleep(0.2)
        os.write(master, b"\x04")
        proc.wait(timeout=10)
        with open(out_path, "rb") as f:
            got = f.read()
        self.assertIn(b"or shall I call you Bob?\n> Bob\n", got)
        self.assertIn(b"> zebra quokka\n", got)

    def test_arrows_are_dropped_and_the_transcript_keeps_every_line(self):
        run, words = self.start("--transcript", "t.txt")
        transcript = os.path.join(words, "t.txt")
        run.read_until(b"or shall I call you Bob?\r\n> ")
        # Left and Up arrows, a mouse report, then Enter: only the letters are the line.
        run.send(b"Bo\x1b[D\x1b[Ab\x1b[M !!\r")
        run.read_until(b"\r\n> ")
        run.send(b"the end\r")
        run.send(b"\x04")  # end of input
        run.wait()
        with open(transcript, "rb") as f:
            record = f.read()
        self.assertIn(b"or shall I call you Bob?\n> Bob\n", record)
        self.assertIn(b"> the end\n", record)


def main():
    if not os.access(MORV, os.X_OK):
        print("the morv program is missing: skipped")
        return 77
    return tmux_check.main()


if __name__ == "__main__":
    sys.exit(main())
