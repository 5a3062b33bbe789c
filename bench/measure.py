#!/usr/bin/env python3
"""The whole-process measurements of morv, each side by side with a yardstick.

    python3 bench/measure.py BUILD_DIR [--quick] [--instructions] [--throughput] [--pairs N]

BUILD_DIR is a Release build: it holds `morv`, the yardsticks in `bench/`
(morv_floor_plan, morv_floor, morv_first_line, morv_first_screen) and, when
Google Benchmark was found, `bench/morv_bench`. The script prints one table row
per figure: the minimum, median and maximum over the pairs, the pair count,
the budget, and whether the median keeps it, then the machine's load before
and after. A ratio is taken in alternated pairs, the game and its yardstick one
right after the other (which goes first alternates), in one run of this
script, so that both see the same machine; never a best-of-N. It exits with
status 1 when a median is over its budget. --quick takes fewer runs (a smoke
test of the script itself, not a measurement); --instructions adds the
instructions per typed line (valgrind's callgrind: a run of 10,000 typed lines
less a run of none, so start-up does not count). --throughput takes the
throughput run alone (its rows and the plain peak memory it measures on the
way), for a second run of it; --pairs N takes N pairs of it instead of 15.

The game's word-file directories are made more than two seconds before they
are played in: a file changed within two seconds of a read is read again (a
coarse file clock could hide a change), and a player's files are older.

Figures:
  throughput     100,000 typed lines through `morv --plain --clock 00:00:00.00`
                 on the default word files, output to /dev/null; the ratio of its
                 time to the fixed I/O floor's and to the needed floor's (floor.c,
                 replayed from a plan of the same run: the fixed one opens, reads
                 and closes "actions" at every main cycle and writes before every
                 line, as the game once did; the needed one stats "actions" and
                 writes in large pieces), one game run and both floors per round
  start-up       spawn until the first line of the introduction is on stdout
                 (plain console, virtual clock), as a ratio to a minimal C
                 program that reads the word files and prints that line
                 (first_line.c); 60 pairs, each sample the median of 10 start-ups,
                 both samples of a pair on one processor
  RSS plain      peak resident memory of the throughput run (/usr/bin/time -v),
                 as a ratio to the same minimal C program's
  RSS terminal   peak resident memory of a run on the terminal console in a
                 pseudo-terminal (TERM=xterm-256color, 80x25), as a ratio to a
                 minimal ncurses program there (first_screen.c)
  pauses         real clock: spawn until the name prompt, i.e. the introduction's
                 pauses and the 40 pauses of 20 ms of ClearTables, 4,910 ms; and
                 the worst overshoot of a single pause of the introduction (the
                 gap between the bursts of output around it, less its length)
  terminal       bytes written to the pseudo-terminal per character the game
                 puts on the screen (the printable characters of the same run's
                 plain output, scrolling included); typed a line at a time, and
                 a key at a time, each once the game waits for it; on
                 xterm-256color, and on tmux-256color (no back colour erase)

Only public tools: Python's standard library and /usr/bin/time (valgrind for
--instructions).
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


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lcg import Lcg  # noqa: E402  (beside this script)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from game_texts import CLEAR_TABLES_MS, INTRO_PAUSES  # noqa: E402

INTRO_PAUSES_MS = sum(INTRO_PAUSES)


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


# A word file changed within this long of a read is read again by the game.
RACY_S = 2.0


def aged_dirs(morv, base, n):
    """n fresh directories, returned once their files are older than the game's racy window."""
    dirs = [fresh_dir(morv, base) for _ in range(n)]
    time.sleep(RACY_S + 0.2)
    return dirs


def stats(values):
    return min(values), statistics.median(values), max(values)


# ---------------------------------------------------------------- the figures


