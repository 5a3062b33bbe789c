#!/usr/bin/env python3
"""The terminal console in a real terminal (tmux, private server, empty config).

Runs the console driver (MORV_TERM_DRIVER) and the game (MORV_BIN) in tmux
panes and checks what the terminal shows, the keys, the ways out and that the
terminal is given back exactly as it was. Exit status 77 (skipped) when tmux
or the driver is missing.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmux_pane  # noqa: E402
from game_texts import DEL_GLYPH, INTRO_FIRST, LOW_GLYPHS, NAME_QUESTION  # noqa: E402
from tmux_pane import UTF8, Pane, Server  # noqa: E402, F401 (UTF8 for the scripts that import this one)

DRIVER = os.environ.get("MORV_TERM_DRIVER", "")
MORV = os.environ.get("MORV_BIN", "")
# The one server of the tests that do not end it themselves (set in main).
SERVER = None
# The script ends itself, and what it started, before ctest's limit would kill it without a cleanup.
WATCHDOG_S = 540
# A game whose terminal is gone must end at once (in well under 2 s); the
# tests wait this long before they call it living on, so that a loaded machine
# or a sanitizer's exit-time check does not count as a fault.
GONE_BOUND_S = 30.0
GONE_EXPECTED_S = 2.0



def low_row():
    # Bytes 1..31 without the four that act (7, 8, 10, 13), then 127.
    return "low:" + "".join(g for b, g in enumerate(LOW_GLYPHS, 1) if b not in (7, 8, 10, 13)) + DEL_GLYPH


def high_rows():
    return ["high:" + bytes(range(s, s + 64)).decode("cp437") for s in (128, 192)]


def wrap(text, width=80):
    """A text as the screen shows it from column 1: rows of 80, trailing blanks gone."""
    return [text[i:i + width].rstrip() for i in range(0, max(len(text), 1), width)]


def parse_cells(text):
    """capture-pane -e output as rows of (char, attrs); the attributes carry on across lines."""
    state = {"fg": None, "bg": None, "bold": False, "blink": False, "reverse": False}
    rows, row = [], []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\x1b":
            m = re.match(r"\x1b\[([0-9;]*)m", text[i:])
            if not m:
                raise AssertionError("unexpected escape in capture: %r" % text[i:i + 12])
            codes = [int(c) if c else 0 for c in m.group(1).split(";")]
            j = 0
            while j < len(codes):
                c = codes[j]
                if c == 0:
                    state.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
                elif c == 1:
                    state["bold"] = True
                elif c == 22:
                    state["bold"] = False
                elif c == 5:
                    state["blink"] = True
                elif c == 25:
                    state["blink"] = False
                elif c == 7:
                    state["reverse"] = True
                elif c == 27:
                    state["reverse"] = False
                elif 30 <= c <= 37:
                    state["fg"] = c - 30
                elif 90 <= c <= 97:
                    state["fg"] = c - 90 + 8
                elif c == 39:
                    state["fg"] = None
                elif 40 <= c <= 47:
                    state["bg"] = c - 40
                elif 100 <= c <= 107:
                    state["bg"] = c - 100 + 8
                elif c == 49:
                    state["bg"] = None
                elif c in (38, 48) and j + 2 < len(codes) and codes[j + 1] == 5:
                    state["fg" if c == 38 else "bg"] = codes[j + 2]
                    j += 2
                j += 1
            i += m.end()
            continue
        if ch == "\n":
            rows.append(row)
            row = []
        else:
            row.append((ch, dict(state)))
        i += 1
    if row:
        rows.append(row)
    return rows


def pane_cells(pane):
    return parse_cells(pane.capture("-e"))


class TerminalCase(unittest.TestCase):
    def start(self, argv=None, server=None, **kw):
        pane = Pane(server or SERVER, argv or [DRIVER], **kw)
        self.addCleanup(pane.close)
        return pane.start()

    def assert_restored(self, pane):
        before, after = pane.terminal_settings()
        self.assertTrue(before)
        self.assertEqual(before, after, "stty -g differs after the run")
        self.assertEqual(pane.info("#{cursor_flag}"), "1", "cursor hidden after the run")
        self.assertEqual(pane.info("#{alternate_on}"), "0", "still on the alternate screen")

    def end(self, pane, status):
        self.assertEqual(pane.wait_exit(), status)
        self.assert_restored(pane)
        return pane.text()


class DriverScreen(TerminalCase):
    def test_every_byte_shows_as_its_glyph_and_no_escape_reaches_the_terminal(self):
        pane = self.start()
        rows = pane.wait_prompt()
        self.assertEqual(rows[0], "terminal check")
        self.assertEqual(rows[1], low_row())
        # 0xFF is a no-break space, which capture keeps at the end of the row.
        self.assertEqual(rows[2:4], high_rows())
        self.assertEqual(rows[4], "esc:←]2;PWNED←\\←[?1049l←[31mEND")
        self.assertNotIn("PWNED", pane.info("#{pane_title}"))
        self.assertEqual(pane.info("#{alternate_on}"), "1")
        self.assertEqual(rows[6], ">")
        self.assertEqual(pane.info("#{cursor_x},#{cursor_y}"), "2,6")
        # The rows below the text are blank, and nothing beyond.
        self.assertTrue(all(r == "" for r in rows[7:25]))

    def test_colours_in_sixteen_and_eight_colour_terminals(self):
        # (TERM, what DOS 14 on 1 becomes: fg, bold)
        for term, yellow, bold in (("tmux-256color", 11, False), ("screen", 3, True)):
            with self.subTest(term=term):
                pane = self.start(env={"TERM": term})
                pane.wait_prompt()
                cells = pane_cells(pane)
                first = cells[0][0][1]
                self.assertEqual((first["fg"], first["bg"]), (2, 0))
                y = cells[5][0][1]
                self.assertEqual((y["fg"], y["bg"], y["bold"]), (yellow, 4, bold))
                blink = cells[5][len("yellow on blue ")][1]
                self.assertEqual((blink["fg"], blink["blink"]), (2, True))
                grey = cells[5][len("yellow on blue blinking green ")][1]
                self.assertEqual((grey["fg"], grey["blink"], grey["bold"]), (7, False, False))
                self.assertEqual(cells[6][0][1]["fg"], 2)
                pane.close()

    def test_no_color_shows_attributes_only(self):
        pane = self.start(env={"NO_COLOR": "1"})
        pane.wait_prompt()
        cells = pane_cells(pane)
        used = {(a["fg"], a["bg"]) for row in cells for _, a in row}
        self.assertEqual(used, {(None, None)})
        y = cells[5][0][1]
        self.assertTrue(y["reverse"] and y["bold"])  # blue background, bright foreground
        self.assertFalse(cells[0][0][1]["reverse"])
        self.assertTrue(cells[5][len("yellow on blue ")][1]["blink"])

    def test_ascii_locale_shows_stand_ins_of_the_same_width(self):
        pane = self.start(env={"LC_ALL": "C"})
        rows = pane.wait_prompt()
        self.assertEqual(rows[0], "terminal check")
        for r in rows[1:5]:
            self.assertTrue(all(" " <= c <= "~" for c in r), r)
        self.assertEqual([len(r) for r in rows[1:3]], [len(low_row()), 69])
        self.assertIn(len(rows[3]), (68, 69))  # byte 255 may stand in as a blank, which capture drops
        self.assertRegex(rows[4], r"^esc:[^\x1b]\]2;PWNED[^\x1b]\\[^\x1b]\[\?1049l[^\x1b]\[31mEND$")
        pane.line("quit")
        after = self.end(pane, 0)
        self.assertIn("duck", after)
        self.assertTrue(all(" " <= c <= "~" for r in after for c in r))

    def test_flash_clears_to_black_and_bell_is_harmless(self):
        pane = self.start()
        pane.wait_prompt()
        pane.line("flash")
        rows = pane.wait_text("flashed")
        self.assertEqual(rows[0], "flashed")
        self.assertEqual(rows[1], ">")
        cells = pane_cells(pane)
        self.assertTrue(all(a["bg"] in (0, None) for row in cells[:25] for _, a in row))
        # What follows the flash is green on black again.
        self.assertEqual({(a["fg"], a["bg"]) for _, a in cells[0][:len("flashed")]}, {(2, 0)})
        pane.line("bell")
        # Not wait_text("bell"): the typed line shows that word before the answer comes.
        pane.wait_for(lambda rows: rows[2:4] == ["bell", ">"], "the bell's line and the prompt after it")


class DriverKeys(TerminalCase):
    def test_line_editing_keys(self):
        pane = self.start()
        pane.wait_prompt()
        # (what is sent: text or key names, what the line holds)
        cases = [
            (["hello é"], "hello é"),
            (["abcd", "BSpace"], "abc"),
            (["abcd", "C-s"], "abc"),
            (["abcd", "C-h"], "abc"),
            (["abc", "Escape", "xy"], "xy"),
            (["abc", "C-a", "z"], "z"),
            (["a", "Left", "Right", "Up", "Down", "Home", "End", "DC", "F1", "F12", "Tab", "C-b", "b"], "ab"),
            (["a", "M-x", "b"], "xb"),  # Alt-x comes as Escape then x
            (["a", "C-Left", "hex:1b5b39397e", "hex:1b5b313b3130337e", "b"], "ab"),  # sequences curses does not know
            (["≡½", "€", "x"], "≡½x"),  # glyphs of 0xF0 and 0xAB; the euro sign has no byte
            (["x" * 130], "x" * 126),
            (["BSpace", "C-a"], ""),
        ]
        names = {"BSpace", "C-s", "C-h", "Escape", "C-a", "Left", "Right", "Up", "Down", "Home", "End",
                 "DC", "F1", "F12", "Tab", "C-b", "M-x", "C-Left"}
        for n, (sends, want) in enumerate(cases):
            with self.subTest(sends=sends):
                pane.line("clear")
                pane.wait_for(lambda r: r[0] == ">" and r[1] == "", "the cleared screen")
                for s in sends:
                    if s in names:
                        pane.keys(s)
                    elif s.startswith("hex:"):
                        h = s[4:]
                        pane.tmux("send-keys", "-t", pane.name, "-H", *[h[i:i + 2] for i in range(0, len(h), 2)])
                    else:
                        pane.type(s)
                pane.keys("Enter" if n % 2 == 0 else "C-j")
                # The echo on the prompt row, then the line as the program got it.
                expected = wrap("> " + want) + wrap("you typed [%s]" % want) + [">"]
                pane.wait_for(lambda r: r[:len(expected)] == expected, "\n".join(expected))
        pane.line("quit")
        rows = self.end(pane, 0)
        at = rows.index("> quit")
        self.assertEqual(rows[at + 1:at + 3], ["duck", ""])

    def test_a_lone_escape_clears_the_line_once_its_delay_has_passed(self):
        # Nothing follows the Escape: only the time that passes tells it from
        # the start of a key sequence.
        pane = self.start()
        pane.wait_prompt()
        pane.line("clear")
        pane.wait_for(lambda r: r[0] == ">" and r[1] == "", "the cleared screen")
        pane.type("abc")
        pane.wait_for(lambda r: r[0] == "> abc", "the typed line")
        pane.keys("Escape")
        pane.wait_for(lambda r: r[0] == ">", "the line cleared by the Escape alone")
        pane.line("xy")
        pane.wait_for(lambda r: r[:3] == ["> xy", "you typed [xy]", ">"], "the line typed after it")
        pane.line("quit")
        self.end(pane, 0)

    def test_keys_typed_during_a_pause_wait_for_the_next_read(self):
        pane = self.start()
        pane.wait_prompt()
        pane.line("pause 4000")
        pane.wait_text("pausing")
        pane.line("abc")
        time.sleep(0.3)
        # Every look before the pause is over: nothing of the keys (a loaded
        # machine may leave no look in the pause; the order below still tells).
        while True:
            rows = pane.text()
            if "paused" in rows:
                break
            self.assertFalse(any("abc" in r for r in rows), "type-ahead echoed during the pause")
            time.sleep(0.05)
        rows = pane.wait_text("you typed [abc]")
        at = rows.index("pausing")
        self.assertEqual(rows[at + 1:at + 4], ["paused", "> abc", "you typed [abc]"])


class DriverWaysOut(TerminalCase):
    def test_every_way_out_gives_the_terminal_back(self):
        def half_line(then):
            def act(p):
                p.type("half a line")
                p.wait_text("> half a line")
                then(p)
            return act

        def in_pause(then):
            # Long enough that a loaded machine does not see it end before the signal.
            def act(p):
                p.line("pause 30000")
                p.wait_text("pausing")
                then(p)
            return act

        def ctrl_c(p):
            p.keys("C-c")

        def kill(sig):
            return lambda p: os.kill(p.program_pid(), sig)

        # (name, what to do once the prompt is there, exit status, last row shown)
        cases = [
            ("Ctrl-C in a read", half_line(ctrl_c), 255, "> half a line^C"),
            ("Ctrl-C in a pause", in_pause(ctrl_c), 255, "^C"),
            ("SIGINT", half_line(kill(signal.SIGINT)), 255, "> half a line^C"),
            ("SIGINT in a pause", in_pause(kill(signal.SIGINT)), 255, "^C"),
            ("SIGTERM", half_line(kill(signal.SIGTERM)), 128 + signal.SIGTERM, "> half a line"),
            ("SIGTERM in a pause", in_pause(kill(signal.SIGTERM)), 128 + signal.SIGTERM, "pausing"),
            ("SIGHUP", half_line(kill(signal.SIGHUP)), 128 + signal.SIGHUP, "> half a line"),
        ]
        # A crash cannot print the last screen, but it still gives the terminal back.
        crash = ("abort", lambda p: p.line("crash"), 128 + signal.SIGABRT, None)
        for name, act, status, last in cases + [crash]:
            with self.subTest(name):
                pane = self.start()
                pane.wait_prompt()
                act(pane)
                rows = self.end(pane, status)
                if last is not None:
                    self.assertEqual(rows[0], "terminal check")
                    self.assertNotIn("paused", rows)
                    self.assertEqual([r for r in rows if r][-1], last)
                pane.close()


    def test_a_closed_window_ends_the_program(self):
        pane = self.start(shell_ignores_hangup=True)
        pane.wait_prompt()
        # No SIGHUP reaches the program here: it has to notice that its reads fail.
        pane.tmux("kill-pane", "-t", pane.name)
        self.assertEqual(pane.wait_exit(), 128 + signal.SIGHUP)


class DriverDrawing(TerminalCase):
    def test_scrolling_is_cheap_in_bytes(self):
        # "scroll" draws every line as it is written, so each one scrolls the
        # terminal; "flood" writes them all before the next drawing. A terminal
        # that erases in the current colour (xterm-256color: bce) needs nothing
        # but the text; one that does not (tmux-256color) has every row the
        # scroll brings in filled with blanks by ncurses, 80 more bytes a line.
        # Repainting the screen instead of scrolling would cost about 2,000.
        line = "line %d of the flood: the quick brown fox jumps over the lazy dog"
        n = 300
        for term, command in (("xterm-256color", "scroll"), ("tmux-256color", "scroll"),
                              ("tmux-256color", "flood")):
            with self.subTest(term=term, command=command):
                pane = self.start(env={"TERM": term})
                pane.wait_prompt()
                log = os.path.join(pane.dir, "out.bin")
                # The pane's output is kept for the pipe from here on; the file is
                # whole once the command that writes it has ended.
                pane.tmux("pipe-pane", "-t", pane.name, "cat >> '%s'; : > '%s.end'" % (log, log))
                pane.line("%s %d" % (command, n))
                rows = pane.wait_for(lambda r: r[23].startswith("line %d " % n) and r[24] == ">", "the lines")
                self.assertEqual(rows[:24], [line % i for i in range(n - 23, n + 1)])
                pane.tmux("pipe-pane", "-t", pane.name)
                deadline = time.monotonic() + tmux_pane.TMUX_TIMEOUT_S
                while not os.path.exists(log + ".end"):
                    self.assertLess(time.monotonic(), deadline, "the pane's pipe never ended")
                    time.sleep(0.01)
                with open(log, "rb") as f:
                    sent = len(f.read())
                written = sum(len(line % i) for i in range(1, n + 1)) + len("%s %d" % (command, n)) + len("> ")
                print("\n%s %s: %d bytes to the terminal for %d characters written, %.3f a character"
                      % (term, command, sent, written, sent / written), file=sys.stderr)
                # The screen's text went through the log: the bounds below count every byte.
                self.assertGreaterEqual(sent, sum(len(r) for r in rows[:24]))
                if command == "flood":
                    # Only the last screenful is drawn.
                    self.assertLess(sent, 2 * 80 * 25)
                elif term == "xterm-256color":
                    self.assertLessEqual(sent / written, 2.0)
                else:
                    self.assertLess(sent / n, len(line % n) + 80 + 60)
                pane.close()

    def test_small_terminal_shows_a_notice_and_recovers_on_resize(self):
        pane = self.start(size=(80, 24))
        # The notice comes with the first drawing, before the driver's screen:
        # waited for together with that screen's prompt.
        rows = pane.wait_for(lambda r: "needs an 80x25 terminal" in r[23] and r[6] == ">",
                             "the notice under the known screen")
        self.assertEqual(rows[23], "morv needs an 80x25 terminal (this one is 80x24) — make this window larger")
        self.assertEqual(rows[0], "terminal check")
        self.assertEqual(rows[6], ">")
        # Enough lines to reach the bottom: the rows shown follow the cursor.
        pane.line("flood 30")
        rows = pane.wait_for(lambda r: r[22] == ">", "the prompt on the last row shown")
        self.assertTrue(rows[21].startswith("line 30 of the flood"))
        self.assertIn("needs an 80x25 terminal", rows[23])
        pane.tmux("resize-window", "-t", pane.name, "-x", "80", "-y", "25")
        rows = pane.wait_for(lambda r: len(r) >= 25 and r[24] == ">", "the full screen after the resize")
        self.assertFalse(any("needs an 80x25" in r for r in rows))
        self.assertTrue(rows[23].startswith("line 30 of the flood"))
        # Narrow and tall: every row shown is cut at the edge, the notice goes below the model.
        pane.tmux("resize-window", "-t", pane.name, "-x", "60", "-y", "30")
        rows = pane.wait_text("needs an 80x25")
        self.assertEqual(rows[25], "morv needs an 80x25 terminal — make this window larger")
        self.assertEqual(rows[24], ">")
        self.assertEqual(rows[23], ("line 30 of the flood: the quick brown fox jumps over the lazy dog")[:60])
        pane.line("quit")
        self.end(pane, 0)


@unittest.skipUnless(os.access(MORV, os.X_OK), "the morv binary is not built")
class Game(TerminalCase):
    def test_missing_word_file_report_stays_readable(self):
        pane = self.start([MORV])
        rows = self.end(pane, 2)
        self.assertTrue(any(r.startswith("Runtime error 2 at ") and r.endswith(".") for r in rows), rows)

    def word_files(self):
        words = tempfile.mkdtemp(prefix="morv-words-")
        self.addCleanup(shutil.rmtree, words, True)
        subprocess.run([MORV, "--init", "-C", words], check=True, capture_output=True, timeout=60)
        return words

    def test_introduction_in_real_time_then_ctrl_c(self):
        pane = self.start([MORV, "-C", self.word_files()])
        # The first line stays alone on the screen for 2.2 seconds.
        rows = pane.wait_text(INTRO_FIRST)
        self.assertEqual(rows[0], INTRO_FIRST)
        rows = pane.wait_text(NAME_QUESTION)
        at = rows.index(NAME_QUESTION)
        self.assertEqual(rows[at - 1], "else decides to show up are here...")
        self.assertEqual(rows[at + 1], ">")
        # The story began at row 12 after the clear; 19 lines from there and the
        # name question have scrolled it up by seven rows, to row 5.
        self.assertEqual(rows.index("You stumble around the the mounds of murky nondescript stuff, pushing"), 4)
        self.assertEqual(at, 23)
        cells = pane_cells(pane)
        self.assertEqual((cells[at][0][1]["fg"], cells[at][0][1]["bg"]), (2, 0))  # green on black
        pane.keys("C-c")
        rows = self.end(pane, 255)
        self.assertEqual([r for r in rows if r][-1], "> ^C")

    def test_a_whole_run_to_duck(self):
        words = self.word_files()
        pane = self.start([MORV, "-C", words, "--clock", "12:00:00.00"])
        pane.wait_text(NAME_QUESTION)
        pane.line("no")
        pane.wait_text("Porcupine King: WeLl...oK tHEn...BOB it iS...")
        # "END" as the last word of a line ends the run after the main cycle;
        # one such line at each prompt the cycle still shows.
        status = os.path.join(pane.dir, "status")
        for _ in range(20):
            # A screen caught blank while it is redrawn is not yet the next prompt.
            before = pane.text()
            pane.line("the end")
            pane.wait_for(lambda r: os.path.exists(status) or (r != before and [x for x in r if x][-1:] == [">"]),
                          "the next prompt or the end")
            if os.path.exists(status):
                break
        rows = self.end(pane, 0)
        self.assertEqual([r for r in rows if r][-1], "duck", "\n".join(rows))
        with open(os.path.join(words, "memory"), "rb") as f:
            self.assertIn(b"the end", f.read())

class EndsWithItsTerminal(TerminalCase):
    """The tmux server goes (every window closes at once) while the game is
    busy: the game ends with its terminal, whatever it was doing."""

    def test_the_game_ends_when_its_terminal_goes(self):
        def game(*args):
            return lambda words: [MORV, "-C", words, *args]

        def flood_reached(n):
            def reached(rows):
                seen = [int(r.split()[1]) for r in rows if r.startswith("line ") and r.split()[1].isdigit()]
                return max(seen, default=0) >= n
            return reached

        def typing(text):
            def act(p):
                p.wait_text(NAME_QUESTION)
                p.type(text)
                p.wait_text("> " + text)
            return act

        def scrolling(p):
            p.wait_prompt()
            p.line("scroll 100000")
            p.wait_for(flood_reached(300), "line 300 of the flood")

        # (what the game is doing, its command, the terminal's size, what to wait for)
        cases = [
            ("in the introduction's first pause", game(), (80, 25), lambda p: p.wait_text(INTRO_FIRST)),
            ("in the introduction's pauses, later", game(), (80, 25),
             lambda p: p.wait_text("Welcome to MORV communication device V1.618!!")),
            ("reading a line", game("--clock", "12:00:00.00"), (80, 25), typing("half a na")),
            ("showing the small-terminal notice", game("--clock", "12:00:00.00"), (80, 24),
             lambda p: (p.wait_text("needs an 80x25 terminal"), typing("bo")(p))),
            ("writing a long output", lambda words: [DRIVER], (80, 25), scrolling),
        ]
        if not os.access(MORV, os.X_OK):
            cases = cases[-1:]
        for name, argv, size, ready in cases:
            with self.subTest(name):
                server = Server("gone")
                self.addCleanup(server.kill)
                words = tempfile.mkdtemp(prefix="morv-words-")
                self.addCleanup(shutil.rmtree, words, True)
                if argv(words)[0] == MORV:
                    subprocess.run([MORV, "--init", "-C", words], check=True, capture_output=True, timeout=60)
                pane = self.start(argv(words), server=server, size=size)
                ready(pane)
                pane.program_pid()
                began = time.monotonic()
                server("kill-server")
                gone = pane.program_gone(GONE_BOUND_S)
                self.assertIsNotNone(gone, "the program lives on %d s after its terminal went" % GONE_BOUND_S)
                took = time.monotonic() - began
                print("\n%s: gone %.3f s after its terminal%s" % (
                    name, took, "" if took <= GONE_EXPECTED_S else
                    " (more than %g s: a loaded machine?)" % GONE_EXPECTED_S), file=sys.stderr)


def main():
    def start():
        global SERVER
        SERVER = Server("check")

    return tmux_pane.unittest_main(DRIVER, "the console driver", start, WATCHDOG_S)


if __name__ == "__main__":
    sys.exit(main())
