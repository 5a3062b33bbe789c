#!/usr/bin/env python3
"""The whole-process measurements of morv, each against its budget.

    python3 bench/measure.py BUILD_DIR [--quick]

BUILD_DIR holds `morv` and `bench/morv_bench` (a Release build). The script
prints one table row per figure: the minimum, median and maximum over several
runs, the budget, and whether the median keeps it. It exits with status 1 when
a median is over its budget. --quick takes fewer runs (a smoke test of the
script itself, not a measurement).

Figures:
  throughput     100,000 typed lines through `morv --plain --clock 00:00:00.00`
                 on the default word files, output to /dev/null (input lines/s)
  start-up       exec until the first line of the introduction is on stdout
                 (plain console, virtual clock)
  RSS plain      peak resident memory of the throughput run (/usr/bin/time -v)
  RSS terminal   peak resident memory of a run on the terminal console in a
                 pseudo-terminal (TERM=xterm-256color, 80x25)
  pauses         real clock: exec until the name prompt, i.e. the introduction's
                 pauses and the 40 pauses of 20 ms of ClearTables, 4,910 ms
  terminal       bytes written to the pseudo-terminal (TERM from MORV_MEASURE_TERM,
                 xterm-256color by default) per character the game
                 puts on the screen (the printable characters of the same run's
                 plain output, scrolling included); typed a line at a time, and
                 a key at a time, each once the game waits for it
  AnalyseLine    one analysed line of 126 characters (the micro-benchmark)

Only public tools: Python's standard library and /usr/bin/time.
"""
import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

CLOCK = ["--clock", "00:00:00.00"]
INTRO_PAUSES_MS = 2220 + 210 + 220 + 120 + 220 + 220 + 300 + 200 + 400
CLEAR_TABLES_MS = 40 * 20


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lcg import Lcg  # noqa: E402  (beside this script)


WORDS = (
    "hello there the a of and you me what why how green purple banana toe nail spam cheese mallet "
    "kitty bandicoot portal acid duck fish llama palace needle clown spoon badger frog jeb ed ethel "
    "pete ralph stan morv bob benny huh ok"
).split()
COMMANDS = ["beat", "kick", "slap", "amputate", "eat", "molest", "levitate", "sing", "fart", "sleep",
            "smell", "hurl", "remove", "put", "report", "fish", "hunt", "bounce", "stuff", "list",
            "zap"]


def typed_lines(count, seed=0x62656E63):
    """What a user might type: words, a name first now and then, trailing punctuation, commands.
    No line ends in END, so the run goes on until the closing lines."""
    r = Lcg(seed)
    out = []
    for _ in range(count):
        line = " ".join(r.pick(WORDS) for _ in range(r.below(13)))
        p = r.below(100)
        if p < 10:
            line += "?"
        elif p < 15:
            line += "!"
        elif p < 18:
            line = '"' + line + '"'
        elif p < 22:
            line = "/" + r.pick(COMMANDS) + (" " + line if line else "")
        out.append(line[:126])
    return out


def game_input(count, enter="\n"):
    lines = ["bob"] + typed_lines(count) + ["the end"] * 200
    return (enter.join(lines) + enter).encode()


def fresh_dir(morv, base):
    """A directory with the default word files, new for every run (a run rewrites "memory")."""
    d = tempfile.mkdtemp(dir=base)
    subprocess.run([morv, "--init", "-C", d], check=True, stdout=subprocess.DEVNULL)
    return d


def stats(values):
    return min(values), statistics.median(values), max(values)


# ---------------------------------------------------------------- the figures


def throughput(morv, base, runs, lines):
    data_path = os.path.join(base, "throughput.in")
    with open(data_path, "wb") as f:
        f.write(game_input(lines))
    rates, rss = [], []
    for _ in range(runs):
        d = fresh_dir(morv, base)
        with open(data_path, "rb") as inp:
            t0 = time.perf_counter()
            p = subprocess.run([morv, "-C", d, "--plain"] + CLOCK, stdin=inp,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            t1 = time.perf_counter()
        if p.returncode != 0:
            raise SystemExit(f"throughput run ended with status {p.returncode}: {p.stderr!r}")
        rates.append(lines / (t1 - t0))
        # The same run again under /usr/bin/time for its peak memory (time's own fork and
        # wait would blur the timing above).
        d = fresh_dir(morv, base)
        with open(data_path, "rb") as inp:
            rss.append(peak_rss_kib([morv, "-C", d, "--plain"] + CLOCK, stdin=inp))
    return rates, rss


def peak_rss_kib(cmd, stdin=None, **kw):
    report = tempfile.NamedTemporaryFile(prefix="time-", delete=False)
    report.close()
    try:
        p = subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + cmd, stdin=stdin,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
        text = open(report.name).read()
    finally:
        os.unlink(report.name)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    if not m:
        raise SystemExit(f"/usr/bin/time gave no peak memory (status {p.returncode})")
    return int(m.group(1))


def until_output(p, marker, deadline_s):
    """Reads the child's stdout until `marker` has arrived; returns that moment."""
    seen = b""
    fd = p.stdout.fileno()
    end = time.perf_counter() + deadline_s
    while marker not in seen:
        left = end - time.perf_counter()
        if left <= 0:
            raise SystemExit(f"no {marker!r} within {deadline_s} s; got {seen[-200:]!r}")
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, 65536)
            if not chunk:
                raise SystemExit(f"the game ended before {marker!r}: {seen[-200:]!r}")
            seen += chunk
    return time.perf_counter()


