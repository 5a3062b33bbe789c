#!/usr/bin/python3
"""The page in a real browser: headless Chromium over the DevTools protocol,
the page served from build/web/site on 127.0.0.1. Every wait is for what the
screen shows (or the run's status), never a fixed sleep.

Usage: browser_test.py SITE_DIR NATIVE_MORV [ARTEFACT_DIR [CHECK...]] (an empty ARTEFACT_DIR: none)
Exit status 77 (skipped) when Chromium or python3-websocket is missing."""
import base64
import datetime
import io
import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

try:
    import cdp
except ImportError as e:
    print(f"SKIPPED browser tests: {e} (apt-get install python3-websocket; run with /usr/bin/python3)")
    sys.exit(77)

SITE, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ARTEFACTS = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else None
CLOCK = "12:00:00.00"
WORD_FILES = ["memory", "actions", "maggot", "bird", "nord", "verns"]

if not os.path.exists(cdp.CHROMIUM):
    print(f"SKIPPED browser tests: no Chromium at {cdp.CHROMIUM} (apt-get install chromium)")
    sys.exit(77)


def native_run(*sessions, files=None):
    """What the native binary shows for the same lines on the same clock, from
    the default word files with `files` (name -> bytes) written over them. Each
    session is a list of lines played in the same directory, one run after the
    other; the figures are those of the last run."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([NATIVE, "--init"], cwd=d, check=True, stdout=subprocess.DEVNULL, timeout=60)
        for name, data in (files or {}).items():
            open(os.path.join(d, name), "wb").write(data)
        for lines in sessions:
            p = subprocess.run([NATIVE, "--plain", "--clock", CLOCK], cwd=d, timeout=60,
                               input=("\n".join(lines) + "\n").encode(), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        kept = {n: open(os.path.join(d, n), "rb").read() if os.path.exists(os.path.join(d, n)) else None
                for n in ("memory", "fecalmatter.dmp")}
        return p.returncode, p.stdout.decode(), kept["memory"], kept["fecalmatter.dmp"]


def laid_out(stdout, width=None):
    """The plain console's text laid out in rows, as the page's screen and its text
    view lay it out: a line end starts the next row, a carriage return goes back to
    the row's start, a backspace one character, a bell writes nothing; with a
    width, a row that fills it moves on to the next. The last row is the cursor's."""
    rows, row, col = [], [], 0
    for ch in stdout:
        if ch == "\n":
            rows.append(row)
            row, col = [], 0
        elif ch == "\r":
            col = 0
        elif ch == "\b":
            col = max(col - 1, 0)
        elif ch == "\a":
            pass
        else:
            if col < len(row):
                row[col] = ch
            else:
                row.append(ch)
            col += 1
            if col == width:
                rows.append(row)
                row, col = [], 0
    rows.append(row)
    return ["".join(r) for r in rows]


def screen_rows(stdout):
    """The rows that the plain console's output fills on an 80-column screen
    (the last one holds the cursor), as the screen model fills them."""
    return [r.rstrip() for r in laid_out(stdout, 80)]


class Page:
    def __init__(self, browser, server, space):
        self.b, self.server, self.space = browser, server, space

    def open(self, query):
        self.b.open(self.server.url + "index.html?" + query)
        # Its text comes a frame after the screen's first frame (the class "starting" goes then).
        self.b.wait_for("window.morv && window.morv.screen && document.fonts.status === 'loaded' "
                        "&& !document.documentElement.classList.contains('starting')", what="the page")

    def start_fresh(self):
        """A run on the virtual clock from the default word files, at the name prompt."""
        self.open(f"clock={CLOCK}&fresh&space={self.space}")
        self.b.wait_text("do you have a name")

    def rows(self):
        return self.b.screen()["rows"]

    def prompt_row(self):
        s = self.b.screen()
        return s["rows"][s["cursor"]["row"] - 1].rstrip()

    def wait_prompt(self, text):
        self.b.wait_for(
            "(() => { const s = window.morv.screen(); return s.rows[s.cursor.row - 1].trimEnd() === "
            f"{json.dumps(text)}; }})()", what=f"the line {text!r} at the cursor")

    def stored(self, name):
        v = self.b.js(f"localStorage.getItem({json.dumps('morv:' + self.space + ':file:' + name)})")
        return None if v is None else v.encode("latin-1")

    def status(self):
        return self.b.js("window.morv.status()")

    def wait_end(self):
        return self.b.wait_for("window.morv.status() !== null", what="the end of the run") and self.status()

    def messages(self):
        return self.b.js("document.getElementById('messages').textContent")

    def screen_diff(self, stdout):
        """How the page's 25 rows differ from the last rows that the native
        run's output filled (the cursor's row last); [] when they are the same."""
        s = self.b.screen()
        page = [r.rstrip() for r in s["rows"]]
        at = s["cursor"]["row"]
        want = ([""] * 25 + screen_rows(stdout))[-at:] + [""] * (25 - at)
        return [f"row {i + 1}: page {a!r} vs native {b!r}" for i, (a, b) in enumerate(zip(page, want)) if a != b]

    def wait_same_screen(self, stdout, what="the screen", timeout=20):
        """Waits until the page shows what the native run ended with."""
        deadline = time.monotonic() + timeout
        while self.screen_diff(stdout):
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} differs from the native run's: " + "; ".join(self.screen_diff(stdout)[:4]))
            time.sleep(0.02)

    def play(self, lines):
        """Types each line once the program waits for one, until the run ends
        (keys typed after the end would reach the page's Play again)."""
        for n, line in enumerate(lines):
            if self.b.wait_for("window.morv.status() !== null ? 'ended' : window.morv.waiting() && 'waiting'",
                               what="the program's wait for a key") == "ended":
                return n
            self.b.line(line)
        return len(lines)

    def press_each(self, steps, wait):
        """Each step's keys (the browser's call and its arguments: BACKSPACE, ("type", "abc"),
        ("ctrl", "a"), ...), then `wait(what it leaves)` until the page shows what that step leaves."""
        for (how, *args), leaves in steps:
            getattr(self.b, how)(*args)
            wait(leaves)

    def upload(self, paths):
        """Chooses files in the import control, as a user does in its dialog."""
        doc = self.b.send("DOM.getDocument")
        node = self.b.send("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": "#import"})
        self.b.send("DOM.setFileInputFiles", {"nodeId": node["nodeId"], "files": paths})

    def import_over_the_defaults(self, files):
        """A fresh space whose default word files have `files` (name -> bytes) imported over
        them between runs, as a player chooses them; the next run is the caller's to start."""
        self.start_fresh()
        self.b.ctrl("c")
        self.wait_end()
        with tempfile.TemporaryDirectory() as d:
            for name, data in files.items():
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            self.upload([os.path.join(d, name) for name in files])
            said = "Imported " + ", ".join(files)
            self.b.wait_for(f"document.getElementById('messages').textContent.includes({json.dumps(said)})",
                            what="the import")

    def ended_offer(self):
        """The end-of-run line's text when it is shown, else None."""
        return self.b.js("document.getElementById('ended').hidden ? null : "
                         "document.getElementById('ended-text').textContent")

    def axe_violations(self, source):
        """What axe-core (its script's text: axe_source()) finds on the page as it stands, its
        folded parts opened: one text a violation."""
        self.b.js("document.querySelectorAll('details').forEach((d) => { d.open = true; }); true")
        if not self.b.js("typeof axe !== 'undefined'"):
            self.b.js(source + "; true")
        return self.b.js("axe.run(document, { resultTypes: ['violations'] }).then((r) => r.violations.map((v) => "
                         "v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))")

    def canvas_pixels(self, x, y, w, h):
        """The canvas's own pixels of a rectangle, as #rrggbb strings."""
        return self.b.js(f"""(() => {{
            const d = document.getElementById('screen').getContext('2d').getImageData({x}, {y}, {w}, {h}).data;
            const out = [];
            for (let i = 0; i < d.length; i += 4)
              out.push('#' + [d[i], d[i + 1], d[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join(''));
            return out; }})()""")


CHECKS = []


def axe_source():
    """axe-core's script: scripts/web_test.sh installs it from the npm registry, MORV_AXE names another."""
    axe = os.environ.get("MORV_AXE") or os.path.join(os.path.dirname(SITE), "npm", "node_modules", "axe-core",
                                                     "axe.min.js")
    assert os.path.exists(axe), f"no axe-core at {axe} (scripts/web_test.sh installs it)"
    with open(axe, encoding="utf-8") as f:
        return f.read()


def page_palette():
    """The 16 colours as the page's own script lists them."""
    with open(os.path.join(SITE, "morv-page.js"), encoding="utf-8") as f:
        found = re.search(r"const PALETTE = \[([^\]]*)\]", f.read())
    assert found, "no PALETTE in the page's script"
    colours = re.findall(r"'(#[0-9a-f]{6})'", found.group(1))
    assert len(colours) == 16, colours
    return colours


PALETTE = page_palette()
# The editing keys, as Page.press_each takes them.
BACKSPACE, ESCAPE = ("key", "Backspace", "Backspace", 8), ("key", "Escape", "Escape", 27)
UP, DOWN = ("key", "ArrowUp", "ArrowUp", 38), ("key", "ArrowDown", "ArrowDown", 40)
END = ["END", "END", "END"]  # the run ends at the end of its cycle: a reply or two may be asked first


def check(fn):
    CHECKS.append(fn)
    return fn


def key_of(space, name):
    return json.dumps("morv:" + space + ":file:" + name)


@check
def introduction_and_name_dialog(p):
    # The real clock: the story starts at row 12, after the first line's pause.
    credits = native_run([])[1].split("\n")[8:14]
    assert credits[0].startswith("Welcome to MORV") and credits[-1].startswith("No bandicoots"), credits
    p.open("fresh&space=" + p.space)
    p.b.wait_text("Oh...way to go")
    p.b.wait_text("You stumble around")
    s = p.b.screen()
    row = next(i for i, r in enumerate(s["rows"]) if "You stumble around" in r)
    assert row == 11, f"the story starts at row {row + 1}, not 12"
    text = s["rows"][row].rstrip()
    assert s["colours"][row][:2 * len(text)] == "20" * len(text), "the story is not green on black"
    p.b.wait_text(credits[-1])
    s = p.b.screen()
    rows = [r.rstrip() for r in s["rows"]]
    for line in credits:
        assert line in rows, f"the credit {line!r} is not a row of the screen"
        i = rows.index(line)
        assert s["colours"][i][:2 * len(line)] == "20" * len(line), f"the credit {line!r} is not green on black"
    p.b.wait_text("do you have a name", timeout=30)
    p.wait_prompt(">")
    s = p.b.screen()
    question = next(x for x in native_run([])[1].split("\n") if "do you have a name" in x)
    assert question.endswith("or shall I call you Bob?"), question
    assert s["rows"][s["cursor"]["row"] - 2].rstrip() == question, "the name question is not above the prompt"
    assert "No saved words were found" in p.messages(), "the first visit says nothing of the defaults"
    # A phone's keyboard: only the text arrives, in the visible input box.
    assert p.b.js("document.activeElement === document.getElementById('keys')"), "the input box has no focus"
    assert p.b.js("getComputedStyle(document.getElementById('keys')).display !== 'none'")
    p.b.send("Input.insertText", {"text": "Ann"})
    p.wait_prompt("> Ann")
    p.b.enter()
    p.b.wait_text("> Ann")


