#!/usr/bin/env python3
"""Ctrl-Z in a real terminal (tmux), under an interactive bash with job control,
as a player meets it.

- The terminal console: Ctrl-Z gives the terminal back (bash says "Stopped" and
  shows its prompt, in the modes it has at its prompt, on the main screen, the
  cursor visible, the keypad off) and the game is stopped; `fg` brings back the
  game's modes, the alternate screen and its whole screen, and the half-typed
  line goes on where it was.
- The plain console leaves Ctrl-Z to the terminal: the terminal's own job
  control stops it and `fg` continues it.
- SIGTSTP ignored when the game starts (`trap '' TSTP`): Ctrl-Z is no key, the
  game keeps the terminal and plays on.
- Started by no shell with job control (the pane's own command): the kernel
  drops the stop, and the game takes its terminal back at once and plays on.

Exit status 77 (skipped) when tmux, bash or the binary (MORV_BIN) is missing.
"""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmux_pane  # noqa: E402
from game_texts import NAME_QUESTION  # noqa: E402
from tmux_pane import Pane, Server, child_of, tty_settings  # noqa: E402
from tmux_pane import process_state as state  # noqa: E402

MORV = os.path.abspath(os.environ["MORV_BIN"]) if os.environ.get("MORV_BIN") else ""
SERVER = None
WATCHDOG_S = 280
FLAGS = ("alternate_on", "cursor_flag", "keypad_flag")


def flags(p):
    return dict(zip(FLAGS, p.info("\t".join("#{%s}" % f for f in FLAGS)).split("\t")))


def at_prompt(rows):
    shown = [r for r in rows if r]
    return bool(shown) and shown[-1] == "$"


