#!/usr/bin/env python3
"""The game (MORV_BIN) on the terminal console in tmux: word files full of
escape sequences change neither the pane's title nor its modes, and every way
out (a run-time error in the middle of a run, Ctrl-C in a pause, in a read and
in the middle of the introduction's output, SIGTERM, SIGHUP, the terminal
going away) gives the terminal back: `stty -g` as before, the cursor visible,
the main screen. With MORV_TERM_DRIVER, Ctrl-C and SIGINT in the middle of a
long burst of output as well.

tmux runs on a private socket with an empty configuration; panes are 80x25,
stay on exit, and the escape time is 0. Exit status 77 (skipped) when tmux or
the binary is missing."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmux_pane  # noqa: E402
from game_texts import INTRO_FIRST, NAME_QUESTION, WELCOME, crlf  # noqa: E402, F401 (the texts for terminal_signals)
from tmux_pane import Pane, Server  # noqa: E402

MORV = os.environ.get("MORV_BIN", "")
DRIVER = os.environ.get("MORV_TERM_DRIVER", "")
# The one server for every pane (set in main).
SERVER = None
# The script ends itself, and what it started, before ctest's limit would kill it without a cleanup.
WATCHDOG_S = 540


# What the pane shows about the terminal's modes: nothing a word file holds may change them.
MODES = ("pane_title", "window_name", "alternate_on", "cursor_flag", "insert_flag", "keypad_cursor_flag",
         "keypad_flag", "mouse_any_flag", "mouse_button_flag", "mouse_all_flag", "mouse_standard_flag",
         "mouse_sgr_flag", "mouse_utf8_flag", "origin_flag", "wrap_flag", "scroll_region_upper",
         "scroll_region_lower")

ESCAPES = (b"\x1b]2;pwned\x07"           # the title
           b"\x1b]0;pwned\x1b\\"          # the title and icon, ended by ST
           b"\x1bkpwned\x1b\\"            # tmux's window name
           b"\x1b[?1049l\x1b[?47l"        # leave the alternate screen
           b"\x1b[?1000h\x1b[?1003h\x1b[?1006h"  # mouse reports
           b"\x1b[?25l"                   # hide the cursor
           b"\x1b[4h\x1b[?1h\x1b=\x1b[?6h\x1b[?7l\x1b[5;10r"  # insert, keypad, origin, wrap, region
           b"\x9b?25l\x9d2;pwned\x9c")     # the same in 8-bit controls


def pane_modes(p):
    values = p.info("\t".join("#{%s}" % m for m in MODES)).split("\t")
    return dict(zip(MODES, values))


def init_words(path):
    subprocess.run([MORV, "--init", "-C", path], check=True, capture_output=True, timeout=60)


class Case(unittest.TestCase):
    def pane(self, argv, prefix=()):
        """A program in a pane of its own (started by start()); "{words}" in argv is a
        directory of its own for word files."""
        p = Pane(SERVER, [a.replace("{words}", "{dir}/words") for a in argv], env={"TERM": "tmux-256color"},
                 prefix=prefix, keep=120)
        p.words = os.path.join(p.dir, "words")
        os.mkdir(p.words)
        self.addCleanup(p.close)
        return p

    def game(self, virtual_clock=True, prefix=()):
        p = self.pane([MORV, "-C", "{words}"] + (["--clock", "12:00:00.00"] if virtual_clock else []), prefix)
        init_words(p.words)
        return p

    def assert_given_back(self, p, status):
        self.assertEqual(p.wait_exit(), status)
        before, after = p.terminal_settings()
        self.assertTrue(before)
        self.assertEqual(after, before, "stty -g differs after the run")
        self.assertEqual(p.info("#{cursor_flag}"), "1", "the cursor is hidden after the run")
        self.assertEqual(p.info("#{alternate_on}"), "0", "still on the alternate screen")
        rows = p.text()
        return [r for r in rows if r]


def past_the_name(p):
    p.wait_text(NAME_QUESTION)
    p.line("bob")
    p.wait_for(lambda rows: any(r.startswith(">") for r in rows[rows.index("> bob") + 1:] if r)
               if "> bob" in rows else False, "the first prompt after the name")


class WaysOut(Case):
    def test_each_way_out_gives_the_terminal_back(self):
        def sig(s):
            return lambda p: os.kill(p.program_pid(), s)

        def at_start(then):
            # During the 800 ms in which the tables are emptied, before anything is shown.
            def act(p):
                p.wait_mode("alternate_on", "1")
                then(p)
            return act

        def in_first_pause(then):
            # The first line stays alone for 2.2 seconds.
            def act(p):
                p.wait_text(INTRO_FIRST)
                then(p)
            return act

        def in_introduction(then):
            # The credits come line by line, with short pauses, for 1.3 seconds more.
            def act(p):
                p.wait_text(WELCOME)
                then(p)
            return act

        def at_name(then):
            def act(p):
                p.wait_text(NAME_QUESTION)
                p.keys("-l", "half a na")
                p.wait_text("> half a na")
                then(p)
            return act

        def in_main_cycle(then):
            def act(p):
                past_the_name(p)
                then(p)
            return act

        ctrl_c = lambda p: p.keys("C-c")  # noqa: E731

        # (name, virtual clock?, what to do, exit status, last row shown, a row that must not be there)
        cases = [
            # (Whether the first line is there yet depends on how fast tmux answers.)
            ("Ctrl-C at the start", False, at_start(ctrl_c), 255, "^C", None),
            ("Ctrl-C in the first pause", False, in_first_pause(ctrl_c), 255, "^C", "You stumble around"),
            ("Ctrl-C while the introduction is written", False, in_introduction(ctrl_c), 255, "^C",
             NAME_QUESTION),
            ("Ctrl-C in the name's read", True, at_name(ctrl_c), 255, "> half a na^C", None),
            ("Ctrl-C in a read of the main cycle", True, in_main_cycle(ctrl_c), 255, None, None),
            ("SIGTERM in the first pause", False, in_first_pause(sig(signal.SIGTERM)), 128 + 15, INTRO_FIRST,
             "You stumble around"),
            ("SIGTERM in a read of the main cycle", True, in_main_cycle(sig(signal.SIGTERM)), 128 + 15, None,
             None),
            ("SIGHUP in the name's read", True, at_name(sig(signal.SIGHUP)), 128 + 1, "> half a na", None),
            ("SIGHUP while the introduction is written", False, in_introduction(sig(signal.SIGHUP)), 128 + 1,
             None, NAME_QUESTION),
        ]
        for name, clock, act, status, last, absent in cases:
            with self.subTest(name):
                p = self.game(virtual_clock=clock).start()
                act(p)
                rows = self.assert_given_back(p, status)
                if last is not None:
                    self.assertEqual(rows[-1], last, "\n".join(rows))
                if status == 255:
                    self.assertTrue(rows[-1].endswith("^C"), "\n".join(rows))
                if absent is not None:
                    self.assertFalse(any(absent in r for r in rows), "\n".join(rows))
                # Nothing is saved on these ways out.
                self.assertNotIn("fecalmatter.dmp", os.listdir(p.words))
                p.close()

    def test_a_run_time_error_in_the_middle_of_a_run(self):
        # "actions" is read again at the top of every main cycle: removed while
        # the game runs, it ends the run there, after screens of drawing.
        p = self.game().start()
        past_the_name(p)
        os.unlink(os.path.join(p.words, "actions"))
        def over(rows):
            return p.ended() or any(r.startswith("Runtime error") for r in rows)

        for _ in range(30):
            before = p.text()
            if over(before):
                break
            p.line("hello there")
            p.wait_for(lambda r: over(r) or r != before, "the next screen")
        rows = self.assert_given_back(p, 2)
        # The report is the last thing the game showed; after it, once the
        # terminal is given back, the one line of standard error that says it
        # again with the reason (wrapped at the pane's edge).
        report = "Runtime error 2 at LoadActions (actions)."
        self.assertIn(report, rows, "\n".join(rows))
        after = "".join(rows[len(rows) - 1 - rows[::-1].index(report) + 1:])
        self.assertTrue(after.startswith("morv: Runtime error 2 at LoadActions (actions): No such file or directory; "
                                         "'morv --init' writes"), "\n".join(rows))
        self.assertNotIn("fecalmatter.dmp", os.listdir(p.words))

    def test_the_terminal_going_away_ends_the_run(self):
        # Closing the window hangs the terminal up: the game must not live on.
        p = self.game().start()
        p.wait_text(NAME_QUESTION)
        p.hang_up()
        self.assertIsNotNone(p.program_gone(30), "the game lives on after its terminal is gone")

    def test_the_terminal_going_away_without_a_hangup_signal(self):
        # Started in a session of its own (setsid), the game gets no SIGHUP when
        # its terminal goes; its reads then fail at once, and it must still end
        # rather than read on for ever at full speed.
        p = self.game(prefix=["setsid"]).start()
        p.wait_text(NAME_QUESTION)
        p.hang_up()
        self.assertIsNotNone(p.program_gone(30), "the game reads on for ever after its terminal is gone")


def flood_reached(rows):
    """The number of the last line of the driver's flood on the screen, or 0."""
    seen = [int(r.split()[1]) for r in rows if r.startswith("line ") and r.split()[1].isdigit()]
    return max(seen, default=0)