@check
def editing_keys_and_a_whole_session(p):
    # The last line has glyphs a keyboard types: they are the code page's bytes 130 and 176.
    lines = ["Bob", "hello there!", "/beat", "Ralph", "2", "/list", "I like caf\u00e9 \u2591", *END]
    status, expected, memory, dump = native_run(lines)
    assert status == 0, f"the native run ended with {status}"
    p.start_fresh()
    # The editing keys, each with the line it leaves at the cursor.
    p.press_each([(("type", "Bobx"), "> Bobx"), (BACKSPACE, "> Bob"), (("ctrl", "s"), "> Bo"),
                  (("type", "zz"), "> Bozz"), (ESCAPE, ">"), (("type", "q"), "> q"), (("ctrl", "a"), ">")],
                 p.wait_prompt)
    p.b.line("Bob")
    p.b.wait_text("> Bob")
    # The reply to a trailing "!" shows as the native binary shows it.
    reply = expected.split("> hello there!\n", 1)[1].split("\n")[0]
    assert reply.strip() and reply != reply.upper(), f"the native run gave no punctuation reply: {reply!r}"
    p.b.line("hello there!")
    p.b.wait_text(reply)
    # Up recalls the last line, Down goes back to the line being typed.
    p.b.wait_for("window.morv.waiting()", what="the next prompt")
    p.b.type("/b")
    p.b.key("ArrowUp", "ArrowUp", 38)
    p.b.wait_for("(() => { const s = window.morv.screen(); return s.rows[s.cursor.row - 1].trimEnd()"
                 ".endsWith('hello there!'); })()", what="the recalled line")
    p.b.key("ArrowDown", "ArrowDown", 40)
    p.b.wait_for("(() => { const s = window.morv.screen(); return s.rows[s.cursor.row - 1].trimEnd()"
                 ".endsWith('/b'); })()", what="the line being typed, back")
    p.b.key("Escape", "Escape", 27)
    # A slash dialogue: its two questions, then its story with the answers in it.
    p.b.line("/beat")
    p.b.wait_text("and who do you wish to beat?")
    p.b.line("Ralph")
    p.b.wait_text("and with what do you wish to beat Ralph silly with?")
    p.b.line("2")
    story = next(x for x in expected.split("\n") if "beating Ralph" in x).rstrip()
    p.b.wait_text(story)
    p.b.line("/list")
    echo = next(x for x in expected.split("\n") if x.endswith("/list"))
    p.b.wait_text(echo)
    listed = expected.split(echo + "\n", 1)[1].split("\n")[:20]
    assert listed[0] == "beat" and listed[-1] == "stuff", listed
    p.b.wait_for(f"window.morv.screen().rows.map((r) => r.trimEnd()).join('\\n').includes({json.dumps(chr(10).join(listed))})",
                 what="the twenty command words")
    if ARTEFACTS:
        shot = os.path.join(ARTEFACTS, "page-mid-game.png")
        p.b.screenshot(shot)
        data = open(shot, "rb").read()
        width, height = struct.unpack(">II", data[16:24])
        assert data[:8] == b"\x89PNG\r\n\x1a\n" and width == 1024 and height >= 400, (data[:8], width, height)
    p.play([lines[-4], *END])
    assert p.wait_end() == status
    # The whole session ends as the native one does: the last screen, the duck, the saved files.
    p.wait_same_screen(expected, "the last screen")
    assert "duck" in [r.rstrip() for r in p.rows()], "no duck at the end"
    assert p.stored("memory") == memory, "the page saved another memory than the native run"
    assert p.stored("fecalmatter.dmp") == dump, "fecalmatter.dmp differs from the native run's"
    assert p.ended_offer() == "The run has ended.", p.ended_offer()
    assert p.b.js("document.activeElement === document.getElementById('again')"), "Play again has no focus"


@check
def reload_keeps_what_the_cast_learned(p):
    first = ["Bob", "remember the purple llama", "I like cheese", *END]
    second = ["Ann", "what do you remember", "tell me more", "and more", *END]
    _, _, learned, _ = native_run(first)
    status, expected, memory, dump = native_run(first, second)
    assert learned != native_run([])[2], "the first run learned nothing to keep"
    p.open(f"clock={CLOCK}&space={p.space}")
    p.b.wait_text("do you have a name")
    p.play(first)
    assert p.wait_end() == 0
    assert p.stored("memory") == learned
    # The same address again, as the reload button does: the stored words are read.
    p.b.send("Page.reload", {"ignoreCache": True})
    p.b.wait_for("window.morv && window.morv.status() === null && "
                 "window.morv.screen().rows.join('').includes('do you have a name')", what="the next visit's run")
    assert "No saved words" not in p.messages(), p.messages()
    p.play(second)
    assert p.wait_end() == status == 0
    p.wait_same_screen(expected, "the second visit's last screen")
    assert p.stored("memory") == memory, "the second visit did not play from what the first learned"
    assert p.stored("fecalmatter.dmp") == dump


@check
def typeahead_during_pauses(p):
    # The real clock: keys typed while the introduction pauses are kept.
    p.open(f"fresh&space={p.space}")
    p.b.wait_text("Oh...way to go")
    p.b.type("Zed")
    p.b.wait_text("do you have a name", timeout=30)
    p.wait_prompt("> Zed")
    p.b.ctrl("c")
    assert p.wait_end() == 255


@check
def interrupt_during_a_pause(p):
    # The real clock: Ctrl-C ends the introduction's pause at once, not after it.
    p.open(f"fresh&space={p.space}")
    p.b.wait_text("Oh...way to go")
    p.b.ctrl("c")
    assert p.wait_end() == 255
    assert not any("do you have a name" in r for r in p.rows()), "the introduction went on after Ctrl-C"
    assert p.stored("fecalmatter.dmp") is None


@check
def acid_flash(p):
    lines = ["Bob", "/dose", "myself", "3"]
    _, expected, _, _ = native_run(lines)
    p.start_fresh()
    p.b.line("Bob")
    before = p.b.js("window.morv.greyFrames()")
    for line in lines[1:]:
        p.b.line(line)
    p.b.wait_text("hits of acid")
    assert p.b.js("window.morv.greyFrames()") > before, "no light grey screen was drawn"
    p.wait_same_screen(expected, "the screen after the flash")
    s = p.b.screen()
    row = next(i for i, r in enumerate(s["rows"]) if "hits of acid" in r)
    assert s["colours"][row][:4] == "2020", "after the flash the text is not green on black"
    p.b.ctrl("c")
    assert p.wait_end() == 255


@check
def overdose_ends_the_run(p):
    lines = ["Bob", "/dose", "myself", "25", "any key", "more", "more"]
    status, expected, memory, dump = native_run(lines)
    assert "Due to excessive overdose" in expected and status == 0, (status, expected[-300:])
    p.start_fresh()
    assert p.play(lines) < len(lines), "the overdose did not end the run"
    assert p.wait_end() == status
    p.wait_same_screen(expected, "the overdose's last screen")
    assert p.stored("memory") == memory and p.stored("fecalmatter.dmp") == dump
    assert p.ended_offer() == "The run has ended.", p.ended_offer()


@check
def interrupt_saves_nothing(p):
    p.start_fresh()
    memory = p.stored("memory")
    p.b.line("Bob")
    p.b.line("remember the llama")
    p.b.wait_text("> remember the llama")
    # During a run the word files are the game's: import and reset wait for its end.
    assert p.b.js("document.getElementById('import').disabled && document.getElementById('reset').disabled")
    p.b.ctrl("c")
    assert p.wait_end() == 255
    p.b.wait_text("^C")
    assert p.stored("memory") == memory, "the interrupt saved memory"
    assert p.stored("fecalmatter.dmp") is None, "the interrupt wrote fecalmatter.dmp"
    assert "> remember the llama" in [r.rstrip() for r in p.rows()], "the last screen did not stay"
    assert p.ended_offer() == "Interrupted: nothing was saved.", p.ended_offer()
    # Play again: a new run, from the same word files.
    p.b.js("document.getElementById('again').click()")
    p.b.wait_for("window.morv.status() === null && window.morv.screen().rows.join('').includes('do you have a name')",
                 what="the new run")
    assert p.ended_offer() is None


@check
def export_import_reset(p):
    lines = ["Bob", "remember the purple llama", *END]
    _, _, learned, _ = native_run(lines)
    defaults = native_run([])[2]
    p.open(f"clock={CLOCK}&space={p.space}")
    p.b.wait_text("do you have a name")
    p.play(lines)
    assert p.wait_end() == 0
    assert p.stored("memory") == learned != defaults
    kept = {n: p.stored(n) for n in WORD_FILES + ["fecalmatter.dmp"]}
    with tempfile.TemporaryDirectory() as d:
        # Export: the button downloads one zip of every kept file.
        p.b.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": d})
        p.b.js("document.getElementById('words').open = true; document.getElementById('export').click(); true")
        p.b.wait_event("Page.downloadWillBegin")
        path = os.path.join(d, "morv-words.zip")
        deadline = time.monotonic() + 20
        while not (os.path.exists(path) and zipfile.is_zipfile(path)):
            assert time.monotonic() < deadline, f"no download in {os.listdir(d)}"
            time.sleep(0.05)
        z = zipfile.ZipFile(path)
        assert z.testzip() is None
        # Each entry is dated the export's day (local time, as unzip shows it), a valid date.
        days = {datetime.date.today() + datetime.timedelta(days=k) for k in (-1, 0, 1)}
        for info in z.infolist():
            assert datetime.date(*info.date_time[:3]) in days, f"{info.filename} dated {info.date_time}"
        assert sorted(z.namelist()) == sorted(n for n in kept if kept[n] is not None), z.namelist()
        for name in z.namelist():
            assert z.read(name) == kept[name], f"{name} exported wrongly"
        # Reset asks first: declined, nothing changes; accepted, every file goes.
        for accept in (False, True):
            p.b.js("setTimeout(() => document.getElementById('reset').click(), 0); true")
            dialog = p.b.wait_event("Page.javascriptDialogOpening")
            assert dialog["params"]["type"] == "confirm"
            p.b.send("Page.handleJavaScriptDialog", {"accept": accept})
            p.b.wait_for("document.getElementById('reset') !== null")
            assert (p.stored("memory") is None) == accept, f"reset {'accepted' if accept else 'declined'}"
        assert "default word files are back" in p.messages()
        # The next run starts from the defaults without saying again what the reset said.
        p.b.js("document.getElementById('again').click()")
        p.b.wait_text("do you have a name")
        p.b.wait_for(f"localStorage.getItem({key_of(p.space, 'verns')}) !== null", what="the defaults written")
        assert "No saved words" not in p.messages(), p.messages()
        p.b.ctrl("c")
        p.wait_end()
        # Import: the exported files, chosen by name, come back as they were.
        files = os.path.join(d, "files")
        os.makedirs(files)
        for name in WORD_FILES:
            open(os.path.join(files, name), "wb").write(z.read(name))
        p.upload([os.path.join(files, n) for n in WORD_FILES])
        p.b.wait_for("document.getElementById('messages').textContent.includes('Imported memory')", what="the import")
        for name in WORD_FILES:
            assert p.stored(name) == kept[name], f"{name} did not come back"
    # The next run plays from them, not from the defaults.
    p.b.js("document.getElementById('again').click()")
    p.b.wait_text("do you have a name")
    assert "No saved words" not in p.messages()
    p.b.ctrl("c")
    assert p.wait_end() == 255
    # Reset, then play again: the defaults are written afresh.
    p.b.js("setTimeout(() => document.getElementById('reset').click(), 0); true")
    p.b.wait_event("Page.javascriptDialogOpening")
    p.b.send("Page.handleJavaScriptDialog", {"accept": True})
    assert p.stored("memory") is None
    p.b.js("document.getElementById('again').click()")
    # The last run's screen, its name question included, stays until the new run draws.
    p.b.wait_for(f"localStorage.getItem({key_of(p.space, 'memory')}) !== null",
                 what="the default word files of the next run")
    p.b.wait_text("do you have a name")
    assert p.stored("memory") == defaults, "the defaults did not come back"


