#!/usr/bin/env python3
"""Out of memory from the first allocation on: the native binary (MORV_BIN) run
under address-space limits (RLIMIT_AS) stepped from the least the loader needs
to what a whole game and its save need, on the plain console and on the
terminal console (a pseudo-terminal). Every run ends either normally or with
"morv: out of memory" alone on standard error and status 12, the terminal's
settings as before, "memory" whole (the old one or the new one), and the next
run removes whatever the stopped one left.

Each table runs twice: in the test's own environment, and in one of many
names. The kernel lays out 128 KiB of stack at the start, which the game's
deepest call (the terminal library reading a terminal's description) only
sometimes passes; the pointers to many names fill most of it, so the stack
must grow during the game, under the limit, on every run.

The sanitizer build reserves far more address space than any limit here
(MORV_SANITIZED set), and the Node form cannot start under such limits: both
skip the table, by name. Exit status 77 (skipped) when the binary is missing."""
import os
import pty
import resource
import signal
import subprocess
import sys
import termios
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import CLOCK, MORV, WordDir, end_lines, unittest_main  # noqa: E402

TIMEOUT = 120
OUT_OF_MEMORY = b"morv: out of memory\n"
LEARNED = b"zebra, the limited game's line\n"
SCRIPT = b"bob\n" + LEARNED * 3 + end_lines()
STEP_KIB = 16
# What the dynamic loader says when a limit leaves it no room for the shared
# libraries (where they land moves from run to run): the program never ran.
LOADER = (b"error while loading shared libraries", b"cannot allocate TLS data structures")


def limited(kib):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
        # The exec that cannot even map the program ends in SIGSEGV: no core
        # file of it in the test's directory where core dumps are allowed.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return set_limit


# 12,000 names: 94 KiB of pointers below the stack's start, as many strings above.
MANY_NAMES = {"PAD%d" % i: "" for i in range(12000)}
ENVIRONMENTS = (("the test's environment", {}), ("an environment of 12,000 names", MANY_NAMES))


def run_plain(d, kib, names):
    r = subprocess.run([MORV, "-C", d.path, "--plain", "--clock", CLOCK], input=SCRIPT, capture_output=True,
                       timeout=TIMEOUT, preexec_fn=limited(kib), env=dict(os.environ, **names))
    return r.returncode, r.stdout, r.stderr, None


def run_terminal(d, kib, names):
    """The terminal console on a pseudo-terminal: status, output, standard
    error, and whether the terminal's settings are as before."""
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8", **names)
    p = subprocess.Popen([MORV, "-C", d.path, "--clock", CLOCK], stdin=slave, stdout=slave,
                         stderr=subprocess.PIPE, env=env, preexec_fn=limited(kib), start_new_session=True)
    out = bytearray()

    def drain():
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return
            if not chunk:
                return
            out.extend(chunk)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    # Typed ahead: the terminal keeps it until the game reads.
    os.write(master, SCRIPT.replace(b"\n", b"\r"))
    try:
        _, err = p.communicate(timeout=TIMEOUT)
    finally:
        if p.poll() is None:
            p.kill()
            p.communicate()
    after = termios.tcgetattr(slave)
    os.close(slave)
    reader.join(TIMEOUT)
    os.close(master)
    return p.returncode, bytes(out), err, before == after


class OutOfMemory(unittest.TestCase):
    def step_through(self, run):
        for what, names in ENVIRONMENTS:
            with self.subTest(environment=what):
                self.step_through_in(run, names)

    def step_through_in(self, run, names):
        d = WordDir()
        self.addCleanup(d.close)
        old = d.read("memory")
        kib = 1024
        started = None
        whole_games = 0
        ends = {}
        while whole_games < 3:
            self.assertLess(kib, 1 << 20, "no limit under 1 GiB let a game through: %r" % ends)
            with self.subTest(kib=kib):
                status, out, err, terminal_kept = run(d, kib, names)
                if started is None and status == -signal.SIGSEGV and not err:
                    # Below what the program's own segments take: the kernel
                    # cannot even map it, and ends the exec with SIGSEGV (what
                    # a terminal shows then is only its echo of the keys).
                    kib += 64
                    continue
                if status == 127 and any(m in err for m in LOADER):
                    # Below what the loader needs (or, near it, where the
                    # libraries happened to land): no program runs at all.
                    kib += 64 if started is None else STEP_KIB
                    continue
                started = started or kib
                ends[status] = ends.get(status, 0) + 1
                self.assertIn(status, (0, 12), "at %d KiB: status %d, %r" % (kib, status, err[-300:]))
                if status == 12:
                    self.assertEqual(err, OUT_OF_MEMORY, "at %d KiB" % kib)
                else:
                    self.assertEqual(err, b"")
                    whole_games += 1
                if terminal_kept is not None:
                    self.assertTrue(terminal_kept, "at %d KiB the terminal's settings were not given back" % kib)
                memory = d.read("memory")
                whole_new = LEARNED.strip() in memory and memory.count(b"\r\n") == 40 and memory.endswith(b"\r\n")
                self.assertTrue(memory == old or whole_new,
                                "at %d KiB 'memory' is neither the old nor a whole new one" % kib)
                # What a stopped run left (a temporary, its lock file) is gone after the next one.
                r = subprocess.run([MORV, "-C", d.path, "--plain", "--clock", CLOCK], input=b"bob\n" + end_lines(),
                                   capture_output=True, timeout=TIMEOUT)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(sorted(n for n in os.listdir(d.path) if n.startswith(".")), [])
                old = d.read("memory")
            kib += STEP_KIB
        self.assertIn(12, ends, "no limit ran out of memory: the table did not reach the game's own needs")

    def test_the_plain_console(self):
        self.step_through(run_plain)

    def test_the_terminal_console(self):
        self.step_through(run_terminal)


if __name__ == "__main__":
    if not MORV or not os.path.exists(MORV):
        print("SKIPPED: no morv binary (MORV_BIN)")
        sys.exit(77)
    if os.environ.get("MORV_SANITIZED"):
        print("SKIPPED: the sanitizer build reserves more address space than any limit of the table")
        sys.exit(77)
    sys.exit(unittest_main())