def timed(cmd, stdin_path, cwd=None):
    """Seconds from the spawn of cmd until it has ended, input from a file, output thrown away."""
    with open(stdin_path, "rb") as inp:
        t0 = time.perf_counter()
        p = subprocess.run(cmd, stdin=inp, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
        t1 = time.perf_counter()
    if p.returncode != 0:
        raise SystemExit(f"{os.path.basename(cmd[0])} ended with status {p.returncode}: {p.stderr!r}")
    return t1 - t0


def throughput(tools, base, rounds, lines):
    """Rounds of the scripted run and its two I/O floors (the order alternates). Returns the
    ratios game/fixed floor and game/needed floor, the three rates in input lines/s, and the
    peak memory of the game and of the minimal C program, in pairs."""
    morv = tools["morv"]
    data_path = os.path.join(base, "throughput.in")
    with open(data_path, "wb") as f:
        f.write(game_input(lines))
    dirs = iter(aged_dirs(morv, base, 2 + 5 * rounds))
    # The floors' plan: the same run played in-process, its output kept.
    out_path, events_path = os.path.join(base, "plan.out"), os.path.join(base, "plan.events")
    with open(data_path, "rb") as inp:
        p = subprocess.run([tools["plan"], out_path, events_path], cwd=next(dirs), stdin=inp,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise SystemExit(f"the floor's plan ended with status {p.returncode}: {p.stderr!r}")
    with open(data_path, "rb") as inp:
        game_out = subprocess.run([morv, "-C", next(dirs), "--plain"] + CLOCK, stdin=inp,
                                  stdout=subprocess.PIPE, check=True).stdout
    with open(out_path, "rb") as f:
        if f.read() != game_out:
            raise SystemExit("the floor's plan does not write what the game writes")
    fixed, needed, rates = [], [], {"game": [], "fixed": [], "needed": []}
    rss_ratios, rss_game, rss_yard = [], [], []
    for i in range(rounds):
        times = {}
        order = ("game", "fixed", "needed") if i % 2 == 0 else ("needed", "fixed", "game")
        for which in order:
            d = next(dirs)
            if which == "game":
                times[which] = timed([morv, "-C", d, "--plain"] + CLOCK, data_path)
            else:
                times[which] = timed([tools["floor"], which, out_path, events_path], data_path, cwd=d)
        fixed.append(times["game"] / times["fixed"])
        needed.append(times["game"] / times["needed"])
        for k, t in times.items():
            rates[k].append(lines / t)
        # The same run again under /usr/bin/time for its peak memory (time's own fork and
        # wait would blur the timing above), beside the minimal C program's.
        pair = [("game", next(dirs)), ("yard", next(dirs))]
        peaks = {}
        for which, d in (pair if i % 2 == 0 else pair[::-1]):
            if which == "game":
                with open(data_path, "rb") as inp:
                    peaks[which] = peak_rss_kib([morv, "-C", d, "--plain"] + CLOCK, stdin=inp)
            else:
                peaks[which] = peak_rss_kib([tools["first_line"]], cwd=d)
        rss_ratios.append(peaks["game"] / peaks["yard"])
        rss_game.append(peaks["game"])
        rss_yard.append(peaks["yard"])
    return fixed, needed, rates, (rss_ratios, rss_game, rss_yard)


def instructions_per_line(morv, base, lines):
    """Instructions per typed line (callgrind): a run of `lines` typed lines less a run of
    none, so that start-up and the end do not count."""
    if shutil.which("valgrind") is None:
        raise SystemExit("--instructions needs valgrind")
    dirs = aged_dirs(morv, base, 2)
    counts = []
    for n, d in ((0, dirs[0]), (lines, dirs[1])):
        data_path = os.path.join(base, f"instructions-{n}.in")
        with open(data_path, "wb") as f:
            f.write(game_input(n))
        with open(data_path, "rb") as inp:
            p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", morv, "-C",
                                d, "--plain"] + CLOCK, stdin=inp,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        m = re.search(rb"Collected : (\d+)", p.stderr)
        if p.returncode != 0 or not m:
            raise SystemExit(f"callgrind gave no count (status {p.returncode})")
        counts.append(int(m.group(1)))
    return (counts[1] - counts[0]) / lines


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


def bursts_until(p, fd, marker, deadline_s, t0):
    """Reads fd until `marker` has arrived. Returns the moments (seconds after t0) at which
    the bursts of output began: a burst is output with no gap of 30 ms or more in it."""
    seen = b""
    starts, last = [], None
    end = time.perf_counter() + deadline_s
    while marker not in seen:
        left = end - time.perf_counter()
        if left <= 0:
            raise SystemExit(f"no {marker!r} within {deadline_s} s; got {seen[-200:]!r}")
        r, _, _ = select.select([fd], [], [], left)
        if r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # EIO: the program has closed the terminal
                chunk = b""
            if not chunk:
                raise SystemExit(f"{os.path.basename(p.args[0])} ended before {marker!r}: {seen[-200:]!r}")
            now = time.perf_counter() - t0
            if last is None or now - last >= 0.030:
                starts.append(now)
            last = now
            seen += chunk
    return starts


def first_output_ms(cmd, cwd=None):
    """Milliseconds from the spawn (a vfork and an exec: nothing of this process is copied)
    until the introduction's first line has arrived on the plain console's pipe."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         cwd=cwd)
    bursts_until(p, p.stdout.fileno(), b"insanity...\n", 10, t0)
    t1 = time.perf_counter()
    p.stdin.close()
    p.wait()
    return (t1 - t0) * 1000


def current_cpu():
    """The processor this process runs on now (the 39th field of its stat)."""
    with open("/proc/self/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[36])


def start_up(tools, base, pairs, per_sample):
    """The game and the minimal C program in pairs (which goes first alternates), both on
    the same word files. A sample is the median of `per_sample` start-ups one after the other
    (one start-up is a millisecond or so, of the order of a scheduler's slice, and one that
    was held up by another program would move a mean far more than the game); both samples
    of a pair run on one processor, the one this script was on as the pair began (the
    children inherit it), so that a move to another processor or its load is not the
    difference between them."""
    d = aged_dirs(tools["morv"], base, 1)[0]
    game = ([tools["morv"], "-C", d, "--plain"] + CLOCK, None)
    yard = ([tools["first_line"]], d)
    allowed = os.sched_getaffinity(0)
    ratios, game_ms, yard_ms = [], [], []
    try:
        for i in range(pairs):
            os.sched_setaffinity(0, {current_cpu()})
            ms = {}
            for which, (cmd, cwd) in ((("game", game), ("yard", yard)) if i % 2 == 0
                                      else (("yard", yard), ("game", game))):
                ms[which] = statistics.median(first_output_ms(cmd, cwd=cwd) for _ in range(per_sample))
            os.sched_setaffinity(0, allowed)
            ratios.append(ms["game"] / ms["yard"])
            game_ms.append(ms["game"])
            yard_ms.append(ms["yard"])
    finally:
        os.sched_setaffinity(0, allowed)
    return ratios, game_ms, yard_ms


def overshoot(starts):
    """The worst overshoot of one introduction pause, in ms, and that pause's length. Of the
    last bursts of output, k and k+1 lie one pause apart (the terminal console has drawn its
    empty screen before them)."""
    if len(starts) < len(INTRO_PAUSES) + 1:
        raise SystemExit(f"expected {len(INTRO_PAUSES) + 1} bursts of output, saw {len(starts)}")
    starts = starts[-(len(INTRO_PAUSES) + 1):]
    return max(((b - a) * 1000 - ms, ms) for a, b, ms in zip(starts, starts[1:], INTRO_PAUSES))


def pauses(morv, base, runs):
    """Real clock, plain console: milliseconds from the spawn until the name prompt, and the
    worst single pause's overshoot of each run."""
    d = fresh_dir(morv, base)
    totals, worst = [], []
    for _ in range(runs):
        t0 = time.perf_counter()
        p = subprocess.Popen([morv, "-C", d, "--plain"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        starts = bursts_until(p, p.stdout.fileno(), b"call you Bob?\n> ", 30, t0)
        totals.append((time.perf_counter() - t0) * 1000)
        worst.append(overshoot(starts))
        p.stdin.close()
        p.wait()
    return totals, worst


def pauses_terminal(morv, base, runs):
    """The same on the terminal console: until the name question is drawn with its prompt."""
    d = fresh_dir(morv, base)
    totals, worst = [], []
    for _ in range(runs):
        t0 = time.perf_counter()
        p, master = spawn_in_pty([morv, "-C", d])
        try:
            starts = bursts_until(p, master, b"Bob?", 30, t0)
            totals.append((time.perf_counter() - t0) * 1000)
            worst.append(overshoot(starts))
            p.send_signal(signal.SIGTERM)
            try:
                while os.read(master, 65536):
                    pass
            except OSError:  # EIO: the program has closed the terminal
                pass
        finally:
            os.close(master)
            p.wait()
    return totals, worst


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


def spawn_in_pty(cmd, cols=80, rows=25, term="xterm-256color"):
    """Starts cmd on a new pseudo-terminal of cols x rows; returns it and the master side."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = dict(os.environ, TERM=term, LC_ALL="C.UTF-8")
    env.pop("NO_COLOR", None)
    env.pop("ESCDELAY", None)
    p = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave, env=env,
                         start_new_session=True,
                         preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    return p, master


def in_pty(cmd, steps, cols=80, rows=25, timeout_s=600, term="xterm-256color"):
    """Runs cmd on a new pseudo-terminal of cols x rows. Each of `steps` (bytes) is typed
    once the game has drawn everything and waits for a key, as a person would type after
    looking at the screen. Returns (exit status, every byte written to the terminal)."""
    p, master = spawn_in_pty(cmd, cols, rows, term)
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


def terminal(morv, base, runs, lines, per_key, term):
    """Bytes written to the terminal per character shown: (ratio, bytes, characters) per run."""
    ratios = []
    d = fresh_dir(morv, base)
    plain = subprocess.run([morv, "-C", d, "--plain"] + CLOCK, input=game_input(lines),
                           stdout=subprocess.PIPE, check=True).stdout
    shown = shown_characters(plain)
    for _ in range(runs):
        d = fresh_dir(morv, base)
        status, written = in_pty([morv, "-C", d] + CLOCK, typing_steps(lines, per_key), term=term)
        if status != 0:
            raise SystemExit(f"the terminal run ended with status {status}: {written[-300:]!r}")
        ratios.append((len(written) / shown, len(written), shown))
    return ratios


def rss_terminal(tools, base, runs, lines):
    """Peak memory of a terminal run and of the minimal ncurses program, in pairs: the ratios,
    and the game's and the yardstick's figures (KiB)."""
    report = os.path.join(base, "time-terminal.txt")

    def peak(cmd, steps):
        status, written = in_pty(["/usr/bin/time", "-v", "-o", report] + cmd, steps)
        if status != 0:
            raise SystemExit(f"{os.path.basename(cmd[0])} ended with status {status}: {written[-300:]!r}")
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(report).read())
        return int(m.group(1))

    ratios, game, yard = [], [], []
    for i in range(runs):
        if i % 2 == 0:
            g = peak([tools["morv"], "-C", fresh_dir(tools["morv"], base)] + CLOCK, typing_steps(lines, False))
            y = peak([tools["first_screen"]], [])
        else:
            y = peak([tools["first_screen"]], [])
            g = peak([tools["morv"], "-C", fresh_dir(tools["morv"], base)] + CLOCK, typing_steps(lines, False))
        ratios.append(g / y)
        game.append(g)
        yard.append(y)
    return ratios, game, yard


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


def load_now():
    return ", ".join(f"{x:.2f}" for x in os.getloadavg())


def main(argv):
    argv = list(argv)
    pairs_wanted = None
    if "--pairs" in argv:
        at = argv.index("--pairs")
        if at + 1 >= len(argv) or not argv[at + 1].isdigit() or int(argv[at + 1]) < 1:
            print("--pairs needs a number of pairs, 1 or more", file=sys.stderr)
            return 2
        pairs_wanted = int(argv[at + 1])
        del argv[at:at + 2]
    args = [a for a in argv[1:] if not a.startswith("--")]
    quick = "--quick" in argv
    only_throughput = "--throughput" in argv
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    tools = {"morv": os.path.join(build, "morv")}
    for key, name in (("plan", "floor_plan"), ("floor", "floor"), ("first_line", "first_line"),
                      ("first_screen", "first_screen")):
        tools[key] = os.path.join(build, "bench", "morv_" + name)
    for path in list(tools.values()) + ["/usr/bin/time"]:
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} is missing")
    morv = tools["morv"]
    load_before = load_now()
    base = tempfile.mkdtemp(prefix="morv-measure-")
    rows = []  # name, unit, values, budget or None, "min" (at least) or "max" (at most), digits
    notes = []

    try:
        lines = 10000 if quick else 100000
        pairs = pairs_wanted or (2 if quick else 15)
        fixed, needed, rates, (rss_ratios, rss_game, rss_yard) = throughput(tools, base, pairs, lines)
        rows.append(("throughput, game / fixed I/O floor", "ratio", fixed, 0.6, "max", 3))
        rows.append(("throughput, game / needed I/O floor", "ratio", needed, 3.0, "max", 3))
        rows.append(("  the game", "lines/s", rates["game"], None, None, 0))
        rows.append(("  the fixed I/O floor (floor.c fixed)", "lines/s", rates["fixed"], None, None, 0))
        rows.append(("  the needed I/O floor (floor.c needed)", "lines/s", rates["needed"], None, None, 0))
        if not only_throughput:
            su_ratios, su_game, su_yard = start_up(tools, base, 4 if quick else 60, 2 if quick else 10)
            rows.append(("start-up, game / minimal C program", "ratio", su_ratios, 1.3, "max", 3))
            rows.append(("  the game, to its first line", "ms", su_game, None, None, 2))
            rows.append(("  the minimal C program (first_line.c)", "ms", su_yard, None, None, 2))
        rows.append(("peak RSS plain, game / minimal C program", "ratio", rss_ratios, 1.25, "max", 3))
        rows.append(("  the game, plain console", "KiB", rss_game, None, None, 0))
        rows.append(("  the minimal C program (first_line.c)", "KiB", rss_yard, None, None, 0))
        if not only_throughput:
            term_lines = 100 if quick else 1000
            rt_ratios, rt_game, rt_yard = rss_terminal(tools, base, 1 if quick else 15, term_lines)
            rows.append(("peak RSS, terminal / minimal ncurses", "ratio", rt_ratios, 1.1, "max", 3))
            rows.append(("  the game, terminal console", "KiB", rt_game, None, None, 0))
            rows.append(("  the minimal ncurses program", "KiB", rt_yard, None, None, 0))
            wanted = INTRO_PAUSES_MS + CLEAR_TABLES_MS
            for console, measured in (("plain", pauses), ("terminal", pauses_terminal)):
                totals, worst = measured(morv, base, 1 if quick else 5)
                rows.append((f"pauses to name prompt ({wanted} ms), {console}", "ms", totals, wanted * 1.01,
                             "max", 1))
                rows.append(("  worst single pause's overshoot", "ms", [w[0] for w in worst], None, None, 2))
                rows.append(("  the same, of that pause's length", "%", [100 * w[0] / w[1] for w in worst], 1.0,
                             "max", 3))
            key_lines = 30 if quick else 100
            by_lines = terminal(morv, base, 1 if quick else 3, term_lines, False, "xterm-256color")
            by_keys = terminal(morv, base, 1 if quick else 3, key_lines, True, "xterm-256color")
            no_bce = terminal(morv, base, 1 if quick else 2, term_lines, False, "tmux-256color")
            rows.append(("B/char xterm-256color, by lines", "B/char", [r[0] for r in by_lines], 1.30, "max", 3))
            rows.append(("B/char xterm-256color, by keys", "B/char", [r[0] for r in by_keys], 1.30, "max", 3))
            rows.append(("B/char tmux-256color, by lines", "B/char", [r[0] for r in no_bce], 4.2, "max", 3))
            for what, rs, n in (("xterm-256color, by lines", by_lines, term_lines),
                                ("xterm-256color, by keys", by_keys, key_lines),
                                ("tmux-256color, by lines", no_bce, term_lines)):
                notes.append(f"terminal {what}: {rs[0][1]:,} bytes written for {rs[0][2]:,} characters shown"
                             f" ({n} typed lines)")
        if "--instructions" in argv:
            n = 10000
            rows.append((f"instructions per typed line (callgrind, {n:,} lines)", "instr",
                         [instructions_per_line(morv, base, n)], 4000, "max", 0))
    finally:
        shutil.rmtree(base, ignore_errors=True)

    over = 0
    print(machine())
    print("Measured side by side in one run: each ratio from alternated pairs of runs, one right after "
          "the other; medians, never a best-of-N.")
    print(f"Load average (1, 5, 15 min) before: {load_before}, after: {load_now()}")
    print(f"Reproduce: python3 bench/measure.py {args[0]}" + (" --instructions" if "--instructions" in argv else "")
          + (" --throughput" if only_throughput else "") + (f" --pairs {pairs_wanted}" if pairs_wanted else "")
          + (" --quick" if quick else "") + "\n")
    print(f"| {'figure':40} | {'unit':7} | {'pairs':>5} | {'min':>10} | {'median':>10} | {'max':>10} "
          f"| {'budget':>12} | ok  |")
    print(f"|{'-' * 42}|{'-' * 9}|{'-' * 7}|{'-' * 12}|{'-' * 12}|{'-' * 12}|{'-' * 14}|-----|")
    for name, unit, values, budget, kind, digits in rows:
        lo, med, hi = stats(values)
        if budget is None:
            b, ok_text = "", ""
        else:
            ok = med >= budget if kind == "min" else med <= budget
            over += not ok
            b = ("≥ " if kind == "min" else "≤ ") + f"{budget:,.{digits}f}"
            ok_text = "yes" if ok else "NO"
        print(f"| {name:40} | {unit:7} | {len(values):>5} | {lo:>10,.{digits}f} | {med:>10,.{digits}f} "
              f"| {hi:>10,.{digits}f} | {b:>12} | {ok_text:3} |")
    print()
    for n in notes:
        print(n)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