@check
def import_refuses_wrong_names_and_big_files(p):
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    before = {n: p.stored(n) for n in WORD_FILES}
    with tempfile.TemporaryDirectory() as d:
        def f(name, data):
            os.makedirs(os.path.join(d, str(len(os.listdir(d)))))
            path = os.path.join(d, str(len(os.listdir(d)) - 1), name)
            open(path, "wb").write(data)
            return path
        good = f("bird", b"CRANE\r\nHERON\r\n")
        # (files chosen, what the refusal names)
        cases = [([f("birds", b"A\r\n"), good], "birds (not a word file"),
                 ([f("memory.txt", b"A\r\n")], "memory.txt (not a word file"),
                 ([f("nord", b"N" * (10 * 1024 * 1024)), good], "nord (over 64 KB)"),
                 ([f("fecalmatter.dmp", b"x")], "fecalmatter.dmp (not a word file")]
        for paths, named in cases:
            p.b.js("document.getElementById('messages').textContent = ''")
            p.upload(paths)
            p.b.wait_for("document.getElementById('messages').textContent.includes('Nothing imported')",
                         what=f"the refusal of {named}")
            assert named in p.messages(), p.messages()
            assert {n: p.stored(n) for n in WORD_FILES} == before, f"a refused import ({named}) changed files"


# A word file as a user might bring one: (name, bytes). The page keeps the bytes
# as they are, and the game reads them by the rules it reads a file on disk by.
ODD_FILES = [
    ("memory", b""),
    ("bird", b""),
    ("memory", b"LF ONLY\n" * 40),
    ("memory", b"CR ONLY\r" * 40),
    ("memory", b"A\x00B\x07C\xff\x08D\x1b[2J\xb0\xdb\r\n" * 40),
    ("memory", (b"X" * 300 + b"\r\n") * 40),
    ("memory", b"NO LINE END\r\n" * 39 + b"LAST"),
    ("bird", b"CRANE\r\nHERON\r\n\x00\xff binary\rno line feed"),
    ("actions", b"beat\r\nkick"),
]


@check
def odd_files_read_as_on_disk(p):
    lines = ["Bob", "hello there", "/kick", "Ralph", "3", "what now?", *END]
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    with tempfile.TemporaryDirectory() as d:
        for i, (name, data) in enumerate(ODD_FILES):
            status, expected, memory, dump = native_run(lines, files={name: data})
            os.makedirs(os.path.join(d, str(i)))
            path = os.path.join(d, str(i), name)
            open(path, "wb").write(data)
            # Every case from the defaults with just that file over them.
            for n in WORD_FILES + ["fecalmatter.dmp"]:
                p.b.js(f"localStorage.removeItem({key_of(p.space, n)})")
            p.b.js("document.getElementById('again').click()")
            p.b.wait_for(f"localStorage.getItem({key_of(p.space, 'verns')}) !== null", what="the defaults")
            p.b.ctrl("c")
            p.wait_end()
            p.upload([path])
            p.b.wait_for(f"document.getElementById('messages').textContent.includes('Imported {name}')",
                         what=f"the import of case {i}")
            assert p.stored(name) == data, f"case {i}: the page changed the bytes it kept"
            p.b.js("document.getElementById('again').click()")
            p.b.wait_for("window.morv.status() === null")
            p.play(lines)
            got = p.wait_end() if status != 1 else None
            what = f"case {i} ({name}, {len(data)} bytes)"
            if status == 1:
                # The native run ran out of lines: the page waits at the same point.
                p.wait_same_screen(expected, what)
                p.b.ctrl("c")
                p.wait_end()
            else:
                assert got == status, f"{what}: status {got}, native {status}"
                p.wait_same_screen(expected, what)
                assert p.stored("memory") == memory, f"{what}: memory differs from the native run's"
                assert p.stored("fecalmatter.dmp") == dump, f"{what}: fecalmatter.dmp differs"


@check
def stored_sets_missing_files(p):
    # What a first visit on a nearly full storage keeps, or a file removed by
    # hand: the missing files get the defaults, with a message, and the run plays.
    p.start_fresh()
    defaults = {n: p.stored(n) for n in WORD_FILES}
    assert all(v is not None for v in defaults.values()), defaults
    p.b.ctrl("c")
    p.wait_end()
    learned = b"A WET BADGER\r\n"
    for kept in (["memory"], ["memory", "actions"], [n for n in WORD_FILES if n != "bird"]):
        missing = [n for n in WORD_FILES if n not in kept]
        p.b.js("(() => { %s })(); true" % " ".join(
            f"localStorage.removeItem({key_of(p.space, n)});" for n in missing))
        p.b.js(f"localStorage.setItem({key_of(p.space, 'memory')}, {json.dumps(learned.decode('latin-1'))}); true")
        p.open(f"clock={CLOCK}&space={p.space}")
        p.b.wait_text("do you have a name")
        assert p.status() is None, f"kept {kept}: the run stopped"
        said = p.messages()
        assert "had no " + ", ".join(missing) + ":" in said, said
        assert "morv --init" not in said and "MORV_DIR" not in said, said
        for n in missing:
            assert p.stored(n) == defaults[n], f"kept {kept}: {n} is not the default one"
        assert p.stored("memory") == learned, f"kept {kept}: the stored memory was replaced"
        p.b.ctrl("c")
        p.wait_end()


@check
def fresh_waits_for_the_tab_lock(p):
    # A second tab on ?fresh, refused because the first one runs, empties nothing.
    p.start_fresh()
    mark = "MARK NORD\r\n"
    p.b.js(f"localStorage.setItem({key_of(p.space, 'nord')}, {json.dumps(mark)}); true")
    second = p.b.new_tab("about:blank")
    try:
        second.open(p.server.url + f"index.html?clock={CLOCK}&fresh&space={p.space}")
        second.wait_for("document.getElementById('messages').textContent.includes('already running in another tab')",
                        what="the second tab's notice")
        for n in WORD_FILES:
            assert p.stored(n) is not None, f"the refused tab removed {n}"
        assert p.stored("nord") == mark.encode("latin-1"), "the refused tab emptied the space"
    finally:
        second.close()


def answer_dialog(b, kind, accept):
    """Waits for the page's dialog of that kind and answers it; its message."""
    e = b.wait_event("Page.javascriptDialogOpening")
    assert e["params"]["type"] == kind, e
    b.send("Page.handleJavaScriptDialog", {"accept": accept})
    return e["params"]["message"]


def navigate_without_waiting(b, method, params=None):
    # The answer comes only once a dialog the page raises is answered.
    b.next_id += 1
    b.ws.send(json.dumps({"id": b.next_id, "method": method, "params": params or {}}))


@check
def fresh_on_the_players_own_space_asks(p):
    p.open(f"clock={CLOCK}&space=player")
    p.b.wait_text("do you have a name")
    p.b.ctrl("c")
    p.wait_end()
    learned = "A WET BADGER\r\n"
    p.b.js(f"localStorage.setItem({key_of('player', 'memory')}, {json.dumps(learned)}); true")
    player = Page(p.b, p.server, "player")
    for accept in (False, True):
        navigate_without_waiting(p.b, "Page.navigate",
                                 {"url": p.server.url + f"index.html?clock={CLOCK}&space=player&fresh"})
        question = answer_dialog(p.b, "confirm", accept)
        assert question.startswith("Put the default word files back?"), question
        p.b.wait_text("do you have a name")
        if accept:
            assert player.stored("memory") != learned.encode("latin-1"), "Reset's answer kept the learned words"
        else:
            assert player.stored("memory") == learned.encode("latin-1"), "a 'no' emptied the player's words"
        p.b.ctrl("c")
        p.wait_end()


@check
def keys_typed_on_a_control_go_to_the_game(p):
    p.start_fresh()
    p.b.wait_for("!document.getElementById('export').disabled", what="the export button")
    typed = ""
    # (the control, whether the word files' panel is open)
    for control, panel_open in (("#words summary", False), ("#export", True)):
        p.b.js(f"document.getElementById('words').open = {json.dumps(panel_open)}; "
               f"document.querySelector({json.dumps(control)}).focus(); true")
        assert p.b.js(f"document.activeElement === document.querySelector({json.dumps(control)})"), control
        p.b.type("Bo")
        typed += "Bo"
        p.wait_prompt("> " + typed)
        assert p.b.js("document.activeElement === document.getElementById('keys')"), f"{control}: focus stayed"
        assert p.b.js("document.getElementById('words').open") == panel_open, f"{control}: the panel changed"
    # Tab still leaves the game's input for the page's controls.
    p.b.key("Tab", "Tab", 9)
    assert p.b.js("document.activeElement !== document.getElementById('keys')"), "Tab did not move the focus"
    p.b.type("b")
    p.wait_prompt("> " + typed + "b")


