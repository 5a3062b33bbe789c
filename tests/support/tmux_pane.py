"""Programs in tmux panes, for the tests that run morv and the console driver
in a real terminal.

Every server is private (its own socket, an empty configuration, panes that
stay on exit, no escape delay). Every program runs in a session of its own,
inside a small shell script that notes `stty -g` before and after it, its
process id and its exit status. Whatever a test starts is ended by close(),
which the tests register as a cleanup, so that it runs when a test fails too:
the program is asked to end (SIGTERM) while its terminal is still there,
then killed with its process group after a grace period, and only then does
the terminal go. A watchdog (watch()) ends the whole script, and everything it
started, before the test runner's own time limit would kill it without a
cleanup.
"""
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

UTF8 = "C.UTF-8"
# How long a program gets to end by itself once asked, before it is killed.
GRACE_S = 10.0
# How long a tmux command may take (a server that no longer answers).
TMUX_TIMEOUT_S = 30.0

_servers = []
_panes = []


def process_start(pid):
    """The start time of a live (not zombie) process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(") ", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None
    if fields[0] in ("Z", "X"):
        return None
    return int(fields[19])


def wait_gone(pid, start, seconds):
    """Polls until the process (pid, start time) is gone or `seconds` have passed;
    returns the seconds it took, or None if it is still there."""
    began = time.monotonic()
    while True:
        if process_start(pid) != start:
            return time.monotonic() - began
        if time.monotonic() - began > seconds:
            return None
        time.sleep(0.02)


def end_process(pid, start, grace=GRACE_S):
    """Asks the process to end, then kills it and its process group after `grace`."""
    if start is None or process_start(pid) != start:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if wait_gone(pid, start, grace) is not None:
        return
    try:
        group = os.getpgid(pid)
        if group != os.getpgrp():
            os.killpg(group, signal.SIGKILL)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    wait_gone(pid, start, grace)


def process_state(pid):
    """The state letter of a process ("S", "T", ...), or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1].split()[0]
    except FileNotFoundError:
        return None


def child_of(pid, what="the child", seconds=20):
    """The first child of a process (a game a shell started), once it has one."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            kids = f.read().split()
        if kids:
            return int(kids[0])
        time.sleep(0.01)
    raise AssertionError("%s did not start" % what)


def tty_settings(pane):
    """The pane's terminal settings as `stty -g` writes them."""
    with open(pane.info("#{pane_tty}"), "rb") as tty:
        return subprocess.run(["stty", "-g"], stdin=tty, capture_output=True, text=True, check=True,
                              timeout=10).stdout.strip()


