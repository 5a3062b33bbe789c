#!/usr/bin/env python3
"""--record and --replay on the command line: games of every kind recorded by
the binary (MORV_BIN) and played back byte for byte, on the plain console and
on the terminal (tmux); real signals during a pause and during a read; a
replay touches no word-file directory; refused records and arguments; a
record changed in one key diverges. Exit status 77 (skipped) without tmux."""
import fcntl
import json
import os
import pty
import re
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmux_pane  # noqa: E402
from tmux_pane import Pane, Server  # noqa: E402

MORV = os.environ.get("MORV_BIN", "")
# Only a safety net for a child that hangs: no test measures time against it.
CHILD_LIMIT_S = 300
SERVER = None

TALK = "Bob\nhello there morv\nwhat is a llama\n/list\nwell /#4:TEQZK and then\n"
# END ends the game at the end of a main cycle: enough of them for any cycle.
ENDS = "END\n" * 8


def env_of(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("MORV_DIR", "NO_COLOR")}
    env.update(extra)
    return env


def stderr_of(err_file):
    with open(err_file) as f:
        return f.read()


class RecordCli(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="morv-record-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.world = os.path.join(self.root, "world")
        self.morv("--init", "-C", self.world)

    def morv(self, *args, input="", cwd=None, env=None):
        r = subprocess.run([MORV, *args], input=input.encode("latin-1"), capture_output=True,
                           cwd=cwd or self.root, env=env or env_of(), timeout=CHILD_LIMIT_S)
        return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")

    def record(self, name, args, input):
        path = os.path.join(self.root, name)
        status, out, err = self.morv("-C", self.world, "--plain", "--record", path, *args, input=input)
        self.assertTrue(os.path.getsize(path) > 0, err)
        return path, status, out, err

    def replay(self, path, *extra):
        return self.morv("--replay", path, "--fast", "--plain", *extra)

    def replay_on_the_terminal(self, name, path, *extra):
        """`morv --replay PATH EXTRA...` on the terminal console (tmux), its standard error to a file."""
        err_file = os.path.join(self.root, name + ".err")
        pane = Pane(SERVER, ["sh", "-c", 'err=$1; shift; exec "$0" --replay "$@" 2>"$err"',
                             MORV, err_file, path, *extra], env={"TERM": "xterm-256color"})
        self.addCleanup(pane.close)
        pane.start()
        return pane, err_file

    def assert_replays(self, path, status, out):
        rstatus, rout, rerr = self.replay(path)
        self.assertEqual(rerr.splitlines()[-1:], ["the replay matched"], rerr)
        self.assertEqual(rstatus, status)
        self.assertEqual(rout, out)

    def test_games_of_every_kind_replay_byte_for_byte(self):
        cases = [
            ("the virtual clock to END", ["--clock", "12:00:00.00"], TALK + ENDS, 0),
            ("the real clock to END", [], TALK + ENDS, 0),
            ("the end of input", ["--clock", "23:59:59.00"], TALK, 1),
            ("a dialogue and an overdose", ["--clock", "08:00:00.00"], "bob\n/dose\nmyself\n21\nany key\n", 0),
        ]
        for name, args, input, want in cases:
            with self.subTest(name):
                path, status, out, err = self.record(name.replace(" ", "-"), args, input)
                self.assertEqual(status, want, err)
                self.assert_replays(path, status, out)

    def signalled(self, name, args, lines, wait_for, sig):
        """A game sent `sig` once its output holds `wait_for` prompts (0: once it shows its first line)."""
        path = os.path.join(self.root, name)
        p = subprocess.Popen([MORV, "-C", self.world, "--plain", "--record", path, *args], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.root, env=env_of())
        self.addCleanup(lambda: p.poll() is None and p.kill())
        p.stdin.write(lines.encode())
        p.stdin.flush()
        out = b""
        while (len(re.findall(rb"(?m)^>", out)) < wait_for) if wait_for else (b"\n" not in out):
            chunk = os.read(p.stdout.fileno(), 65536)
            self.assertTrue(chunk, "the game ended before the signal: %r" % out[-300:])
            out += chunk
        if wait_for:
            time.sleep(0.2)  # into the read itself
        p.send_signal(sig)
        # The input stays open until the game has ended: its end is no part of this test.
        p.wait(timeout=CHILD_LIMIT_S)
        rest, err = p.stdout.read(), p.stderr.read()
        p.stdin.close()
        p.stdout.close()
        p.stderr.close()
        return path, p.returncode, out + rest, err.decode()

    def test_signals_during_a_pause_and_a_read_replay(self):
        cases = [
            # The introduction's pauses, on the real clock.
            ("Ctrl-C in a pause", [], "", 0, signal.SIGINT, 255),
            # The game waits for its third line.
            ("Ctrl-C in a read", ["--clock", "10:00:00.00"], "Bob\nhello there\n", 3, signal.SIGINT, 255),
            ("SIGTERM in a read", ["--clock", "10:00:00.00"], "Bob\nhello there\n", 3, signal.SIGTERM, 143),
            ("SIGHUP in a pause", [], "", 0, signal.SIGHUP, 129),
        ]
        for name, args, lines, wait_for, sig, want in cases:
            with self.subTest(name):
                path, status, out, err = self.signalled(name.replace(" ", "-"), args, lines, wait_for, sig)
                self.assertEqual(status, want, err)
                self.assert_replays(path, status, out)

    def test_ctrl_c_stops_a_replay_on_either_console(self):
        """At the recorded pace (the introduction alone pauses 4.91 s), the replay is stopped in its
        introduction: by a real SIGINT on the plain console, by Ctrl-C typed on the terminal one
        (curses takes it as a byte, no signal comes), also once the replay was stopped and is late
        for its pace. Each ends as a game that stopped before its record did."""
        path, _, _, _ = self.record("stopped", ["--clock", "12:00:00.00"], "Bob\n" + ENDS)
        said = r"the replay diverged at reading [0-9]+\nmorv: the game ended before the record did\n"

        def assert_stopped(status, err):
            self.assertEqual(status, 200, err)
            self.assertRegex(err, "^" + said + "$")

        def on_the_terminal(name):
            """The replay on the terminal console, once its introduction shows."""
            pane, err_file = self.replay_on_the_terminal(name, path)
            pane.wait_text("Oh...way to go", 60)
            return pane, err_file

        with self.subTest("SIGINT on the plain console"):
            p = subprocess.Popen([MORV, "--replay", path, "--plain"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.root, env=env_of())
            self.addCleanup(lambda: p.poll() is None and p.kill())
            out = b""
            while b"\n" not in out:
                chunk = os.read(p.stdout.fileno(), 65536)
                self.assertTrue(chunk, "the replay ended before the signal")
                out += chunk
            p.send_signal(signal.SIGINT)
            out += p.stdout.read()
            err = p.stderr.read().decode()
            status = p.wait(timeout=CHILD_LIMIT_S)
            p.stdout.close()
            p.stderr.close()
            assert_stopped(status, err)
            self.assertNotIn(b"shall I call you Bob?", out)
        with self.subTest("Ctrl-C typed on the terminal console"):
            pane, err_file = on_the_terminal("stopped")
            pane.keys("C-c")
            assert_stopped(pane.wait_exit(60), stderr_of(err_file))
        with self.subTest("Ctrl-C typed while the replay was stopped, behind its pace"):
            # Stopped for longer than its whole game and continued, the replay is late for every
            # moment: its first wait after that is due at once, and a wait already due takes no
            # keys by itself. The Ctrl-C typed meanwhile must be taken at that first wait, not at
            # a later one, so the replay shows at most one more moment of its game (what the
            # game wrote before that wait). Its recording, written as it plays, tells how many
            # moments it had shown when it was stopped.
            played_file = os.path.join(self.root, "stopped.cast")
            self.morv("--replay", path, "--fast", "--plain", "--cast", played_file)
            played = self.cast_events(played_file)
            game_seconds = played[-1][0]
            # Each moment of the introduction is followed by a pause, up to the name's prompt.
            prompt = next(i for i, e in enumerate(played) if "do you have a name" in e[2])
            for attempt in range(1, 4):
                cast = os.path.join(self.root, "behind-%d.cast" % attempt)
                pane, err_file = self.replay_on_the_terminal("behind-%d" % attempt, path, "--cast", cast)
                pane.wait_text("Oh...way to go", 60)
                pid = pane.program_pid()
                os.kill(pid, signal.SIGSTOP)
                while tmux_pane.process_state(pid) != "T":
                    time.sleep(0.01)
                with open(cast) as f:
                    shown = len(f.read().splitlines()) - 1  # less the header
                pane.keys("C-c")
                self.wait_typed_ahead(pid)
                time.sleep(game_seconds + 1)  # at least that long: late for every moment
                os.kill(pid, signal.SIGCONT)
                assert_stopped(pane.wait_exit(60), stderr_of(err_file))
                if shown <= prompt:
                    break
                # Stopped only after its introduction (a slow machine): the count would tell nothing.
                pane.close()
            else:
                self.fail("the replay was stopped after its introduction every time")
            events = self.cast_events(cast)
            interrupted = next(i for i, e in enumerate(events) if "^C" in e[2])
            self.assertEqual(events[:interrupted], played[:interrupted])
            self.assertLessEqual(interrupted - shown, 1,
                                 "stopped with %d moments shown, the replay showed %d more before it took "
                                 "the Ctrl-C typed meanwhile" % (shown, interrupted - shown))

    def wait_typed_ahead(self, pid):
        """Until a key waits unread in the input of the terminal that process `pid` reads."""
        fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            while struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0] == 0:
                time.sleep(0.01)
        finally:
            os.close(fd)

    def test_a_replay_keeps_the_recorded_pace(self):
        path, status, out, _ = self.record("paced", ["--clock", "12:00:00.00"], "Bob\n" + ENDS)
        began = time.monotonic()
        rstatus, rout, rerr = self.morv("--replay", path, "--plain")
        took = time.monotonic() - began
        self.assertEqual((rstatus, rout), (status, out))
        self.assertIn("the replay matched", rerr)
        # The introduction alone pauses 4.91 s; a replay at once takes none of it.
        self.assertGreater(took, 4.9)

    def test_a_replay_stopped_for_a_while_goes_on_at_its_pace(self):
        """Stopped in its introduction (SIGSTOP, as Ctrl-Z does) and continued, a replay plays the
        rest at the recorded pace, not at once until it has caught up with the time it lost."""
        path, status, out, _ = self.record("resumed", ["--clock", "12:00:00.00"],
                                           "Bob\n" + "hello there\n" * 8 + ENDS)
        cast = os.path.join(self.root, "resumed.cast")
        self.morv("--replay", path, "--fast", "--plain", "--cast", cast)
        game_seconds = self.cast_events(cast)[-1][0]
        started = time.monotonic()
        p = subprocess.Popen([MORV, "--replay", path, "--plain"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.root, env=env_of())
        self.addCleanup(lambda: p.poll() is None and p.kill())
        shown = os.read(p.stdout.fileno(), 65536)  # the introduction has begun
        p.send_signal(signal.SIGSTOP)
        # At its pace the replay cannot have played more game time than this before the stop
        # (a busy machine may stop it later than usual; the bound below follows).
        ran = time.monotonic() - started
        time.sleep(5)  # longer than any of its pauses (the introduction's first, 2.22 s, is the longest)
        p.send_signal(signal.SIGCONT)
        continued = time.monotonic()
        rest, err = p.communicate(timeout=CHILD_LIMIT_S)
        after = time.monotonic() - continued
        self.assertEqual((p.returncode, shown + rest), (status, out))
        self.assertIn("the replay matched", err.decode())
        # The rest of the game still takes its time: all of it but what had played before the
        # stop (at most `ran`) and the pause the stop fell in, given up at once (2.22 s, the
        # longest). A replay that hurried to make up the 5 s it lost would end that much sooner.
        self.assertGreater(game_seconds - ran - 2.3, 1.0, "stopped too late to tell")
        self.assertGreater(after, game_seconds - ran - 2.3)

    def snapshot(self, *dirs):
        seen = {}
        for d in dirs:
            for name in sorted(os.listdir(d)):
                st = os.stat(os.path.join(d, name))
                with open(os.path.join(d, name), "rb") as f:
                    seen[(d, name)] = (st.st_mtime_ns, f.read())
        return seen

    def test_a_replay_touches_no_word_file_directory(self):
        path, status, out, _ = self.record("touch", ["--clock", "12:00:00.00"], TALK + ENDS)
        here = os.path.join(self.root, "here")
        os.mkdir(here)
        before = self.snapshot(self.world, here)
        rstatus, rout, rerr = self.morv("--replay", path, "--fast", "--plain", cwd=here,
                                        env=env_of(MORV_DIR=self.world))
        self.assertIn("the replay matched", rerr)
        self.assertEqual(rout, out)
        self.assertEqual(self.snapshot(self.world, here), before)

    def test_a_link_in_a_file_replays(self):
        path, status, out, _ = self.record("linked", ["--clock", "12:00:00.00"], "Bob\nhi\n" + ENDS)
        import base64
        with open(path, "rb") as f:
            text = base64.urlsafe_b64encode(f.read()).decode().rstrip("=")
        link = os.path.join(self.root, "link.txt")
        with open(link, "w") as f:
            f.write("https://example.org/morv/#r=%s\n" % text)
        self.assert_replays(link, status, out)

    def spoiled(self, path, change, tag="spoiled"):
        with open(path, "rb") as f:
            raw = bytearray(zlib.decompress(f.read()))
        change(raw)
        out = path + "." + tag
        with open(out, "wb") as f:
            f.write(zlib.compress(bytes(raw)))
        return out

    def test_refused_records_say_why_and_play_nothing(self):
        path, _, _, _ = self.record("good", ["--clock", "12:00:00.00"], "Bob\n" + ENDS)
        with open(path, "rb") as f:
            good = f.read()

        def write(name, data):
            p = os.path.join(self.root, name)
            with open(p, "wb") as f:
                f.write(data)
            return p

        def version(raw):
            n = raw[9]  # the version's length, after the magic and the format
            raw[9:10 + n] = bytes([5]) + b"0.0.1"

        cases = [
            ("not a record", write("junk", b"hello world\n"), "neither a record file nor a record's link"),
            ("empty", write("empty", b""), "it is empty"),
            ("cut short", write("short", good[:len(good) // 2]), "cut short"),
            ("damaged", write("damaged", good[:2] + bytes(b ^ 0x5A for b in good[2:])), "damaged"),
            ("another version", self.spoiled(path, version, "version"), "made by morv 0.0.1"),
            ("another format", self.spoiled(path, lambda raw: raw.__setitem__(8, 9), "format"), "format 9"),
            ("missing", os.path.join(self.root, "no-such-record"), "cannot read the record"),
        ]
        for name, given, said in cases:
            with self.subTest(name):
                status, out, err = self.replay(given)
                self.assertEqual(status, 201, err)
                self.assertEqual(out, b"")
                self.assertIn(said, err)
                self.assertEqual(len(err.splitlines()), 1, err)

    def test_bad_arguments(self):
        cases = [
            (["-C", self.world, "--plain", "--record", "memory"], "would be written into the word file 'memory'"),
            (["-C", self.world, "--plain", "--record", "./actions"], "into the word file 'actions'"),
            (["-C", self.world, "--plain", "--cast", "verns"], "terminal recording 'verns' would be written"),
            (["--cast"], "--cast needs a file"),
            (["--fast"], "--fast goes with --replay only"),
            (["--replay", "x", "--clock", "12:00:00.00"], "--clock does not go with --replay"),
            (["--replay", "x", "--record", "y"], "do not go together"),
            (["--record"], "--record needs a file"),
        ]
        for args, said in cases:
            with self.subTest(" ".join(args)):
                status, out, err = self.morv(*args, input="Bob\n" + ENDS)
                self.assertEqual(status, 64, err)
                self.assertIn(said, err)

    def test_one_key_changed_diverges(self):
        path, status, out, _ = self.record("changed", ["--clock", "12:00:00.00"], TALK + ENDS)

        def key(raw):
            at = raw.index(b"what is a llama")
            raw[at] = ord("W")

        rstatus, rout, rerr = self.replay(self.spoiled(path, key))
        self.assertEqual(rstatus, 200, rerr)
        self.assertRegex(rerr, r"(?m)^the replay diverged at reading [1-9][0-9]*$")
        self.assertNotIn("matched", rerr)

    def cast_events(self, path):
        """The header and the events of an asciicast file, each checked for its form."""
        with open(path) as f:
            lines = f.read().splitlines()
        header = json.loads(lines[0])
        self.assertEqual((header["version"], header["width"], header["height"]), (2, 80, 25))
        events = [json.loads(line) for line in lines[1:]]
        for t, kind, text in events:
            self.assertEqual(kind, "o")
            self.assertIsInstance(text, str)
        times = [e[0] for e in events]
        self.assertEqual(times, sorted(times))
        return events

    def asciinema_cat(self, path):
        """What the recorder's own tool plays of the file (it wants a terminal of its own)."""
        master, slave = pty.openpty()

        def own_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        p = subprocess.Popen(["asciinema", "cat", path], stdin=slave, stdout=slave, stderr=slave,
                             preexec_fn=own_terminal, pass_fds=(slave,))
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        self.assertEqual(p.wait(timeout=CHILD_LIMIT_S), 0, out[-300:])
        return out.decode("utf-8", "replace")

    def test_terminal_recordings_of_a_game_and_of_its_replay(self):
        live = os.path.join(self.root, "live.cast")
        path, status, out, _ = self.record("cast", ["--clock", "12:00:00.00", "--cast", live], "Bob\nhello there\n" + ENDS)
        again = os.path.join(self.root, "again.cast")
        rstatus, rout, rerr = self.morv("--replay", path, "--fast", "--plain", "--cast", again)
        self.assertIn("the replay matched", rerr)
        for cast in (live, again):
            with self.subTest(cast):
                events = self.cast_events(cast)
                shown = self.asciinema_cat(cast)
                for line in ("Welcome to MORV communication device V1.618!!",
                             "Morv: Hello...tell me...do you have a name...or shall I call you Bob?", "> Bob",
                             "> hello there", "duck"):
                    self.assertIn(line, shown)
        # The replay's recording keeps the recorded pace, also when played at once:
        # the introduction alone pauses 4.91 s on the game's clock.
        self.assertGreater(self.cast_events(again)[-1][0], 4.9)

    def test_the_terminal_console_records_and_replays(self):
        transcript = os.path.join(self.root, "terminal.txt")
        rec = os.path.join(self.root, "terminal.morv")
        pane = Pane(SERVER, [MORV, "-C", self.world, "--record", rec, "--transcript", transcript],
                    env={"TERM": "xterm-256color"})
        self.addCleanup(pane.close)
        pane.start()
        pane.wait_prompt(60)
        for line in ["Bob", "hello there", "what is a llama"]:
            pane.line(line)
            pane.wait_prompt(60)
        while not pane.ended():
            pane.line("END")
            pane.wait_for(lambda rows: pane.ended() or [r for r in rows if r][-1:] == [">"], "the prompt or the end", 60)
        self.assertEqual(pane.wait_exit(60), 0)
        with open(transcript, "rb") as f:
            shown = f.read()
        # On the plain console the replay writes what the terminal game's transcript holds.
        status, out, err = self.replay(rec)
        self.assertIn("the replay matched", err)
        self.assertEqual((status, out), (0, shown))
        # And on the terminal again.
        again, err_file = self.replay_on_the_terminal("replay", rec, "--fast")
        self.assertEqual(again.wait_exit(60), 0)
        self.assertEqual(stderr_of(err_file), "the replay matched\n")


def start():
    global SERVER
    SERVER = Server("record")


if __name__ == "__main__":
    sys.exit(tmux_pane.unittest_main(MORV, "MORV_BIN", start, 540))