def time_until(cmd, marker, deadline_s, runs):
    """Milliseconds from the spawn of cmd (plain console, input a pipe) until marker is on
    its stdout, once per run."""
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        t1 = until_output(p, marker, deadline_s)
        times.append((t1 - t0) * 1000)
        p.stdin.close()
        p.wait()
    return times


def start_up(cmd, runs):
    """Milliseconds from the spawn (a vfork and an exec: nothing of this process is copied)
    until the introduction's first line has arrived."""
    return time_until(cmd, b"insanity...\n", 10, runs)


def pauses(morv, base, runs):
    """Real clock, plain console: milliseconds from the spawn until the name prompt."""
    d = fresh_dir(morv, base)
    return time_until([morv, "-C", d, "--plain"], b"call you Bob?\n> ", 30, runs)


def pauses_terminal(morv, base, runs):
    """The same on the terminal console: until the name question is drawn with its prompt."""
    d = fresh_dir(morv, base)
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        p, master = spawn_in_pty([morv, "-C", d])
        seen = b""
        try:
            while b"Bob?" not in seen:
                r, _, _ = select.select([master], [], [], 30)
                if not r:
                    raise SystemExit(f"no name question on the terminal: {seen[-200:]!r}")
                seen += os.read(master, 65536)
            times.append((time.perf_counter() - t0) * 1000)
            p.send_signal(signal.SIGTERM)
            try:
                while os.read(master, 65536):
                    pass
            except OSError:  # EIO: the program has closed the terminal
                pass
        finally:
            os.close(master)
            p.wait()
    return times


# System calls in which a game that waits for a key sits: read, poll, select, pselect6, ppoll.
WAITING_CALLS = {0, 7, 23, 270, 271}


def waiting_for_keys(pid):
    """True when the process sleeps in a call that waits for input."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()[0]
    except OSError:
        return False
    return state == "S" and call.lstrip("-").isdigit() and int(call) in WAITING_CALLS


def game_pid(pid):
    """The game itself: the process, or the one child of /usr/bin/time."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            kids = f.read().split()
    except OSError:
        return pid
    return int(kids[0]) if kids else pid


def spawn_in_pty(cmd, cols=80, rows=25):
    """Starts cmd on a new pseudo-terminal of cols x rows; returns it and the master side."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = dict(os.environ, TERM=os.environ.get("MORV_MEASURE_TERM", "xterm-256color"), LC_ALL="C.UTF-8")
    env.pop("NO_COLOR", None)
    env.pop("ESCDELAY", None)
    p = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave, env=env,
                         start_new_session=True,
                         preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    return p, master


def in_pty(cmd, steps, cols=80, rows=25, timeout_s=600):
    """Runs cmd on a new pseudo-terminal of cols x rows. Each of `steps` (bytes) is typed
    once the game has drawn everything and waits for a key, as a person would type after
    looking at the screen. Returns (exit status, every byte written to the terminal)."""
    p, master = spawn_in_pty(cmd, cols, rows)
    out = bytearray()
    pending = list(reversed(steps))
    end = time.monotonic() + timeout_s
    quiet = 0  # looks in a row that found the game waiting and nothing to read
    try:
        while True:
            if time.monotonic() > end:
                os.killpg(p.pid, signal.SIGKILL)
                raise SystemExit("the terminal run took too long")
            r, _, _ = select.select([master], [], [], 0.0005)
            if r:
                quiet = 0
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # EIO: the program has closed the terminal
                    chunk = b""
                if not chunk:
                    break
                out += chunk
                continue
            if not pending or not out or not waiting_for_keys(game_pid(p.pid)):
                quiet = 0
                continue
            quiet += 1
            if quiet >= 2:
                os.write(master, pending.pop())
                quiet = 0
    finally:
        os.close(master)
    return p.wait(), bytes(out)


def typing_steps(lines, per_key):
    """The game's input as the steps of in_pty: whole lines, or key by key."""
    data = game_input(lines, enter="\r")
    if per_key:
        return [data[i:i + 1] for i in range(len(data))]
    return [x + b"\r" for x in data.split(b"\r")[:-1]]


def shown_characters(plain_output):
    """The printable characters of the plain console's output: what reaches the screen."""
    text = plain_output.decode("utf-8", "replace")
    return sum(1 for ch in text if ch >= " " and ch != "\x7f")


