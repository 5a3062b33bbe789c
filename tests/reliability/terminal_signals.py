#!/usr/bin/env python3
"""Signals against the game (MORV_BIN) and the console driver (MORV_TERM_DRIVER)
on the terminal console in tmux.

- Every signal whose default ends the process, sent in a read, in a pause and
  in the middle of a long output: the terminal is given back first (`stty -g`
  as before, the cursor visible, the main screen, the keypad off), then the
  process ends by that signal (status 128+N). SIGXCPU ends the run the way
  SIGTERM does.
- Stopped from outside (SIGSTOP, SIGTTIN, SIGTTOU, SIGTSTP) while the shell
  takes the terminal back into its line mode and writes on it, then continued:
  the game's modes and its whole screen come back, and the game goes on.
- A file size limit of 0 (ulimit -f 0): the save fails with "Runtime error 27",
  "memory" is untouched, no temporary file is left, the terminal is given back.

Exit status 77 (skipped) when tmux or the binary is missing."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import terminal_reliability as rel  # noqa: E402
import tmux_pane  # noqa: E402
from terminal_reliability import DRIVER, INTRO_FIRST, MORV, NAME_QUESTION, flood_reached  # noqa: E402
from game_texts import WORD_FILES  # noqa: E402
from tmux_pane import Server, child_of, tty_settings  # noqa: E402
from tmux_pane import process_state as state  # noqa: E402

WATCHDOG_S = 280
# Core dumps would land in the word directory, or in the system's collector.
NO_CORE = ["prlimit", "--core=0"]

# (name, number, exit status the shell sees)
ENDING = [("SIG%s" % n, getattr(signal, "SIG" + n, num), 128 + num) for n, num in (
    ("QUIT", 3), ("TRAP", 5), ("ABRT", 6), ("USR1", 10), ("USR2", 12), ("ALRM", 14), ("STKFLT", 16),
    ("VTALRM", 26), ("PROF", 27), ("IO", 29), ("PWR", 30), ("SYS", 31))]
ENDING += [("SIGRTMIN", signal.SIGRTMIN, 128 + signal.SIGRTMIN),
           ("SIGRTMIN+5", signal.SIGRTMIN + 5, 128 + signal.SIGRTMIN + 5),
           ("SIGRTMAX", signal.SIGRTMAX, 128 + signal.SIGRTMAX),
           # Not a crash: the run ends by its own way out, as for SIGTERM.
           ("SIGXCPU", signal.SIGXCPU, 128 + signal.SIGXCPU)]

# What the pane shows of the terminal's modes.
FLAGS = ("alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag")


def flags(p):
    return dict(zip(FLAGS, p.info("\t".join("#{%s}" % f for f in FLAGS)).split("\t")))


class Case(rel.Case):
    def assert_given_back(self, p, status):
        rows = super().assert_given_back(p, status)
        self.assertEqual(p.info("#{keypad_cursor_flag}") + p.info("#{keypad_flag}"), "00", "the keypad is left on")
        return rows


class EndingSignals(Case):
    def phase(self, name, start, act):
        """Starts one pane per signal, brings each to the moment, sends its signal,
        then checks each way out."""
        panes = []
        for sig_name, num, status in ENDING:
            p = start()
            panes.append((sig_name, num, status, p))
        for sig_name, num, status, p in panes:
            act(p)
            os.kill(p.program_pid(), num)
        for sig_name, num, status, p in panes:
            with self.subTest("%s %s" % (sig_name, name)):
                self.assert_given_back(p, status)
                p.close()

    def test_in_a_read(self):
        def start():
            return self.game(prefix=NO_CORE).start()

        def act(p):
            p.wait_text(NAME_QUESTION)
            p.type("half a na")
            p.wait_text("> half a na")
        self.phase("in a read", start, act)

    def test_in_a_pause(self):
        def start():
            return self.game(virtual_clock=False, prefix=NO_CORE).start()

        def act(p):
            # The first line stays alone for 2.2 seconds.
            p.wait_text(INTRO_FIRST)
        self.phase("in a pause", start, act)

    @unittest.skipUnless(os.access(DRIVER, os.X_OK), "the console driver (MORV_TERM_DRIVER) is not built")
    def test_in_the_middle_of_a_long_output(self):
        def start():
            p = self.pane([*NO_CORE, DRIVER]).start()
            return p

        def act(p):
            p.wait_for(lambda rows: any(r.startswith(">") for r in rows), "the prompt")
            p.line("scroll 100000")
            p.wait_for(lambda rows: flood_reached(rows) >= 300, "line 300 of the flood")
        self.phase("during output", start, act)


# What a shell with job control does for the program it starts: a process group
# of its own in the foreground, and the shell waiting outside it. (A group
# without such a parent is orphaned, and the kernel drops SIGTTIN, SIGTTOU and
# SIGTSTP sent to it.)
JOB = ["python3", "-c", """
import os, signal, sys
pid = os.fork()
if pid == 0:
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    # tmux starts panes with these two ignored; a shell gives its jobs the defaults.
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    signal.signal(signal.SIGTTIN, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
_, st = os.waitpid(pid, 0)
sys.exit(128 + os.WTERMSIG(st) if os.WIFSIGNALED(st) else os.WEXITSTATUS(st))
"""]


class StoppedAndContinued(Case):
    def test_the_game_comes_back_whole_after_a_stop(self):
        p = self.game(prefix=JOB).start()
        p.wait_text(NAME_QUESTION)
        p.type("half a na")
        p.wait_text("> half a na")
        pid = child_of(p.program_pid(), "the job")
        game_modes, game_flags, game_rows = tty_settings(p), flags(p), p.text()
        self.assertEqual(game_flags["alternate_on"], "1")
        for stop in (signal.SIGSTOP, signal.SIGTTIN, signal.SIGTTOU, signal.SIGTSTP):
            with self.subTest(stop.name):
                os.kill(pid, stop)
                deadline = time.monotonic() + 10
                while state(pid) != "T":
                    self.assertLess(time.monotonic(), deadline, "the game did not stop")
                    time.sleep(0.01)
                # What a shell does with the terminal meanwhile: its line mode,
                # its own screen and keypad, a line of its own.
                with open(p.info("#{pane_tty}"), "r+b", buffering=0) as tty:
                    subprocess.run(["stty", "sane"], stdin=tty, check=True, timeout=10)
                    tty.write(b"\x1b[?1049l\x1b[?1l\x1b>\r\n[1]+  Stopped    morv\r\n$ fg\r\n")
                p.wait_mode("alternate_on", "0")
                self.assertNotEqual(tty_settings(p), game_modes)
                os.kill(pid, signal.SIGCONT)
                p.wait_for(lambda rows: rows == game_rows, "the game's screen again")
                deadline = time.monotonic() + 10
                while (tty_settings(p), flags(p)) != (game_modes, game_flags):
                    self.assertLess(time.monotonic(), deadline, "the game's modes did not come back: %s %s"
                                    % (tty_settings(p), flags(p)))
                    time.sleep(0.02)
        # It goes on as if nothing happened.
        p.line("me")
        p.wait_text("> half a name")
        p.keys("C-c")
        self.assert_given_back(p, 255)


class IgnoredSignals(Case):
    def test_a_signal_ignored_from_the_start_changes_nothing(self):
        # What nohup or `trap '' SIG` hand down: such a signal cannot end the
        # game, so it must not give the terminal back either.
        ignored = (signal.SIGUSR1, signal.SIGQUIT, signal.SIGALRM)
        trap = "trap '' %s; exec \"$@\"" % " ".join(str(int(s)) for s in ignored)
        p = self.game(prefix=["sh", "-c", trap, "sh"]).start()
        p.wait_text(NAME_QUESTION)
        p.type("half a na")
        p.wait_text("> half a na")
        game_modes, game_flags = tty_settings(p), flags(p)
        for sig in ignored:
            os.kill(p.program_pid(), sig)
        # The game is still there and reads keys in its own modes.
        p.type("me")
        p.wait_text("> half a name")
        self.assertEqual((tty_settings(p), flags(p)), (game_modes, game_flags))
        self.assertFalse(p.ended())
        p.keys("C-c")
        self.assert_given_back(p, 255)


class FileSizeLimit(Case):
    def test_ulimit_f_0_reports_the_save_and_keeps_memory(self):
        p = self.game(prefix=["prlimit", "--fsize=0"])
        with open(os.path.join(p.words, "memory"), "rb") as f:
            before = f.read()
        p.start()
        rel.past_the_name(p)
        for _ in range(40):
            if p.ended():
                break
            shown = p.text()
            p.line("END")
            p.wait_for(lambda r: p.ended() or r != shown, "the next screen")
        rows = self.assert_given_back(p, 27)
        self.assertIn("Runtime error 27 at SaveMemory (memory).", rows, "\n".join(rows))
        with open(os.path.join(p.words, "memory"), "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(p.words)), sorted(WORD_FILES))


def main():
    def start():
        rel.SERVER = Server("sig")

    return tmux_pane.unittest_main(MORV, "the morv binary", start, WATCHDOG_S, tools=("tmux", "prlimit"))


if __name__ == "__main__":
    sys.exit(main())
