"""Running the morv binary from the reliability tests: word files in a
directory of their own, a scripted run on the plain console with the virtual
clock, and what the run left (status, output, peak memory, time)."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
# Re-exported for the scripts that import this module.
from game_texts import COMMAND_WORDS, INTRO_FIRST, ROWS, WORD_FILES, crlf, glyph  # noqa: E402, F401

MORV = os.environ.get("MORV_BIN", "")
PEAK_RSS = os.environ.get("MORV_PEAK_RSS", "")
CLOCK = "12:00:00.00"
# The most a run may write to any file (its output included): a run that loops
# is stopped by the system within seconds instead of filling the disk.
OUTPUT_CAP = 64 << 20


def shown(data):
    """How the plain console shows bytes of a word file: 7, 8, 10, 13 as they are."""
    return "".join(chr(b) if b in (7, 8, 10, 13) else glyph(b) for b in data)


class WordDir:
    """A fresh directory holding the default word files."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="morv-rel-")
        subprocess.run([MORV, "--init", "-C", self.path], check=True, capture_output=True, timeout=60)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        p = self.file(name)
        if os.path.isdir(p):
            os.rmdir(p)
        elif os.path.lexists(p):
            os.unlink(p)
        with open(p, "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def names(self):
        return set(os.listdir(self.path))

    def close(self):
        for root, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        os.chmod(self.path, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)


class Result:
    def __init__(self, status, out, err, maxrss_kb, seconds, rchar=None, stdin_read=None, cpu_seconds=None):
        self.status = status
        self.out = out
        self.err = err
        self.maxrss_kb = maxrss_kb  # peak resident memory, kB
        self.seconds = seconds
        self.rchar = rchar  # bytes the process read, from every file and standard input
        self.stdin_read = stdin_read  # of which from standard input
        # Processor time (user + system), which a loaded machine does not stretch as it does `seconds`.
        self.cpu_seconds = cpu_seconds

    def text(self):
        return self.out.decode("utf-8", errors="replace")

    def last_line(self):
        lines = self.out.split(b"\n")
        return lines[-2].decode("utf-8", errors="replace") if len(lines) >= 2 else ""


def cap_output():
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_CAP, OUTPUT_CAP))


def play(cwd, stdin_bytes, timeout=120, extra_args=(), argv=None, env=None):
    """One run with stdin, stdout and stderr in files; returns a Result. A run
    that outlives `timeout` is killed and reported as a hang (status None); one
    that writes more than OUTPUT_CAP fails the test.
    The peak memory and the bytes read are measured by the small helper
    MORV_PEAK_RSS when there is one (a child of this Python process would
    count Python's own memory); without it they are None."""
    work = tempfile.mkdtemp(prefix="morv-io-")
    try:
        paths = {k: os.path.join(work, k) for k in ("in", "out", "err", "rss")}
        with open(paths["in"], "wb") as f:
            f.write(stdin_bytes)
        cmd = argv or [MORV, "-C", cwd, "--plain", "--clock", CLOCK, *extra_args]
        if PEAK_RSS:
            cmd = [PEAK_RSS, paths["rss"], *cmd]
        with open(paths["in"], "rb") as i, open(paths["out"], "wb") as o, open(paths["err"], "wb") as e:
            start = time.monotonic()
            p = subprocess.Popen(cmd, stdin=i, stdout=o, stderr=e, env=env, start_new_session=True,
                                 preexec_fn=cap_output)
            hung = threading.Event()

            def kill():
                hung.set()
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

            timer = threading.Timer(timeout, kill)
            timer.start()
            try:
                p.wait()
            finally:
                timer.cancel()
            seconds = time.monotonic() - start
            # The run shared this open file: where it stands is what was read.
            stdin_read = os.lseek(i.fileno(), 0, os.SEEK_CUR)
        with open(paths["out"], "rb") as f:
            out = f.read()
        with open(paths["err"], "rb") as f:
            err = f.read()
        # Stopped by the limit (the game itself ignores SIGXFSZ and reports the failed write).
        if p.returncode in (-signal.SIGXFSZ, 128 + signal.SIGXFSZ) or len(out) > OUTPUT_CAP - (1 << 16):
            raise AssertionError("the run wrote more than %d MB and was stopped: it seems to loop. It ended:\n%s"
                                 % (OUTPUT_CAP >> 20, out[-400:].decode("utf-8", errors="replace")))
        maxrss = rchar = cpu = None
        if PEAK_RSS and os.path.exists(paths["rss"]):
            with open(paths["rss"]) as f:
                fields = f.read().split()
            maxrss, rchar, cpu = int(fields[0]), int(fields[2]), int(fields[3]) / 1e6
        return Result(None if hung.is_set() else p.returncode, out, err, maxrss, seconds, rchar, stdin_read, cpu)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def is_whole_memory(data):
    """40 rows, each ended by CR LF, none longer than 255 bytes, no CR or byte 26 inside."""
    if not data.endswith(b"\r\n"):
        return False
    rows = data[:-2].split(b"\r\n")
    return len(rows) == 40 and all(len(r) <= 255 and b"\r" not in r and b"\x1a" not in r for r in rows)


def end_lines(n=200):
    return b"END\n" * n


def usable():
    return bool(MORV) and os.access(MORV, os.X_OK)


def is_root():
    return os.geteuid() == 0


def skip_for_node(module):
    """Marks the cases that the Node form cannot run (node_skips.txt: the case's
    Class.test name, then the reason) as skipped, with their reason."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_skips.txt")) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, reason = line.split(None, 1)
            cls_name, test_name = name.split(".")
            cls = getattr(module, cls_name, None)
            if cls is not None and hasattr(cls, test_name):
                setattr(cls, test_name, unittest.skip(reason.strip())(getattr(cls, test_name)))


def unittest_main():
    """Runs the calling script's test cases; skipped (status 77) without a binary."""
    if not usable():
        print("MORV_BIN is not an executable: skipped")
        return 77
    if os.environ.get("MORV_FORM") == "node":
        skip_for_node(sys.modules["__main__"])
    prog = unittest.main(module="__main__", exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1