@check
def leaving_in_the_middle_of_a_run_asks(p):
    p.start_fresh()
    p.b.type("Bob")
    p.wait_prompt("> Bob")
    for method in ("Page.reload", "Page.navigate"):
        params = {"url": p.server.url + f"index.html?clock={CLOCK}&space={p.space}"} if method == "Page.navigate" else {}
        navigate_without_waiting(p.b, method, params)
        answer_dialog(p.b, "beforeunload", False)
        # Stayed: the same run, the same typed line.
        assert p.status() is None
        p.wait_prompt("> Bob")
    p.b.enter()
    p.b.ctrl("c")
    p.wait_end()
    # Once the run is over, a reload asks nothing.
    p.b.send("Page.reload", {"ignoreCache": True})
    p.b.wait_for("window.morv && window.morv.status() === null && "
                 "window.morv.screen().rows.join('').includes('do you have a name')", what="the reloaded page's run")


@check
def storage_removed_between_visits(p):
    defaults = native_run([])[2]
    p.open(f"clock={CLOCK}&space={p.space}")
    p.b.wait_text("do you have a name")
    p.play(["Bob", "remember the purple llama", *END])
    assert p.wait_end() == 0
    assert p.stored("memory") != defaults
    # The browser's data cleared between two visits.
    p.b.js("localStorage.clear(); true")
    p.b.send("Page.reload", {"ignoreCache": True})
    p.b.wait_for("window.morv && window.morv.status() === null && "
                 "window.morv.screen().rows.join('').includes('do you have a name')", what="the next visit's run")
    assert "No saved words were found" in p.messages(), p.messages()
    assert p.stored("memory") == defaults, "the defaults did not come back"
    for name in WORD_FILES:
        assert p.stored(name) is not None, f"{name} did not come back"


@check
def storage_full_at_the_save(p):
    p.start_fresh()
    memory = p.stored("memory")
    assert memory is not None
    # From here on the browser refuses every item, as a full storage does.
    p.b.js("Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); }; true")
    p.b.line("Bob")
    p.b.line("remember the llama END")
    assert p.wait_end() == 0, "a full storage ended the game"
    p.b.wait_text("duck")
    assert "storage is full" in p.messages()
    assert p.stored("memory") == memory, "the storage holds another memory than the last whole one"


@check
def storage_refused(p):
    # A private window: no item can be kept from the start.
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source":
             "Storage.prototype.setItem = function () { throw new DOMException('no', 'SecurityError'); };"})
    p.start_fresh()
    assert "saves nothing" in p.messages()
    p.b.line("Bob")
    p.b.line("END")
    assert p.wait_end() == 0
    p.b.wait_text("duck")
    assert p.stored("memory") is None


@check
def two_tabs(p):
    p.start_fresh()
    second = p.b.new_tab(p.server.url + f"index.html?clock={CLOCK}&space={p.space}")
    try:
        second.wait_for("document.getElementById('messages').textContent.includes('already running in another tab')",
                        what="the second tab's notice")
        assert second.js("window.morv.status()") is None
        assert not second.js("window.morv.screen().rows.join('').trim()"), "the second tab plays too"
        # The first tab closed, the second one plays after a reload.
        p.b.close_target(p.b.target)
        # The browser lets go of the first tab's hold a moment after it is told
        # to close it; a reload before that would find the run still taken.
        second.wait_for("navigator.locks.query().then((s) => !s.held.some((l) => l.name === %s))"
                        % json.dumps("morv:%s:running" % p.space), what="the first tab's hold let go")
        second.send("Page.reload", {"ignoreCache": True})
        second.wait_for("window.morv && window.morv.screen().rows.join('').includes('do you have a name')",
                        what="the second tab's run after the first closed")
    finally:
        second.close()


@check
def single_file_from_a_file_url(p):
    path = os.path.join(os.path.dirname(SITE), "single", "morv.html")
    html = open(path, encoding="utf-8").read()
    # Nothing outside the file: every address in it is inline data or a web address.
    refs = re.findall(r"""(?:src|href)\s*=\s*["']([^"']*)["']""", html)
    assert refs and all(r.startswith(("data:", "http://", "https://")) for r in refs), refs
    lines = ["Bob", "hello there!", *END]
    status, expected, memory, _ = native_run(lines)
    p.b.open("file://" + path + f"?clock={CLOCK}&fresh&space={p.space}")
    p.b.wait_for("window.morv && window.morv.screen && document.fonts.status === 'loaded'", what="the page")
    p.b.wait_text("do you have a name")
    p.play(lines)
    assert p.wait_end() == status == 0
    p.wait_same_screen(expected, "the single file's last screen")
    assert p.stored("memory") == memory, "the single file saved another memory"
    # Its shared game: a link to the file itself, which says where it works, and replays natively.
    share(p)
    link = wait_link(p)
    assert link.startswith("file://" + path + "#r="), link[:120]
    assert "opened from a file" in said_on_share(p), said_on_share(p)
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "link.txt"), "w").write(link)
        assert replays_as_on_the_page(p, os.path.join(d, "link.txt"), status) == expected


# The packaged TrueType font the page's bitmap is drawn from (fonts-pc).
VGA_FONT = next((f for f in ("/usr/share/fonts/pc/Px_IBM_VGA8.ttf", "/usr/share/fonts/truetype/pc/Px_IBM_VGA8.ttf")
                 if os.path.exists(f)), None)


@check
def glyphs_are_the_vga_fonts_pixels(p):
    """All 256 glyphs on the canvas, pixel for pixel, against what Chromium's own
    rasteriser draws from the TrueType font at 16 px, on where it covers at
    least half a pixel: served, and as the single file from file://."""
    assert VGA_FONT, "no Px_IBM_VGA8.ttf (apt-get install fonts-pc)"
    font = base64.b64encode(open(VGA_FONT, "rb").read()).decode()
    cells = [b | 15 << 8 for b in range(256)] + [0x20 | 15 << 8] * (2000 - 256)
    single = "file://" + os.path.join(os.path.dirname(SITE), "single", "morv.html")
    for where, url in (("served", p.server.url + "index.html"), ("single file", single)):
        p.b.open(url + f"?clock={CLOCK}&fresh&space={p.space}")
        p.b.wait_text("do you have a name")
        p.b.ctrl("c")
        p.wait_end()
        assert p.b.js(f"window.morv.paint(new Uint32Array({json.dumps(cells)}))")
        off = p.b.js(f"""(async () => {{
            const bytes = Uint8Array.from(atob({json.dumps(font)}), (c) => c.charCodeAt(0));
            const face = new FontFace('vgaref', bytes.buffer);
            await face.load();
            document.fonts.add(face);
            const rows = window.morv.screen().rows;
            const ref = document.createElement('canvas');
            ref.width = 640;
            ref.height = 64;
            const r = ref.getContext('2d');
            r.fillStyle = '#fff';
            r.font = '16px vgaref';
            r.textBaseline = 'top';
            for (let i = 0; i < 256; i++) {{
              const ch = rows[Math.floor(i / 80)][i % 80];
              if (ch !== ' ') r.fillText(ch, (i % 80) * 8, Math.floor(i / 80) * 16);
            }}
            const want = r.getImageData(0, 0, 640, 64).data;
            const got = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 64).data;
            const off = [];
            let lit = 0;
            for (let i = 0; i < 256; i++) {{
              let n = 0;
              for (let y = 0; y < 16; y++) for (let x = 0; x < 8; x++) {{
                const k = ((Math.floor(i / 80) * 16 + y) * 640 + (i % 80) * 8 + x) * 4;
                const on = want[k + 3] >= 128;
                lit += on ? 1 : 0;
                if (on !== (got[k] === 255 && got[k + 1] === 255 && got[k + 2] === 255)) n++;
              }}
              if (n) off.push([i, n]);
            }}
            return {{ off, lit }};
        }})()""")
        # The font drew: the block glyphs alone light hundreds of pixels.
        assert off["lit"] > 2000, f"{where}: the TrueType font drew only {off['lit']} pixels"
        assert off["off"] == [], f"{where}: glyphs (byte, pixels) unlike the TrueType font's: {off['off'][:8]}"


@check
def drawing(p):
    p.start_fresh()
    s = p.b.screen()
    at = s["cursor"]
    # Every pixel is one of the 16 colours (no smoothing), and the green text is drawn.
    pixels = p.canvas_pixels(0, 0, 640, 400)
    assert set(pixels) <= set(PALETTE), f"colours off the palette: {sorted(set(pixels) - set(PALETTE))[:5]}"
    row = next(i for i, r in enumerate(s["rows"]) if "do you have a name" in r)
    band = p.canvas_pixels(0, row * 16, 640, 16)
    assert "#00aa00" in band and "#000000" in band, "the name question is not drawn green on black"
    # The cursor: a bar under its cell, on and off.
    x, y = (at["col"] - 1) * 8, (at["row"] - 1) * 16 + 14
    for want in ("#00aa00", "#000000", "#00aa00"):
        p.b.wait_for(f"(() => {{ const d = document.getElementById('screen').getContext('2d')"
                     f".getImageData({x}, {y}, 8, 2).data; return '#' + [d[0], d[1], d[2]].map((v) => "
                     f"v.toString(16).padStart(2, '0')).join('') === {json.dumps(want)}; }})()",
                     what=f"the cursor {want}")
    # Keys the game uses are kept from the browser; the others are the browser's.
    p.b.js("window.kept = []; window.addEventListener('keydown', (e) => window.kept.push([e.key, e.ctrlKey, "
           "e.defaultPrevented])); true")
    p.b.ctrl("s")
    p.b.ctrl("a")
    p.b.key("Escape", "Escape", 27)
    p.b.key("Backspace", "Backspace", 8)
    p.b.type("x")
    p.b.key("l", "KeyL", ord("L"), modifiers=2)  # Ctrl-L: the browser's address bar
    kept = p.b.js("window.kept")
    assert [k[2] for k in kept] == [True] * 5 + [False], kept
    help_text = p.b.js("document.getElementById('help').textContent")
    for browsers in ("Ctrl-W", "Ctrl-T", "Ctrl-N", "F11"):
        assert browsers in help_text, f"the page does not say that {browsers} is the browser's"
    p.b.ctrl("c")
    assert p.wait_end() == 255
    # Scaled to the window: whole steps where they fit, a fraction below, never smoothed.
    assert p.b.js("getComputedStyle(document.getElementById('screen')).imageRendering") in ("pixelated", "crisp-edges")
    # A window narrower than 640 but wide enough for legible cells: the fraction that fits its layout width.
    fraction = ("(() => { const w = document.getElementById('screen').getBoundingClientRect().width; "
                "return w >= 480 && w < 640 && w <= document.documentElement.clientWidth - 16; })()")
    for width, height, css in ((1400, 1000, (1280, 800)), (1024, 768, (640, 400)), (600, 700, None)):
        p.b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 1, "mobile": False})
        p.b.wait_for(fraction if css is None else
                     f"document.getElementById('screen').getBoundingClientRect().width === {css[0]}",
                     what=f"the screen {css[0] if css else 'a fraction'} pixels wide in a {width}x{height} window")
        box = p.b.js("(() => { const r = document.getElementById('screen').getBoundingClientRect(); "
                     "return [r.x, r.y, r.width, r.height]; })()")
        if css is None:
            assert abs(box[3] - box[2] * 400 / 640) <= 1, (width, height, box)
        else:
            assert [round(box[2]), round(box[3])] == list(css), (width, height, box)
        shot = p.b.send("Page.captureScreenshot", {"format": "png", "clip": {
            "x": box[0], "y": box[1] + box[3] * row / 25, "width": box[2], "height": box[3] / 25, "scale": 1}})
        _, _, rows = cdp.png_pixels(base64.b64decode(shot["data"]))
        seen = {"#%02x%02x%02x" % px for r in rows for px in r}
        assert seen <= set(PALETTE), f"{width}x{height}: blurred colours {sorted(seen - set(PALETTE))[:5]}"
        assert {"#00aa00", "#000000"} <= seen, f"{width}x{height}: the text is not drawn"
    p.b.send("Emulation.clearDeviceMetricsOverride")
    # Blinking cells go on and off; the others stay.
    cells = [0x41 | 15 << 8 | 1 << 12 | 1 << 16, 0x42 | 15 << 8 | 1 << 12] + [0x20] * 1998
    assert p.b.js(f"window.morv.paint(new Uint32Array({json.dumps(cells)}))")
    for lit in (True, False, True):
        p.b.wait_for(f"(() => {{ const d = document.getElementById('screen').getContext('2d')"
                     f".getImageData(0, 0, 8, 16).data; let n = 0; for (let i = 0; i < d.length; i += 4) "
                     f"n += d[i] === 255 ? 1 : 0; return {'n > 0' if lit else 'n === 0'}; }})()",
                     what=f"the blinking cell {'on' if lit else 'off'}")
        steady = p.canvas_pixels(8, 0, 8, 16)
        assert "#ffffff" in steady and "#0000aa" in steady, "the steady cell does not stay"