class Suspend(unittest.TestCase):
    def shell(self):
        """An interactive bash in a pane, at its prompt "$ "; also its modes there."""
        p = Pane(SERVER, ["bash", "--norc", "--noprofile", "-i"],
                 env={"TERM": "tmux-256color", "PS1": "$ ", "HISTFILE": "/dev/null"}, keep=120)
        self.addCleanup(p.close)
        p.start()
        p.words = os.path.join(p.dir, "words")
        subprocess.run([MORV, "--init", "-C", p.words], check=True, capture_output=True, timeout=60)
        p.wait_for(at_prompt, "bash's prompt")
        p.bash = p.program_pid()
        return p, self.settled(p, at_prompt)

    def settled(self, p, where):
        """The terminal's modes once they stay the same for a moment (bash sets
        its line editor's modes after it shows the prompt)."""
        last, since = None, time.monotonic()
        deadline = since + 20
        while True:
            p.wait_for(where, "the screen to read the modes at")
            now = tty_settings(p)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since > 0.3:
                return now
            self.assertLess(time.monotonic(), deadline, "the modes never settled")
            time.sleep(0.02)

    def start_game(self, p, *options):
        p.line("clear; %s -C %s --clock 12:00:00.00 %s" % (MORV, p.words, " ".join(options)))
        p.wait_text(NAME_QUESTION)
        p.type("half a na")
        p.wait_text("> half a na")
        return child_of(p.bash, "the game under bash")

    def wait_state(self, pid, want):
        deadline = time.monotonic() + 20
        while state(pid) != want:
            self.assertLess(time.monotonic(), deadline, "the game's state is %s, not %s" % (state(pid), want))
            time.sleep(0.01)

    def end_game(self, p):
        p.line("me")
        p.wait_text("> half a name")
        p.keys("C-c")
        p.wait_for(at_prompt, "bash's prompt after the game")
        p.line('echo "status $?"')
        p.wait_text("status 255")
        self.leave(p)

    def leave(self, p):
        # An interactive bash ignores SIGTERM: it is asked to go the way a player would.
        p.line("exit 0")
        self.assertEqual(p.wait_exit(), 0)

    def test_the_terminal_console_suspends_and_comes_back_whole(self):
        p, shell_modes = self.shell()
        game = self.start_game(p)
        game_rows, game_modes, game_flags = p.text(), tty_settings(p), flags(p)
        self.assertEqual(game_flags["alternate_on"], "1")
        self.assertNotEqual(game_modes, shell_modes)
        for round_ in range(2):
            with self.subTest(round=round_):
                p.keys("C-z")
                p.wait_text("Stopped")
                self.wait_state(game, "T")
                # The shell's own terminal again: its modes at its prompt, its screen.
                self.assertEqual(self.settled(p, at_prompt), shell_modes)
                self.assertEqual(flags(p), {"alternate_on": "0", "cursor_flag": "1", "keypad_flag": "0"})
                p.line("fg")
                p.wait_for(lambda rows: rows == game_rows, "the game's whole screen again")
                deadline = time.monotonic() + 20
                while (tty_settings(p), flags(p)) != (game_modes, game_flags):
                    self.assertLess(time.monotonic(), deadline, "the game's modes did not come back: %s %s"
                                    % (tty_settings(p), flags(p)))
                    time.sleep(0.02)
        self.end_game(p)

    def test_the_plain_console_leaves_ctrl_z_to_the_terminal(self):
        p, _ = self.shell()
        game = self.start_game(p, "--plain")
        p.keys("C-z")
        p.wait_text("Stopped")
        self.wait_state(game, "T")
        p.wait_for(at_prompt, "bash's prompt")
        p.line("fg")
        self.wait_state(game, "S")
        # The terminal's line editing dropped the half line with the stop; the
        # game reads the next one, and the cast answers it with a prompt.
        p.line("bob")
        p.wait_for(lambda rows: "bob" in rows and [r for r in rows if r][-1].startswith(">"),
                   "the game going on after the name")
        p.keys("C-c")
        p.wait_for(at_prompt, "bash's prompt after the game")
        p.line('echo "status $?"')
        p.wait_text("status 255")
        self.leave(p)

    def test_ctrl_z_is_no_key_when_stops_were_ignored_from_the_start(self):
        p, _ = self.shell()
        p.line("trap '' TSTP")
        game = self.start_game(p)
        p.keys("C-z")
        # Keys after it reach the game: it was never stopped, nor left its screen.
        p.line("me")
        p.wait_text("> half a name")
        self.assertEqual(flags(p)["alternate_on"], "1")
        self.assertNotEqual(state(game), "T")
        p.keys("C-c")
        p.wait_for(at_prompt, "bash's prompt after the game")
        self.assertNotIn("Stopped", "\n".join(p.text()))
        self.leave(p)

    def test_without_job_control_the_game_plays_on(self):
        p = Pane(SERVER, [MORV, "-C", "{dir}/words", "--clock", "12:00:00.00"],
                 env={"TERM": "tmux-256color"}, keep=120)
        self.addCleanup(p.close)
        subprocess.run([MORV, "--init", "-C", os.path.join(p.dir, "words")], check=True,
                       capture_output=True, timeout=60)
        p.start()
        p.wait_text(NAME_QUESTION)
        p.type("half a na")
        p.wait_text("> half a na")
        game_modes = tty_settings(p)
        p.keys("C-z")
        p.line("me")
        p.wait_text("> half a name")
        self.assertEqual(flags(p)["alternate_on"], "1")
        self.assertEqual(tty_settings(p), game_modes)
        self.assertNotEqual(state(p.program_pid()), "T")
        p.keys("C-c")
        self.assertEqual(p.wait_exit(), 255)
        before, after = p.terminal_settings()
        self.assertEqual(after, before)


def main():
    if not os.access(MORV, os.X_OK) or not os.access("/bin/bash", os.X_OK):
        print("the morv program or bash is missing: skipped")
        return 77

    def start():
        global SERVER
        SERVER = Server("suspend")

    return tmux_pane.unittest_main(MORV, "the morv program", start, WATCHDOG_S, tools=("tmux", "bash"))


if __name__ == "__main__":
    sys.exit(main())