class Server:
    """A private tmux server; kill() ends it and waits until it is gone."""

    count = 0

    def __init__(self, tag="term"):
        Server.count += 1
        self.socket = "morv-%s-%d-%d" % (tag, os.getpid(), Server.count)
        self.pid = None
        self.start = None
        _servers.append(self)
        # The options are set before any program starts; the server is kept when
        # its last session goes (a server on its way out refuses the next session).
        self("start-server", ";", "set-option", "-s", "exit-empty", "off", ";",
             "set-option", "-s", "escape-time", "0", ";", "set-option", "-g", "remain-on-exit", "on")
        self.pid = int(self("display-message", "-p", "#{pid}").strip())
        self.start = process_start(self.pid)

    def __call__(self, *args, check=True):
        env = dict(os.environ, LC_ALL=UTF8)
        env.pop("TMUX", None)
        try:
            r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], capture_output=True,
                               text=True, env=env, timeout=TMUX_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise RuntimeError("tmux %s did not answer within %d s" % (" ".join(args), TMUX_TIMEOUT_S))
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), r.stderr))
        return r.stdout

    def kill(self):
        """Kills the server: every pane's terminal goes at once."""
        if self in _servers:
            _servers.remove(self)
        self("kill-server", check=False)
        if self.pid is not None and wait_gone(self.pid, self.start, GRACE_S) is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class Pane:
    """One program in its own session of `server`, in a shell that notes
    `stty -g` before and after it, its process id and its exit status, then
    keeps the window for capturing (for `keep` seconds at most).

    argv may hold "{dir}", the pane's own temporary directory."""

    count = 0

    def __init__(self, server, argv, size=(80, 25), env=None, cwd=None, prefix=(), shell_ignores_hangup=False,
                 keep=60):
        Pane.count += 1
        self.server = server
        self.name = "p%d" % Pane.count
        self.dir = tempfile.mkdtemp(prefix="morv-pane-")
        self.argv = [a.replace("{dir}", self.dir) for a in argv]
        self.size = size
        self.started = False
        self.closed = False
        self._pid = None
        self._start = None
        self._shell = None
        env = dict({"LC_ALL": UTF8, "NO_COLOR": None}, **(env or {}))
        q = shlex.quote
        d = self.dir
        lines = ["#!/bin/sh"]
        if shell_ignores_hangup:
            # So that the shell outlives its window and can say how the program ended.
            lines.append("trap '' HUP")
        for k, v in env.items():
            lines.append("unset %s" % k if v is None else "export %s=%s" % (k, q(v)))
        lines += [
            "echo $$ > %s/shell" % q(d),
            "stty -g > %s/before" % q(d),
            "cd %s" % q(cwd or d),
            # The program notes its own process id, then takes the shell's place.
            "sh -c 'echo $$ > \"$0\"/pid.tmp && mv \"$0\"/pid.tmp \"$0\"/pid && exec \"$@\"' %s %s"
            % (q(d), " ".join(q(a) for a in [*prefix, *self.argv])),
            "echo $? > %s/status.tmp" % q(d),
            "stty -g > %s/after" % q(d),
            "mv %s/status.tmp %s/status" % (q(d), q(d)),
            "exec sleep %d" % keep,
        ]
        self.script = os.path.join(d, "run.sh")
        with open(self.script, "w") as f:
            f.write("\n".join(lines) + "\n")
        _panes.append(self)

    def start(self):
        self.server("new-session", "-d", "-s", self.name, "-x", str(self.size[0]), "-y", str(self.size[1]),
                    "sh " + shlex.quote(self.script))
        self.started = True
        return self

    def tmux(self, *args, check=True):
        return self.server(*args, check=check)

    def close(self):
        """Ends the program while its terminal is still there, then the session."""
        if self.closed:
            return
        self.closed = True
        if self in _panes:
            _panes.remove(self)
        if self._start is None and self.started:
            self._read_pid()
        end_process(self._pid, self._start)
        # The shell only waits now; one that ignores hang-ups would outlive its window.
        shell = self._read_shell()
        if shell is not None:
            end_process(*shell, grace=0)
        if self.started:
            self.server("kill-session", "-t", self.name, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def hang_up(self):
        """Closes the window while the program runs (its terminal goes away)."""
        self.program_pid()
        self.server("kill-session", "-t", self.name)

    # ---- What the terminal shows ----

    def capture(self, *flags):
        return self.server("capture-pane", "-p", *flags, "-t", self.name)

    def text(self):
        return self.capture().split("\n")

    def info(self, fmt):
        return self.server("display-message", "-p", "-t", self.name, fmt).strip()

    def wait_for(self, predicate, what, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.text()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(rows)))
            time.sleep(0.02)

    def wait_text(self, needle, timeout=20.0):
        return self.wait_for(lambda rows: any(needle in r for r in rows), repr(needle), timeout)

    def wait_prompt(self, timeout=20.0):
        """Until the last row that shows anything is the bare prompt (capture drops its blank)."""
        return self.wait_for(lambda rows: [r for r in rows if r][-1:] == [">"], "the prompt", timeout)

    def wait_mode(self, mode, value, timeout=20.0):
        deadline = time.monotonic() + timeout
        while self.info("#{%s}" % mode) != value:
            if time.monotonic() > deadline:
                raise AssertionError("%s never became %s" % (mode, value))
            time.sleep(0.01)

    # ---- Keys ----

    def keys(self, *keys):
        self.server("send-keys", "-t", self.name, *keys)

    def type(self, text):
        self.server("send-keys", "-t", self.name, "-l", text)

    def line(self, text):
        self.type(text)
        self.keys("Enter")

    # ---- The program ----

    def _read_pid(self):
        try:
            with open(os.path.join(self.dir, "pid")) as f:
                pid = int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None
        self._pid, self._start = pid, process_start(pid)
        return pid

    def _read_shell(self):
        if self._shell is None:
            try:
                with open(os.path.join(self.dir, "shell")) as f:
                    pid = int(f.read().strip())
            except (FileNotFoundError, ValueError):
                return None
            self._shell = (pid, process_start(pid))
        return self._shell

    def program_pid(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while self._pid is None:
            if self._read_pid() is None:
                if time.monotonic() > deadline:
                    raise AssertionError("the program did not start")
                time.sleep(0.01)
        self._read_shell()
        return self._pid

    def program_gone(self, seconds):
        """Seconds until the program was gone, polling for `seconds` at most; None if it is still there."""
        self.program_pid()
        return wait_gone(self._pid, self._start, seconds)

    def ended(self):
        return os.path.exists(os.path.join(self.dir, "status"))

    def wait_exit(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while not self.ended():
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n" + "\n".join(self.text()))
            time.sleep(0.02)
        with open(os.path.join(self.dir, "status")) as f:
            return int(f.read().strip())

    def terminal_settings(self):
        with open(os.path.join(self.dir, "before")) as f:
            before = f.read().strip()
        with open(os.path.join(self.dir, "after")) as f:
            after = f.read().strip()
        return before, after


def close_all():
    """Ends every pane still open and every server still running."""
    for pane in list(_panes):
        try:
            pane.close()
        except Exception as e:  # a cleanup goes on with the rest
            print("closing %s: %s" % (pane.name, e), file=sys.stderr)
    for server in list(_servers):
        server.kill()


def watch(seconds):
    """Ends the script, and everything it started, after `seconds`, with a message:
    the test runner's own time limit kills without a cleanup."""
    def expire(sig, _frame):
        print("\n%s: %s; ending what the tests started" % (
            os.path.basename(sys.argv[0]),
            "out of time after %d s" % seconds if sig == signal.SIGALRM else "ended by signal %d" % sig),
            file=sys.stderr)
        close_all()
        os._exit(1)

    signal.signal(signal.SIGALRM, expire)
    signal.signal(signal.SIGTERM, expire)
    signal.signal(signal.SIGHUP, expire)
    signal.alarm(int(seconds))


def main(run_tests, seconds):
    """Runs run_tests() under the watchdog; every pane and server is ended after."""
    watch(seconds)
    try:
        return run_tests()
    finally:
        signal.alarm(0)
        close_all()


def unittest_main(program, what, start, seconds, tools=("tmux",)):
    """Runs the calling script's test cases under the watchdog: start() first
    (it makes the script's server), every pane and server ended after. Skipped
    (status 77) when one of `tools` or `program` (`what`, in the message) is missing."""
    if any(shutil.which(t) is None for t in tools) or not os.access(program, os.X_OK):
        print("%s or %s is missing: skipped" % (", ".join(tools), what))
        return 77

    def run_tests():
        start()
        prog = unittest.main(module="__main__", exit=False, verbosity=2)
        return 0 if prog.result.wasSuccessful() else 1

    return main(run_tests, seconds)