@check
def bell_flashes(p):
    # A remembered line with a bell in it rings when the cast says it.
    memory = b"DING\x07DONG\r\n" * 40
    lines = ["Bob", "hello", "what", "more", "again", *END]
    status, expected, _, _ = native_run(lines, files={"memory": memory})
    assert "\a" in expected, "the native run rang no bell: the case shows nothing"
    p.import_over_the_defaults({"memory": memory})
    p.b.js("window.flashes = 0; new MutationObserver(() => { if (document.getElementById('screen-box')"
           ".classList.contains('bell')) window.flashes++; }).observe(document.getElementById('screen-box'), "
           "{ attributes: true }); true")
    p.b.js("document.getElementById('again').click()")
    p.b.wait_for("window.morv.status() === null")
    p.play(lines)
    p.b.wait_for("window.morv.bells() > 0", what="a bell")
    p.b.wait_for("window.flashes > 0", what="the screen's flash")
    p.b.wait_for("!document.getElementById('screen-box').classList.contains('bell')", what="the flash's end")
    if status != 1:
        assert p.wait_end() == status
    p.wait_same_screen(expected, "the screen with bells")



# ---- sharing a finished game: its link, its record as a file, its terminal recording ----

def varint(raw, at):
    value, shift = 0, 0
    while True:
        b = raw[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def record_start(packed):
    """A record's clock kind (0 virtual, 1 real) and start (0 the default word
    files, 1 the files follow), read from its head as docs/record.md lays it out."""
    raw = zlib.decompress(packed)  # the zlib form: what the native program unpacks
    assert raw[:8] == b"MORV-REC", raw[:8]
    _, at = varint(raw, 8)  # the format
    for _ in range(2):  # the game's version, the build
        n, at = varint(raw, at)
        at += n
    return raw[at], raw[at + 1]


def text_form_bytes(link):
    text = link.split("#r=", 1)[1]
    assert re.fullmatch(r"[A-Za-z0-9_-]+", text), "the link's record is not base64url without padding"
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def native_replay(path, *more):
    """`morv --replay PATH --fast` on the plain console: (status, stdout, stderr)."""
    with tempfile.TemporaryDirectory() as d:
        r = subprocess.run([NATIVE, "--replay", path, "--fast", "--plain", *more], cwd=d, timeout=120,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        assert os.listdir(d) == [], f"the replay wrote {os.listdir(d)}"
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def cast_text(data):
    """An asciicast v2 file's header and its output events' text, joined."""
    lines = data.decode().split("\n")
    header = json.loads(lines[0])
    events = [json.loads(x) for x in lines[1:] if x]
    assert all(e[1] == "o" for e in events), [e[1] for e in events if e[1] != "o"][:3]
    times = [e[0] for e in events]
    assert times == sorted(times), "the events go back in time"
    return header, "".join(e[2] for e in events)


def page_lines(p):
    """The page's text view of the run: its written lines."""
    return [x for x in p.b.js("[...document.querySelectorAll('#lines .line')].map((d) => d.textContent)") if x.strip()]


def shown(p, element):
    return p.b.js(f"(() => {{ const e = document.getElementById('{element}'); "
                  "return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0; })()")


def share(p, keyboard=False):
    """Presses "Share this game", with a click or from the keyboard."""
    if keyboard:
        p.b.js("document.getElementById('share-link-button').focus(); true")
        p.b.key("Enter", "Enter", 13, text="\r")
    else:
        p.b.js("document.getElementById('share-link-button').click(); true")


def wait_link(p):
    p.b.wait_for("document.getElementById('share-link').value.includes('#r=')", what="the link")
    return p.b.js("document.getElementById('share-link').value")


def said_on_share(p):
    return p.b.js("document.getElementById('share-said').textContent")


def download(p, button, name, d):
    """The file that a button of the sharing box downloads, into d."""
    p.b.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": d})
    path = os.path.join(d, name)
    if os.path.exists(path):
        os.remove(path)
    p.b.js(f"document.getElementById('{button}').click(); true")
    p.b.wait_event("Page.downloadWillBegin")
    deadline = time.monotonic() + 20
    while not os.path.exists(path) or any(f.endswith(".crdownload") for f in os.listdir(d)):
        assert time.monotonic() < deadline, f"no {name} in {os.listdir(d)}"
        time.sleep(0.05)
    return open(path, "rb").read()


def replays_as_on_the_page(p, path, status):
    """The record at `path` played back natively matches, and shows what the page showed."""
    rc, out, err = native_replay(path)
    assert "the replay matched" in err, err[-400:]
    assert rc == status, (rc, status, err[-400:])
    want = [x for x in plain_lines(out) if x.strip()]
    got = page_lines(p)[-len(want):]  # the text view goes on from the runs before
    assert got == want, "the replay's output differs from the page's run: " + \
        "; ".join(f"{a!r} vs {b!r}" for a, b in zip(got, want) if a != b)[:600] + f" ({len(got)} vs {len(want)} lines)"
    p.wait_same_screen(out, "the page's last screen beside the replay's")
    return out


@check
def shared_game_replays_natively(p):
    lines = ["Bob", "hello there!", "/beat", "Ralph", "2", "I like caf\u00e9 \u2591", *END]
    # (the case, the page's query, the lines, Ctrl-C after them, the record's clock kind)
    cases = [("virtual", f"clock={CLOCK}&fresh&space={p.space}v", lines, False, 0),
             ("real", f"fresh&space={p.space}r", ["Bob", "hello", *END], False, 1),
             # Ctrl-C straight after a line: in the cast's pause or at the next read, as it falls.
             ("real, Ctrl-C", f"fresh&space={p.space}c", ["Bob", "hello"], True, 1)]
    p.b.send("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"],
                                          "origin": p.server.url.rstrip("/")})
    for clock, query, played, interrupt, kind in cases:
        p.space = query.rsplit("=", 1)[1]
        p.open(query)
        p.b.wait_text("do you have a name", timeout=60)
        assert not shown(p, "share"), f"{clock}: the sharing box is shown during the run"
        p.play(played)
        if interrupt:
            p.b.ctrl("c")
        status = p.wait_end()
        assert (status == 255) == interrupt, (clock, status)
        assert shown(p, "share") and p.b.js("document.activeElement.id") == "again", clock
        share(p)
        link = wait_link(p)
        assert link.startswith(p.server.url + "index.html#r="), link[:80]
        assert not shown(p, "privacy"), f"{clock}: a game from the default word files asked about privacy"
        assert "The link is ready" in said_on_share(p), said_on_share(p)
        p.b.js("document.getElementById('copy-link').click(); true")
        p.b.wait_for("document.getElementById('share-said').textContent === 'The link is copied.'", what="the copy")
        assert p.b.js("navigator.clipboard.readText()") == link, "the clipboard holds another text than the link"
        packed = text_form_bytes(link)
        assert record_start(packed) == (kind, 0), (clock, record_start(packed))
        with tempfile.TemporaryDirectory() as d:
            open(os.path.join(d, "link.txt"), "w").write(link + "\n")
            out = replays_as_on_the_page(p, os.path.join(d, "link.txt"), status)
            # The file holds the link's bytes, and plays the same game.
            record = download(p, "download-record", "morv-game.morv", d)
            assert record == packed, f"{clock}: the downloaded record is not the link's"
            assert "morv --replay morv-game.morv" in said_on_share(p) and "carries" not in said_on_share(p)
            assert native_replay(os.path.join(d, "morv-game.morv"))[:2] == (status, out)
            # The page's terminal recording is the one the replay writes for the same game.
            header, text = cast_text(download(p, "download-cast", "morv-game.cast", d))
            assert (header["version"], header["width"], header["height"]) == (2, 80, 25), header
            native_replay(os.path.join(d, "morv-game.morv"), "--cast", os.path.join(d, "native.cast"))
            native_header, native_text = cast_text(open(os.path.join(d, "native.cast"), "rb").read())
            assert text == native_text, f"{clock}: the page's terminal recording differs from the replay's"
        if clock == "virtual":
            # The same lines on the same clock natively: what the page's run and its replay both gave.
            n_status, expected, memory, dump = native_run(played)
            assert (status, out) == (n_status, expected)
            assert (p.stored("memory"), p.stored("fecalmatter.dmp")) == (memory, dump)


