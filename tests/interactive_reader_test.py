#!/usr/bin/env python3
"""The plain console holds its output between the moments someone could be
waiting for it: a reader at the other end of a pipe or a terminal must still
have every byte written before the game waits for the next line. The game is
fed one line at a time, each once it waits; whenever it waits, what has
arrived must be exactly what a run of the lines so far, then the end of the
input, writes in all (held output goes out at the end too). The lines come
through a pipe, or are typed on a pseudo-terminal of their own; the output goes
to a pseudo-terminal, and to a pipe."""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

MORV = os.environ.get("MORV_BIN") or (sys.argv[1] if len(sys.argv) > 1 else "")
CLOCK = ["--clock", "12:00:00.00"]
LINES = [b"bob", b"hello there", b"/kick ed", b"why are you here?", b"ED! SING", b"END"]
# System calls in which a process waits for input, each with the argument that
# says it waits for as long as it takes (read: of standard input; poll: a
# timeout of -1; select, pselect6, ppoll: no timeout). A read of a word file
# or a timed wait that sleeps a moment is not the game waiting for a line.
WAITING_CALLS = {0: (1, 0), 7: (3, 2**64 - 1), 23: (5, 0), 270: (5, 0), 271: (3, 0)}


def waiting(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()
    except OSError:
        return False
    if state != "S" or not call or not call[0].isdigit() or int(call[0]) not in WAITING_CALLS:
        return False
    arg, value = WAITING_CALLS[int(call[0])]
    return len(call) > arg and int(call[arg], 16) in (value, value & 0xFFFFFFFF)


def unread(fd):
    """Bytes of standard input that the game has not taken yet."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def fresh_dir(base):
    d = tempfile.mkdtemp(dir=base)
    subprocess.run([MORV, "--init", "-C", d], check=True, capture_output=True)
    return d


def reference(base, lines):
    """Everything a run writes on standard output given these lines, then the end of the input."""
    data = b"".join(line + b"\n" for line in lines)
    p = subprocess.run([MORV, "-C", fresh_dir(base), "--plain"] + CLOCK, input=data,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.stdout


def drain(fd, into):
    while True:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return
        except OSError:  # EIO: the other side of the terminal is closed
            return
        if not chunk:
            return
        into += chunk


def type_line(fd, line, is_terminal):
    os.write(fd, line + b"\n")
    if not is_terminal:
        return  # a pipe holds the line at once
    # A line typed on a terminal reaches the game's side a moment later; the
    # terminal's echo on the typing side says it is there.
    echo = b""
    while b"\n" not in echo:
        echo += os.read(fd, 4096)


def play(base, input_is_terminal, output_is_terminal):
    if input_is_terminal:
        # Typed as a person types: the terminal's line discipline as it comes
        # (whole lines, and its echo on the typing side).
        in_write, in_read = pty.openpty()
    else:
        in_read, in_write = os.pipe()
    if output_is_terminal:
        master, slave = pty.openpty()
        tty.setraw(slave)  # no line-end translation on the way out
        out_read, out_write = master, slave
    else:
        out_read, out_write = os.pipe()
    p = subprocess.Popen([MORV, "-C", fresh_dir(base), "--plain"] + CLOCK, stdin=in_read,
                         stdout=out_write, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(out_write)  # in_read stays open here: it tells what the game has not read yet
    fcntl.fcntl(out_read, fcntl.F_SETFL, fcntl.fcntl(out_read, fcntl.F_GETFL) | os.O_NONBLOCK)
    got = bytearray()
    failures = []
    try:
        for k, line in enumerate(LINES):
            # The line before is on the game's side: once none of it is left
            # unread and the game waits again, it has taken the line.
            while unread(in_read) or not waiting(p.pid):
                if p.poll() is not None:
                    raise AssertionError(f"the game ended before line {k + 1}")
                drain(out_read, got)
                time.sleep(0.002)
            drain(out_read, got)
            want = reference(base, LINES[:k])
            if bytes(got) != want:
                failures.append(f"waiting for line {k + 1}: {len(got)} bytes arrived, "
                                f"{len(want)} written before it; last arrived {bytes(got[-60:])!r}")
            type_line(in_write, line, input_is_terminal)
        p.wait()
        drain(out_read, got)
        if bytes(got) != reference(base, LINES):
            failures.append("the whole run's output differs from the same run from a file")
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        os.close(in_write)
        os.close(in_read)
        os.close(out_read)
    return failures


def main():
    if not MORV:
        print("usage: interactive_reader_test.py MORV (or MORV_BIN)", file=sys.stderr)
        return 2
    failed = 0
    with tempfile.TemporaryDirectory(prefix="morv-reader-") as base:
        # (case, input from a terminal?, output to a terminal?)
        cases = (("lines through a pipe, output to a pseudo-terminal", False, True),
                 ("lines through a pipe, output to a pipe", False, False),
                 ("lines typed on a pseudo-terminal, output to a pipe", True, False),
                 ("lines typed on a pseudo-terminal, output to another", True, True))
        for name, input_is_terminal, output_is_terminal in cases:
            failures = play(base, input_is_terminal, output_is_terminal)
            for f in failures:
                print(f"FAIL {name}: {f}")
            if not failures:
                print(f"ok   {name}")
            failed += bool(failures)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