@unittest.skipUnless(os.access(DRIVER, os.X_OK), "the console driver (MORV_TERM_DRIVER) is not built")
class LongOutput(Case):
    """Ctrl-C and SIGINT in the middle of a long burst of output: the console
    driver writes thousands of lines, each drawn as it comes."""

    def test_interrupt_in_the_middle_of_a_long_output(self):
        for name, act in (("Ctrl-C", lambda p: p.keys("C-c")),
                          ("SIGINT", lambda p: os.kill(p.program_pid(), signal.SIGINT))):
            with self.subTest(name):
                p = self.pane([DRIVER]).start()
                p.wait_for(lambda rows: any(r.startswith(">") for r in rows), "the prompt")
                p.line("scroll 100000")
                p.wait_for(lambda rows: flood_reached(rows) >= 300, "line 300 of the flood")
                act(p)
                rows = self.assert_given_back(p, 255)
                self.assertEqual(rows[-1], "^C", "\n".join(rows))
                # It stopped in the middle: the flood's last line never came.
                self.assertLess(flood_reached(rows), 100000)
                p.close()


def without_name(modes):
    return {k: v for k, v in modes.items() if k != "window_name"}


class TerminalSafety(Case):
    """Word files full of escape sequences: every byte is drawn as its glyph,
    so the pane's title and modes stay what the game itself sets."""

    LINES = ["bob"] + ["hello X %d" % i for i in range(12)]

    def play_and_watch(self, rows_of):
        p = self.game()
        for name, rows in rows_of.items():
            with open(os.path.join(p.words, name), "wb") as f:
                f.write(crlf(rows))
        p.start()
        p.wait_text(NAME_QUESTION)
        initial_title = p.info("#{pane_title}")
        seen = []
        modes = []
        for line in self.LINES:
            before = p.text()
            p.line(line)
            rows = p.wait_for(lambda r: r != before, "the screen after %r" % line)
            time.sleep(0.15)
            seen += p.text()
            modes.append(pane_modes(p))
        for _ in range(40):
            before = p.text()
            if p.ended() or "duck" in before:
                break
            p.line("END")
            p.wait_for(lambda r: p.ended() or r != before, "the next screen")
        self.assertEqual(p.wait_exit(), 0)
        before, after = p.terminal_settings()
        self.assertEqual(after, before)
        return initial_title, seen, modes, pane_modes(p)

    def test_escape_sequences_in_word_files_change_no_mode(self):
        def files(row_of):
            out = {}
            for name, n in (("memory", 40), ("maggot", 20), ("nord", 20), ("verns", 20), ("bird", 21)):
                rows = [row_of(name)] * n
                if name == "bird":
                    rows[9:] = [b"X"] * 12  # so Ed babbles with rows 1 to 9
                out[name] = rows
            return out

        clean = self.play_and_watch(files(lambda name: name.upper().encode() + b"<plain words>"))
        laden = self.play_and_watch(files(lambda name: name.upper().encode() + b"<" + ESCAPES + b">"))
        title0, seen, modes, after = laden
        c_title0, _, c_modes, c_after = clean
        # The escapes were on the screen, as glyphs.
        self.assertTrue(any("←]2;pwned←]0;pwned←\\←kpwned←\\←[?1049l" in r for r in seen), "\n".join(seen[-25:]))
        self.assertNotIn("pwned", title0)
        for i, (m, c) in enumerate(zip(modes, c_modes)):
            with self.subTest(after_line=self.LINES[i]):
                self.assertNotIn("pwned", m["pane_title"] + m["window_name"])
                # The window's name follows whichever process tmux last saw in front.
                self.assertEqual(without_name(m), without_name(c))
        self.assertEqual(modes[-1]["alternate_on"], "1")
        self.assertEqual(modes[-1]["mouse_any_flag"], "0")
        self.assertEqual(modes[-1]["cursor_flag"], "1")
        self.assertEqual(without_name(after), without_name(c_after))
        self.assertEqual((after["alternate_on"], after["cursor_flag"]), ("0", "1"))


def main():
    def start():
        global SERVER
        SERVER = Server("rel")

    return tmux_pane.unittest_main(MORV, "the morv binary", start, WATCHDOG_S)


if __name__ == "__main__":
    sys.exit(main())