@check
def a_shared_link_plays_in_another_browser(p):
    # (the case, the page's query, the lines, Ctrl-C after them, the replay's speed): the link opened
    # in a browser of its own. The game stopped by Ctrl-C after the real clock's pauses replays at
    # the recorded pace, so that the replay's waits are real too: both keep the game's status.
    cases = [("virtual", f"clock={CLOCK}&fresh&space={p.space}v", ["Bob", "hello there!", "/list", *END], False, "now"),
             ("real", f"fresh&space={p.space}r", ["Bob", "hello", *END], False, "now"),
             ("real, Ctrl-C", f"fresh&space={p.space}c", ["Bob", "hello"], True, "1")]
    for clock, query, played, interrupt, speed in cases:
        p.space = query.rsplit("=", 1)[1]
        p.open(query)
        p.b.wait_text("do you have a name", timeout=60)
        p.play(played)
        if interrupt:
            p.b.ctrl("c")
        status = p.wait_end()
        assert (status == 255) == interrupt, (clock, status)
        assert p.ended_offer() == ("Interrupted: nothing was saved." if interrupt else "The run has ended."), \
            (clock, p.ended_offer())
        rows = [r.rstrip() for r in p.rows()]
        files = {n: p.stored(n) for n in ("memory", "fecalmatter.dmp")}
        share(p)
        link = wait_link(p)
        other = cdp.Browser()
        try:
            other.open(link)
            other.wait_for("window.morv && window.morv.replay && window.morv.replay() !== null", what="the replay")
            other.js(f"document.querySelector('input[name=speed][value=\"{speed}\"]').click(); true")
            other.wait_for("window.morv.replay().status !== null", timeout=120, what="the replay's end")
            r = other.js("window.morv.replay()")
            assert (r["verdict"], r["why"], r["status"]) == ("the replay matched", "", status), \
                (clock, status, {k: v for k, v in r.items() if k != "files"})
            assert other.js("document.getElementById('replay-verdict').textContent") == "the replay matched.", clock
            left = {n: bytes(r["files"][n]) if n in r["files"] else None for n in files}
            assert left == files, f"{clock}: the replay left other files"
            assert [x.rstrip() for x in other.screen()["rows"]] == rows, f"{clock}: the replay's last screen differs"
            assert other.js("Object.keys(localStorage).filter((k) => k.includes(':file:'))") == [], \
                f"{clock}: the replay stored word files"
        finally:
            other.close()


@check
def privacy_notice_and_a_game_from_the_defaults(p):
    first, second, third = ["Bob", "remember the purple llama", *END], ["Ann", "hello", *END], ["Cy", "hi", *END]
    _, _, learned, _ = native_run(first)
    status, expected, _, _ = native_run(first, second)
    p.start_fresh()
    p.play(first)
    assert p.wait_end() == 0 and p.stored("memory") == learned
    p.b.js("document.getElementById('again').click(); true")
    p.b.wait_text("do you have a name")
    p.play(second)
    assert p.wait_end() == status
    # The run started from what the first one learned: the notice comes before any link, from the keyboard too.
    share(p, keyboard=True)
    p.b.wait_for("!document.getElementById('privacy').hidden", what="the privacy notice")
    assert shown(p, "privacy-text") and not shown(p, "share-link-box"), "a link was shown with the notice"
    assert p.b.js("document.getElementById('share-link').value") == ""
    notice = p.b.js("document.getElementById('privacy-text').textContent")
    assert "memory" in notice and "other people typed" in notice, notice
    assert p.b.js("document.activeElement.id") == "share-anyway", "the notice's first answer has no focus"
    p.b.key("Enter", "Enter", 13, text="\r")
    link = wait_link(p)
    packed = text_form_bytes(link)
    assert record_start(packed) == (0, 1), record_start(packed)
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "link.txt"), "w").write(link)
        assert replays_as_on_the_page(p, os.path.join(d, "link.txt"), status) == expected
    # A new game from the default word files: the player's own files stay as they are.
    kept = {n: p.stored(n) for n in WORD_FILES + ["fecalmatter.dmp"]}
    share(p)
    p.b.wait_for("!document.getElementById('privacy').hidden", what="the privacy notice")
    p.b.js("document.getElementById('share-defaults').click(); true")
    p.b.wait_for("window.morv.status() === null", what="the new game")
    assert not shown(p, "share"), "the last run's sharing box stayed"
    assert "default word files" in p.messages(), p.messages()
    p.b.wait_text("do you have a name")
    p.play(third)
    t_status, t_expected, _, _ = native_run(third)
    assert p.wait_end() == t_status
    assert {n: p.stored(n) for n in kept} == kept, "the game from the defaults changed the player's files"
    share(p)
    link = wait_link(p)
    assert not shown(p, "privacy"), "a record from the defaults asked about privacy"
    packed = text_form_bytes(link)
    assert record_start(packed) == (0, 0), record_start(packed)
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "link.txt"), "w").write(link)
        assert replays_as_on_the_page(p, os.path.join(d, "link.txt"), t_status) == t_expected
    # Play again goes back to the player's own files.
    p.b.js("document.getElementById('again').click(); true")
    p.b.wait_text("do you have a name")
    assert "default word files" not in p.messages(), p.messages()
    p.b.ctrl("c")
    p.wait_end()


@check
def a_browser_without_compression_says_so(p):
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.CompressionStream;"})
    p.start_fresh()
    p.b.ctrl("c")
    assert p.wait_end() == 255
    for button in ("share-link-button", "download-record"):
        p.b.js("document.getElementById('share-said').textContent = ''; "
               f"document.getElementById('{button}').click(); true")
        p.b.wait_for("document.getElementById('share-said').textContent.includes('no CompressionStream')",
                     what=f"{button}'s message")
        assert not shown(p, "share-link-box"), "a link was shown without a record"
    # The terminal recording needs no packing.
    with tempfile.TemporaryDirectory() as d:
        header, text = cast_text(download(p, "download-cast", "morv-game.cast", d))
        assert header["width"] == 80 and "^C" in text, (header, text[-80:])


@check
def a_long_record_is_offered_as_a_file(p):
    # A "memory" of 40 lines of letters and digits hardly packs: its link would be over 8,000 characters.
    rnd = random.Random(19)
    memory = b"".join(bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                            for _ in range(250)) + b"\r\n" for _ in range(40))
    lines = ["Bob", *END]
    status, expected, _, _ = native_run(lines, files={"memory": memory})
    p.import_over_the_defaults({"memory": memory})
    with tempfile.TemporaryDirectory() as d:
        p.b.js("document.getElementById('again').click(); true")
        p.b.wait_text("do you have a name")
        p.play(lines)
        assert p.wait_end() == status
        share(p)
        p.b.wait_for("!document.getElementById('privacy').hidden", what="the privacy notice")
        p.b.js("document.getElementById('share-anyway').click(); true")
        p.b.wait_for("document.getElementById('share-said').textContent.includes('characters long')",
                     what="the reason there is no link")
        said = said_on_share(p)
        assert "download the record" in said and "8,000" in said, said
        assert not shown(p, "share-link-box") and p.b.js("document.getElementById('share-link').value") == ""
        assert p.b.js("document.activeElement.id") == "download-record", "the download has no focus"
        record = download(p, "download-record", "morv-game.morv", d)
        assert "carries the word files" in said_on_share(p), said_on_share(p)
        assert len(base64.urlsafe_b64encode(record)) > 8000, "the fixture's record is short enough for a link"
        assert replays_as_on_the_page(p, os.path.join(d, "morv-game.morv"), status) == expected


# ---- the text view, the live region, every width, flashing, the keyboard alone ----

def plain_lines(stdout):
    """The lines of the plain console's text as a page's text shows them."""
    out = laid_out(stdout)
    if out and out[-1] == "":
        out.pop()  # the text's last line end
    return out


def said_lines(lines):
    """What a turn's announcement holds for these new lines: the written ones,
    at most 20, then how many more."""
    lines = [x for x in lines if x.strip()]
    if len(lines) > 20:
        more = len(lines) - 20
        return lines[:20] + [f"and {more} more line{'s' if more > 1 else ''}"]
    return lines


def native_turns(stdout, sent):
    """The native run's new lines of each turn: before the first line sent,
    then after each one's echo (the prompt and the line), which is no new line."""
    turns, k = [[]], 0
    for line in plain_lines(stdout):
        if k < len(sent) and line.startswith(">") and line[1:].strip() == sent[k].strip():
            turns.append([])
            k += 1
        else:
            turns[-1].append(line)
    return turns


def ax_lines(b, selector="#lines"):
    """The text of every StaticText under the element, in the tree's order."""
    b.send("Accessibility.enable")
    doc = b.send("DOM.getDocument", {"depth": 0})
    node = b.send("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": selector})
    backend = b.send("DOM.describeNode", {"nodeId": node["nodeId"]})["node"]["backendNodeId"]
    nodes = b.send("Accessibility.getFullAXTree")["nodes"]
    by_id = {n["nodeId"]: n for n in nodes}
    root = next(n for n in nodes if n.get("backendDOMNodeId") == backend)
    out = []

    def walk(n):
        if n.get("role", {}).get("value") == "StaticText":
            out.append(n.get("name", {}).get("value", ""))
            return
        for c in n.get("childIds", []):
            if c in by_id:
                walk(by_id[c])
    walk(root)
    return out, nodes


WATCH_SAID = ("window.said = []; new MutationObserver((ms) => { for (const m of ms) for (const n of m.addedNodes) "
              "if (n.nodeType === 1) window.said.push([...n.children].map((c) => c.textContent)); })"
              ".observe(document.getElementById('announce'), { childList: true }); true")


def take_said(p):
    """The live region's additions since the last call, each a list of lines."""
    return p.b.js("window.said.splice(0)")


@check
def every_showing_changes_something(p):
    # The program hands the page a showing only when the screen, the cursor or
    # the line changed, or there is text or a bell: not at each of the pauses
    # in which nothing changes (forty while the tables are cleared).
    p.open(f"clock={CLOCK}&fresh&space={p.space}&timeline")
    p.b.wait_text("do you have a name")
    p.play(["Bob", "hello there!", *END])
    assert p.wait_end() == 0
    got = p.b.js("window.morv.showings()")
    assert got["handed"] > 20, got
    assert got["same"] == 0, f"{got['same']} of the {got['handed']} showings changed nothing"


# When the page's text is let out (the class "starting" taken off the root), and
# when the live region first speaks (run before the document has its root).
WATCH_TEXT = ("window.textAt = null; window.firstSaid = null; new MutationObserver(() => { if (window.textAt === null "
              "&& !document.documentElement.classList.contains('starting')) window.textAt = performance.now(); })"
              ".observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] }); "
              "document.addEventListener('DOMContentLoaded', () => new MutationObserver(() => { "
              "if (window.firstSaid === null) window.firstSaid = performance.now(); })"
              ".observe(document.getElementById('announce'), { childList: true }));")
# Every element that holds text of its own and is laid out, by id or tag.
LAID_OUT_TEXT = ("[...document.body.querySelectorAll('*')].filter((e) => e.getClientRects().length && [...e.childNodes]"
                 ".some((n) => n.nodeType === 3 && n.textContent.trim())).map((e) => e.id || e.tagName)")