def terminal(morv, base, runs, lines, per_key):
    ratios, rss = [], []
    for _ in range(runs):
        d = fresh_dir(morv, base)
        status, written = in_pty([morv, "-C", d] + CLOCK, typing_steps(lines, per_key))
        if status != 0:
            raise SystemExit(f"the terminal run ended with status {status}: {written[-300:]!r}")
        d = fresh_dir(morv, base)
        plain = subprocess.run([morv, "-C", d, "--plain"] + CLOCK, input=game_input(lines),
                               stdout=subprocess.PIPE, check=True).stdout
        shown = shown_characters(plain)
        ratios.append((len(written) / shown, len(written), shown))
        if per_key:
            continue
        d = fresh_dir(morv, base)
        report = os.path.join(base, "time-terminal.txt")
        status, _ = in_pty(["/usr/bin/time", "-v", "-o", report, morv, "-C", d] + CLOCK,
                           typing_steps(lines, per_key))
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(report).read())
        rss.append(int(m.group(1)))
    return ratios, rss


def analyse_line(bench, runs):
    p = subprocess.run([bench, "--benchmark_filter=^BM_AnalyseLine$",
                        f"--benchmark_repetitions={runs}", "--benchmark_format=json"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    doc = json.loads(p.stdout)
    scale = {"ns": 1.0, "us": 1000.0, "ms": 1e6}
    return [b["real_time"] * scale[b["time_unit"]] / 1000.0 for b in doc["benchmarks"]
            if b.get("run_type") == "iteration"]


# ---------------------------------------------------------------- the table


def machine():
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    u = os.uname()
    return f"{cpu}, {os.cpu_count()} CPUs, {u.sysname} {u.release}, Python {sys.version.split()[0]}\n"


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    quick = "--quick" in argv
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    morv = os.path.join(build, "morv")
    bench = os.path.join(build, "bench", "morv_bench")
    for path in (morv, "/usr/bin/time"):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} is missing")
    base = tempfile.mkdtemp(prefix="morv-measure-")
    rows = []  # name, unit, values, budget, "min" (at least) or "max" (at most), digits

    try:
        lines = 10000 if quick else 100000
        rates, rss_plain = throughput(morv, base, 2 if quick else 5, lines)
        rows.append(("scripted throughput", "lines/s", rates, 50000, "min", 0))
        d = fresh_dir(morv, base)
        su_runs = 10 if quick else 200
        rows.append(("start-up to first line", "ms",
                     start_up([morv, "-C", d, "--plain"] + CLOCK, su_runs), 3.0, "max", 2))
        # The same measurement of a program that prints that line at once: what the spawn, the
        # exec and the pipe cost by themselves (included in the figure above).
        spawn = start_up(["/bin/echo", "...the portal of insanity..."], su_runs)
        rows.append(("peak RSS, plain", "KiB", rss_plain, 4096, "max", 0))
        term_lines = 100 if quick else 1000
        ratios, rss_term = terminal(morv, base, 1 if quick else 3, term_lines, per_key=False)
        key_lines = 30 if quick else 100
        key_ratios, _ = terminal(morv, base, 1 if quick else 3, key_lines, per_key=True)
        rows.append(("peak RSS, terminal", "KiB", rss_term, 8192, "max", 0))
        wanted = INTRO_PAUSES_MS + CLEAR_TABLES_MS
        rows.append((f"pauses to name prompt ({wanted} ms)", "ms",
                     pauses(morv, base, 1 if quick else 5), wanted * 1.01, "max", 1))
        rows.append(("  the same, terminal console", "ms",
                     pauses_terminal(morv, base, 1 if quick else 5), wanted * 1.01, "max", 1))
        rows.append(("terminal B/char, typed by lines", "B/char", [r[0] for r in ratios], 3.0, "max", 3))
        rows.append(("terminal B/char, typed by keys", "B/char", [r[0] for r in key_ratios], 3.0,
                     "max", 3))
        if os.access(bench, os.X_OK):
            rows.append(("AnalyseLine, 126 characters", "us", analyse_line(bench, 2 if quick else 10),
                         2.0, "max", 3))
        else:
            print(f"({bench} is missing: no AnalyseLine figure)", file=sys.stderr)
    finally:
        shutil.rmtree(base, ignore_errors=True)

    over = 0
    print(machine())
    print(f"| {'figure':34} | {'unit':7} | {'runs':>4} | {'min':>10} | {'median':>10} | {'max':>10} "
          f"| {'budget':>12} | ok  |")
    print(f"|{'-' * 36}|{'-' * 9}|{'-' * 6}|{'-' * 12}|{'-' * 12}|{'-' * 12}|{'-' * 14}|-----|")
    for name, unit, values, budget, kind, digits in rows:
        lo, med, hi = stats(values)
        ok = med >= budget if kind == "min" else med <= budget
        over += not ok
        b = ("≥ " if kind == "min" else "≤ ") + f"{budget:,.{digits}f}"
        print(f"| {name:34} | {unit:7} | {len(values):>4} | {lo:>10,.{digits}f} | {med:>10,.{digits}f} "
              f"| {hi:>10,.{digits}f} | {b:>12} | {'yes' if ok else 'NO':3} |")
    print(f"\nstart-up: /bin/echo measured the same way takes {statistics.median(spawn):.2f} ms (median)")
    for what, rs, n in (("by lines", ratios, term_lines), ("by keys", key_ratios, key_lines)):
        print(f"terminal, typed {what}: {rs[0][1]:,} bytes written for {rs[0][2]:,} characters shown"
              f" ({n} typed lines)")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