@check
def the_text_follows_the_first_frame(p):
    # The screen's first frame is drawn before the rest of the page is laid
    # out (a fresh browser's first layout of text is slow); the rest follows,
    # whole: the messages, the transcript's lines, the box with the focus, and
    # what is said is said once it can be heard.
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_TEXT})
    p.open(f"clock={CLOCK}&fresh&space={p.space}&timeline")
    p.b.wait_text("do you have a name")
    p.b.wait_for("window.textAt !== null && window.firstSaid !== null", what="the text shown and said")
    first = p.b.js("window.morv.shownAt('')")
    text_at, said_at = p.b.js("window.textAt"), p.b.js("window.firstSaid")
    assert first is not None and first < text_at, f"the first frame at {first} ms, the text let out at {text_at} ms"
    assert said_at > text_at, f"said at {said_at} ms, before the text was let out at {text_at} ms"
    assert p.b.js("document.activeElement.id") == "keys", p.b.js("document.activeElement.outerHTML")
    assert "No saved words were found" in p.messages()
    lines, _ = ax_lines(p.b)
    assert any(x.startswith("Oh...way to go") for x in lines), lines[:5]
    shown = p.b.js(LAID_OUT_TEXT)
    for want in ("messages", "help", "H1", "SUMMARY"):
        assert want in shown, f"{want} is not laid out: {shown}"
    # While the page starts, no text at all is laid out: only the screen.
    held = p.b.js("(() => { document.documentElement.classList.add('starting'); const t = " + LAID_OUT_TEXT
                  + "; document.documentElement.classList.remove('starting'); return t; })()")
    assert held == [], f"laid out while the page starts: {held}"


@check
def text_view_is_the_games_own_text(p):
    # A turn with more lines than one announcement holds (/list), glyphs, a bell-free short game.
    lines = ["Bob", "hello there!", "/list", "I like caf\u00e9 \u2591", *END]
    status, expected, _, _ = native_run(lines)
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source":
             "document.addEventListener('DOMContentLoaded', () => { " + WATCH_SAID.replace("; true", "") + "; });"})
    p.start_fresh()
    sent = []
    turns = []
    for line in lines:
        if p.b.wait_for("window.morv.status() !== null ? 'ended' : window.morv.waiting() && 'waiting'",
                        what="the program's wait for a key") == "ended":
            break
        turns.append(take_said(p))
        p.b.line(line)
        sent.append(line)
    assert p.wait_end() == status == 0
    p.b.wait_for("window.said.some((a) => a.includes('The run has ended.'))", what="the end said")
    turns.append(take_said(p))
    want_turns = native_turns(expected, sent)
    assert len(turns) == len(want_turns), (len(turns), len(want_turns))
    for i, (got, want) in enumerate(zip(turns, want_turns)):
        got_lines = [x for a in got for x in a]
        want_lines = said_lines(want) + (["The run has ended."] if i == len(turns) - 1 else [])
        assert got_lines == want_lines, f"turn {i}: said {got_lines[:25]} for the native run's {want_lines[:25]}"
    assert any(x.startswith("and ") and x.endswith(" more lines") for t in turns for a in t for x in a), \
        "no turn was long enough to be cut short"
    # Every written line once, in order, in the transcript's accessibility subtree and the page's text.
    want = [x for x in plain_lines(expected) if x.strip()]
    got, nodes = ax_lines(p.b)
    assert got == want, "the transcript's tree differs from the native run: " + \
        "; ".join(f"{a!r} vs {b!r}" for a, b in zip(got, want) if a != b)[:600] + f" ({len(got)} vs {len(want)} lines)"
    # The live region empties once it has spoken: then the page's text holds each line as often as the run wrote it.
    p.b.wait_for("document.getElementById('announce').childElementCount === 0", what="the live region emptied")
    page_lines = p.b.js("document.body.innerText").split("\n")
    at = 0
    for line in want:
        assert page_lines.count(line) == want.count(line), f"{line!r} is {page_lines.count(line)} times in the page's text"
        at = page_lines.index(line, at) + 1
    if ARTEFACTS:
        # The whole page's tree as a screen reader walks it, one node a line, indented by depth.
        by_id = {n["nodeId"]: n for n in nodes}
        with open(os.path.join(ARTEFACTS, "page-accessibility.txt"), "w", encoding="utf-8") as f:
            def write(n, depth):
                role = n.get("role", {}).get("value", "")
                shown = not n.get("ignored") and role not in ("InlineTextBox", "generic", "none")
                if shown:
                    name = n.get("name", {}).get("value", "").replace("\n", " ")
                    f.write("  " * depth + role + (f": {name}" if name.strip() else "") + "\n")
                for c in n.get("childIds", []):
                    if c in by_id:
                        write(by_id[c], depth + 1 if shown else depth)
            write(next(n for n in nodes if "parentId" not in n), 0)


@check
def nothing_said_but_what_is_new(p):
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source":
             "document.addEventListener('DOMContentLoaded', () => { " + WATCH_SAID.replace("; true", "") + "; });"})
    p.start_fresh()
    p.b.line("Bob")
    p.b.wait_for("window.morv.waiting()", what="the next prompt")
    take_said(p)
    # A resize, a repaint in other colours, the cursor's blinking: nothing to say.
    p.b.send("Emulation.setDeviceMetricsOverride", {"width": 700, "height": 600, "deviceScaleFactor": 1, "mobile": False})
    p.b.js("document.getElementById('contrast').click(); document.getElementById('contrast').click(); true")
    at = p.b.screen()["cursor"]
    x, y = (at["col"] - 1) * 8, (at["row"] - 1) * 16 + 14
    for lit in (False, True, False):
        p.b.wait_for(f"(() => {{ const d = document.getElementById('screen').getContext('2d')"
                     f".getImageData({x}, {y}, 1, 1).data; return (d[1] > 0) === {json.dumps(lit)}; }})()",
                     what="the cursor blinking")
    p.b.send("Emulation.clearDeviceMetricsOverride")
    assert take_said(p) == [], "a resize, a repaint or a blink said something"
    # The player's line clears what was said before it.
    p.b.line("hello")
    p.b.wait_for("window.morv.waiting()", what="the next prompt")
    assert all(not any(x.endswith("> hello") for x in a) for a in take_said(p)), "the echo was said again"


def box_value(p):
    return p.b.js("document.getElementById('keys').value")


def wait_box(p, text):
    p.b.wait_for(f"document.getElementById('keys').value === {json.dumps(text)} && window.morv.waiting()",
                 what=f"the box holding {text!r}")


@check
def the_box_mirrors_the_games_line(p):
    p.start_fresh()
    # Each key with what the box holds after it.
    p.press_each([(("type", "Bobx"), "Bobx"), (BACKSPACE, "Bob"), (ESCAPE, "")], lambda text: wait_box(p, text))
    p.b.line("Ann")
    p.b.wait_for("window.morv.waiting()", what="the next prompt")
    wait_box(p, "")
    p.b.line("hello")
    p.b.wait_for("window.morv.waiting()", what="the next prompt")
    p.press_each([(("type", "/b"), "/b"), (UP, "hello"), (DOWN, "/b"), (ESCAPE, "")], lambda text: wait_box(p, text))
    # Edits the box makes itself reach the game as erases and new characters:
    # (what the box holds, the caret, what is typed or pasted there, the line after)
    for before, caret, text, after in (("ac", 1, "b", "abc"), ("abc", 0, "X", "Xabc"), ("", 0, "a pasted line", "a pasted line"),
                                       ("caf", 3, "\u00e9 \u2591", "caf\u00e9 \u2591")):
        p.b.key("Escape", "Escape", 27)
        wait_box(p, "")
        p.b.type(before)
        wait_box(p, before)
        p.b.js(f"document.getElementById('keys').setSelectionRange({caret}, {caret}); true")
        p.b.send("Input.insertText", {"text": text})
        wait_box(p, after)
        p.wait_prompt("> " + after)
    # A whole line replaced at once, as autocorrect does.
    p.b.js("document.getElementById('keys').select(); true")
    p.b.send("Input.insertText", {"text": "fixed"})
    wait_box(p, "fixed")
    p.wait_prompt("> fixed")
    p.b.enter()
    p.b.wait_text("> fixed")
    wait_box(p, "")


def outside(p):
    """What of the screen, the transcript, the typing bar and the key bar lies
    outside the layout viewport, and whether the page scrolls sideways."""
    return p.b.js("""(() => {
        const vw = document.documentElement.clientWidth, out = [];
        for (const el of document.querySelectorAll('#screen-box, #transcript, #bar, #keys, #keybar button, #again, h1, '
                                                   + '#how, #settings, #words, #share, #share button, #share-link, #privacy-text')) {
          const r = el.getBoundingClientRect();
          if (r.width === 0 && r.height === 0) continue;  // not shown
          if (r.left < -0.5 || r.right > vw + 0.5) out.push((el.id || el.textContent.trim()) + ' ' + r.left + '..' + r.right);
        }
        if (document.documentElement.scrollWidth > vw) out.push('the page scrolls sideways: ' + document.documentElement.scrollWidth + ' > ' + vw);
        return out; })()""")


# (CSS width, height, device scale, a phone): phones, a tablet, and 200 % and 400 % zoom of a 1280x720 window.
VIEWPORTS = [(320, 640, 1, True), (360, 740, 2, True), (390, 844, 3, True), (768, 1024, 2, True),
             (640, 360, 2, False), (320, 180, 4, False)]


@check
def every_width_and_zoom(p):
    lines = ["Bob", "hello there", *END]
    status, expected, _, _ = native_run(lines)
    for width, height, scale, phone in VIEWPORTS:
        what = f"{width}x{height} at {scale}x"
        p.b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": scale, "mobile": phone})
        p.b.send("Emulation.setTouchEmulationEnabled", {"enabled": phone, "maxTouchPoints": 5 if phone else 1})
        p.start_fresh()
        assert outside(p) == [], f"{what}: {outside(p)}"
        narrow = p.b.js("document.documentElement.clientWidth - 16 < 480")
        assert p.b.js("document.body.classList.contains('narrow')") == narrow, what
        if narrow:
            # The transcript is the main view, in a readable size that wraps.
            style = p.b.js("(() => { const s = getComputedStyle(document.getElementById('lines')); "
                           "return [parseFloat(s.fontSize), s.whiteSpace, s.display]; })()")
            assert style[0] >= 16 and style[1] == "pre-wrap" and style[2] != "none", (what, style)
        if phone:
            assert p.b.js("getComputedStyle(document.getElementById('keybar')).display") != "none", \
                f"{what}: no key bar on a touch screen"
        if ARTEFACTS and width == 360:
            p.b.screenshot(os.path.join(ARTEFACTS, "page-phone.png"))
        p.play(lines)
        assert p.wait_end() == status, what
        p.wait_same_screen(expected, f"{what}: the last screen")
        # The sharing box at the end, with its link and the privacy notice shown too.
        share(p)
        wait_link(p)
        p.b.js("document.getElementById('privacy').hidden = false; true")
        assert outside(p) == [], f"{what}, the sharing box: {outside(p)}"
        p.b.js("document.getElementById('privacy').hidden = true; true")
        assert outside(p) == [], f"{what} at the end: {outside(p)}"
    p.b.send("Emulation.clearDeviceMetricsOverride")


def flash_frames(p, lines, files):
    """The screen's light frames, from a screencast of a run from these word
    files with each line typed as soon as the program waits for it and the
    screen shows no flash: (seconds, light) per frame."""
    p.import_over_the_defaults(files)
    p.b.js("document.getElementById('again').click(); true")
    p.b.wait_text("do you have a name")
    box = p.b.js("(() => { const r = document.getElementById('screen').getBoundingClientRect(); "
                 "return [r.x, r.y, r.width, r.height]; })()")
    p.b.send("Page.startScreencast", {"format": "png", "maxWidth": 256, "maxHeight": 192, "everyNthFrame": 1})
    frames = []

    def drain():
        for e in [e for e in p.b.events if e.get("method") == "Page.screencastFrame"]:
            p.b.events.remove(e)
            frames.append((e["params"]["metadata"], e["params"]["data"]))
            p.b.send("Page.screencastFrameAck", {"sessionId": e["params"]["sessionId"]})

    ready = ("window.morv.status() !== null ? 'ended' : window.morv.waiting() && "
             "!document.getElementById('screen-box').classList.contains('bell') && 'waiting'")
    for line in lines:
        state = None
        while not state:  # every frame acknowledged meanwhile, or the browser sends no more
            drain()
            state = p.b.js(ready)
        if state == "ended":
            break
        p.b.line(line)
    while p.b.js("window.morv.status()") is None or p.b.js("document.getElementById('screen-box').classList.contains('bell')"):
        drain()
    drain()
    p.b.send("Page.stopScreencast")
    out = []
    for meta, data in frames:
        width, height, rows = cdp.png_pixels(base64.b64decode(data))
        k = width / meta["deviceWidth"]
        x0, y0 = box[0] * k, (box[1] + meta.get("offsetTop", 0)) * k
        samples = [rows[int(y0 + box[3] * k * (j + 0.5) / 8)][int(x0 + box[2] * k * (i + 0.5) / 8)]
                   for i in range(8) for j in range(8)
                   if 0 <= int(y0 + box[3] * k * (j + 0.5) / 8) < height]
        light = sum(1 for px in samples if sum(px) / 3 > 100) > len(samples) / 2
        out.append((meta["timestamp"], light))
    return out


def onsets_per_second(frames):
    """The most light periods that begin within any one second."""
    onsets = [t for (t, light), (_, before) in zip(frames[1:], frames) if light and not before]
    return max((sum(1 for u in onsets if t <= u < t + 1) for t in onsets), default=0), len(onsets)


# Word files that ring a bell in almost every line the cast says, and lines to make it talk.
BELLS = {"memory": b"DING\x07DONG\r\n" * 40,
         "nord": b"".join(b"\x07SOFTLY%d\r\n" % i for i in range(20)),
         "verns": b"".join(b"\x07POKE%d\r\n" % i for i in range(20)),
         "maggot": b"".join(b"\x07HEY%d\r\n" % i for i in range(20))}
FLASHY = ["Bob", *["hello", "what", "more", "ding", "yes", "no"] * 4, "/dose", "myself", "3", "and", "then", *END]


@check
def at_most_three_flashes_a_second(p):
    frames = flash_frames(p, FLASHY, BELLS)
    most, onsets = onsets_per_second(frames)
    assert p.b.js("window.morv.bells()") > 3, "the run rang too few bells to show anything"
    assert onsets > 0, f"no flash was seen in {len(frames)} frames: the check sees nothing"
    assert most <= 3, f"{most} flashes began within one second ({onsets} in {len(frames)} frames)"


@check
def no_flashing_under_reduced_motion(p):
    p.b.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source":
             "document.addEventListener('DOMContentLoaded', () => { " + WATCH_SAID.replace("; true", "") + "; });"})
    frames = flash_frames(p, FLASHY, BELLS)
    assert p.b.js("window.morv.bells()") > 0, "no bell rang"
    assert not any(light for _, light in frames), f"a light frame under reduced motion ({len(frames)} frames)"
    assert p.b.js("window.morv.greyFrames()") == 0, "the grey screen was drawn"
    said = [x for a in p.b.js("window.said") for x in a]
    assert "Bell." in said and "The screen flashes grey." in said, said[-10:]


@check
def settings_kept_per_browser(p):
    p.start_fresh()
    assert p.b.js("document.getElementById('how').open"), "a first visit does not show how to play"
    notice = p.b.js("document.getElementById('messages').className")
    assert "notice" in notice and "No saved words were found" in p.messages(), (notice, p.messages())
    p.b.line("Bob")
    p.b.wait_for("document.getElementById('messages').textContent === ''", what="the notice gone once the game started")
    for box in ("no-flash", "larger", "contrast"):
        p.b.js(f"document.getElementById('{box}').click(); true")
    p.b.ctrl("c")
    p.wait_end()
    # Another space of the same browser: the same settings; the word files' export holds none of them.
    p.open(f"clock={CLOCK}&fresh&space={p.space}-other")
    p.b.wait_text("do you have a name")
    assert p.b.js("['no-flash', 'larger', 'contrast'].every((id) => document.getElementById(id).checked)")
    assert not p.b.js("document.getElementById('how').open"), "a later visit does not fold how to play away"
    keys = p.b.js("Object.keys(localStorage)")
    assert sorted(k for k in keys if not k.startswith("morv:")) == ["morv-page:settings", "morv-page:visited"], keys
    p.b.ctrl("c")
    p.wait_end()
    names = zipfile.ZipFile(io.BytesIO(bytes(p.b.js("Array.from(window.morv.exportArchive())")))).namelist()
    assert all(not n.startswith("morv-page") for n in names) and "memory" in names, names
    # Larger cells, and text at 7:1 or better on the screen in high contrast.
    assert p.b.js("document.getElementById('screen').getBoundingClientRect().width") > 640
    s = p.b.screen()
    row = next(i for i, r in enumerate(s["rows"]) if "do you have a name" in r)
    band = set(p.canvas_pixels(0, row * 16, 640, 16))
    ink = [c for c in band if c != "#000000"]
    assert ink and all(contrast(c, "#000000") >= 7 for c in ink), {c: round(contrast(c, "#000000"), 2) for c in ink}
    assert contrast("#00aa00", "#000000") < 7, "the case shows nothing: the game's green is clear enough already"
    # No flashing: a steady cursor, over more than two of its blinks.
    p.b.js("document.getElementById('again').click(); true")
    p.b.wait_text("do you have a name")
    p.b.wait_for("window.morv.waiting()")
    at = p.b.screen()["cursor"]
    x, y = (at["col"] - 1) * 8, (at["row"] - 1) * 16 + 14
    seen = p.b.js(f"""new Promise((done) => {{
        const seen = new Set(), t0 = performance.now();
        (function look() {{
          const d = document.getElementById('screen').getContext('2d').getImageData({x}, {y}, 1, 1).data;
          seen.add(d[0] + ',' + d[1] + ',' + d[2]);
          if (performance.now() - t0 > 1200) done([...seen]); else requestAnimationFrame(look);
        }})(); }})""")
    assert len(seen) == 1 and seen[0] != "0,0,0", f"the cursor was {seen} over 1.2 s with no flashing"


def contrast(a, b):
    def lum(h):
        c = [int(h[i:i + 2], 16) / 255 for i in (1, 3, 5)]
        c = [v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4 for v in c]
        return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]
    x, y = sorted((lum(a), lum(b)), reverse=True)
    return (x + 0.05) / (y + 0.05)


def focused(p):
    return p.b.js("(() => { const e = document.activeElement; if (!e || e === document.body) return 'body'; "
                  "return e.id || (e.tagName === 'SUMMARY' ? e.parentElement.id + ' summary' : "
                  "e.tagName.toLowerCase() + ':' + e.textContent.trim()); })()")


@check
def the_keyboard_alone(p):
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    # Tab from the box through every control, opening each fold on its way, and back round.
    p.b.js("document.getElementById('keys').focus(); true")
    seen = ["keys"]
    for _ in range(60):
        p.b.key("Tab", "Tab", 9)
        f = focused(p)
        if f == "keys":
            break
        seen.append(f)
        if f.endswith(" summary") and not p.b.js(f"document.getElementById('{f.split()[0]}').open"):
            p.b.key("Enter", "Enter", 13, text="\r")
            assert p.b.js(f"document.getElementById('{f.split()[0]}').open"), f"Enter did not open {f}"
    else:
        raise AssertionError(f"Tab never came back to the box: {seen}")
    want = ["keys", "again", "share-link-button", "download-record", "download-cast", "transcript", "how summary", "settings summary", "no-flash", "larger", "contrast",
            "show-screen", "words summary", "export", "import-button", "reset", "a:licence"]
    assert [x for x in want if x not in seen] == [], f"Tab did not reach {[x for x in want if x not in seen]}: {seen}"
    # Import opens its chooser from the keyboard.
    p.b.send("Page.setInterceptFileChooserDialog", {"enabled": True})
    p.b.js("document.getElementById('import-button').focus(); true")
    p.b.key("Enter", "Enter", 13, text="\r")
    p.b.wait_event("Page.fileChooserOpened")
    p.b.send("Page.setInterceptFileChooserDialog", {"enabled": False})
    # Between runs a key typed on a control is refused, and says so.
    p.b.js("document.getElementById('export').focus(); true")
    p.b.type("q")
    p.b.wait_for("document.getElementById('messages').textContent.includes('Nothing was typed')", what="the refusal")
    # During a run it is the game's.
    p.b.js("document.getElementById('again').click(); true")
    p.b.wait_text("do you have a name")
    p.b.wait_for("window.morv.waiting()")
    for control in ("export", "transcript", "no-flash"):
        p.b.key("Escape", "Escape", 27)
        p.b.js(f"document.getElementById('{control}').focus(); true")
        p.b.type("Zed")
        p.wait_prompt("> Zed")
        assert focused(p) == "keys", f"typing on {control} left the focus at {focused(p)}"


@check
def axe_finds_no_violation(p):
    source = axe_source()
    for width, height, phone in ((1024, 768, False), (360, 740, True)):
        p.b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": 1,
                                                         "mobile": phone})
        p.start_fresh()
        p.b.line("Bob")
        p.b.wait_for("window.morv.waiting()")
        found = p.axe_violations(source)
        assert found == [], f"{width}x{height}: {found}"
        p.b.ctrl("c")  # a run in the middle would ask before the next page
        p.wait_end()
        # The sharing box with its link, and the privacy notice shown too.
        share(p)
        wait_link(p)
        p.b.js("document.getElementById('privacy').hidden = false; true")
        found = p.axe_violations(source)
        assert found == [], f"{width}x{height}, the sharing box: {found}"
    p.b.send("Emulation.clearDeviceMetricsOverride")


def main():
    if ARTEFACTS:
        os.makedirs(ARTEFACTS, exist_ok=True)
    return harness.run_in_browsers(harness.chosen(CHECKS, sys.argv[4:]), SITE,
                                   lambda fn, browser, server, i: fn(Page(browser, server, f"test{i}")),
                                   "browser check")


if __name__ == "__main__":
    sys.exit(main())
