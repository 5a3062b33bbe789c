#!/usr/bin/python3
"""The page in a real browser: headless Chromium over the DevTools protocol,
the page served from build/web/site on 127.0.0.1. Every wait is for what the
screen shows (or the run's status), never a fixed sleep.

Usage: browser_test.py SITE_DIR NATIVE_MORV [ARTEFACT_DIR]
Exit status 77 (skipped) when Chromium or python3-websocket is missing."""
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import traceback
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import cdp
except ImportError as e:
    print(f"SKIPPED browser tests: {e} (apt-get install python3-websocket; run with /usr/bin/python3)")
    sys.exit(77)

SITE, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ARTEFACTS = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
CLOCK = "12:00:00.00"
WORD_FILES = ["memory", "actions", "maggot", "bird", "nord", "verns"]

if not os.path.exists(cdp.CHROMIUM):
    print(f"SKIPPED browser tests: no Chromium at {cdp.CHROMIUM} (apt-get install chromium)")
    sys.exit(77)


def native_run(lines):
    """What the native binary shows for the same lines on the same clock."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([NATIVE, "--init"], cwd=d, check=True, stdout=subprocess.DEVNULL, timeout=60)
        p = subprocess.run([NATIVE, "--plain", "--clock", CLOCK], cwd=d, timeout=60,
                           input=("\n".join(lines) + "\n").encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        memory = open(os.path.join(d, "memory"), "rb").read()
        return p.returncode, p.stdout.decode(), memory


class Page:
    def __init__(self, browser, server, space):
        self.b, self.server, self.space = browser, server, space

    def open(self, query):
        self.b.open(self.server.url + "index.html?" + query)
        self.b.wait_for("window.morv && window.morv.screen && document.fonts.status === 'loaded'", what="the page")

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


CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


@check
def introduction_and_name_dialog(p):
    # The real clock: the story starts at row 12, after the first line's pause.
    p.open("fresh&space=" + p.space)
    p.b.wait_text("Oh...way to go")
    p.b.wait_text("You stumble around")
    s = p.b.screen()
    row = next(i for i, r in enumerate(s["rows"]) if "You stumble around" in r)
    assert row == 11, f"the story starts at row {row + 1}, not 12"
    text = s["rows"][row].rstrip()
    assert s["colours"][row][:2 * len(text)] == "20" * len(text), "the story is not green on black"
    p.b.wait_text("Sound effects by a duck who lives with Stan")
    s = p.b.screen()
    credit = next(i for i, r in enumerate(s["rows"]) if "Welcome to MORV communication device" in r)
    assert set(s["colours"][credit][:90]) <= {"2", "0"}, "the credits are not green on black"
    p.b.wait_text("do you have a name", timeout=30)
    p.wait_prompt(">")
    assert "No saved words were found" in p.messages(), "the first visit says nothing of the defaults"
    # A phone's keyboard: only the text arrives, in the visible input box.
    p.b.js("document.getElementById('keys').focus(); true")
    p.b.send("Input.insertText", {"text": "Ann"})
    p.wait_prompt("> Ann")


@check
def editing_keys_and_a_whole_session(p):
    lines = ["Bob", "hello there!", "/list", "I like cheese", "END"]
    status, expected, memory = native_run(lines)
    p.start_fresh()
    p.b.type("Bobx")
    p.wait_prompt("> Bobx")
    p.b.key("Backspace", "Backspace", 8)
    p.wait_prompt("> Bob")
    p.b.ctrl("s")
    p.wait_prompt("> Bo")
    p.b.type("zz")
    p.wait_prompt("> Bozz")
    p.b.key("Escape", "Escape", 27)
    p.wait_prompt(">")
    p.b.type("q")
    p.b.ctrl("a")
    p.wait_prompt(">")
    p.b.line("Bob")
    p.b.wait_text("> Bob")
    # The reply to a trailing "!" and the slash dialogue show as the native binary shows them.
    after = expected.split("> hello there!\n", 1)[1].split("\n")
    p.b.line("hello there!")
    p.b.wait_text(after[0])
    assert after[0].strip(), "the native run gave no reply line to compare with"
    p.b.line("/list")
    p.b.wait_text("> /list")
    listed = expected.split("> /list\n", 1)[1].split("\n")[0]
    p.b.wait_text(listed)
    if ARTEFACTS:
        p.b.screenshot(os.path.join(ARTEFACTS, "page-mid-game.png"))
    p.b.line("I like cheese")
    p.b.line("END")
    assert p.wait_end() == status == 0
    p.b.wait_text("duck")
    assert p.stored("memory") == memory, "the page saved another memory than the native run"
    assert p.b.js("!document.getElementById('ended').hidden"), "no offer to play again"
    # A reload keeps what the cast learned: the stored memory is read again.
    p.open(f"clock={CLOCK}&space={p.space}")
    p.b.wait_text("do you have a name")
    assert "No saved words" not in p.messages()
    assert p.stored("memory") == memory
    p.b.line("Ann")
    p.b.line("END")
    assert p.wait_end() == 0
    assert b"I LIKE CHEESE" in p.stored("memory").upper() or b"cheese" in p.stored("memory")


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
def acid_flash(p):
    p.start_fresh()
    p.b.line("Bob")
    before = p.b.js("window.morv.greyFrames()")
    p.b.line("/dose")
    p.b.line("myself")
    p.b.line("3")
    p.b.wait_text("hits of acid")
    assert p.b.js("window.morv.greyFrames()") > before, "no light grey screen was drawn"
    s = p.b.screen()
    row = next(i for i, r in enumerate(s["rows"]) if "hits of acid" in r)
    assert s["colours"][row][:4] == "2020", "after the flash the text is not green on black"
    p.b.ctrl("c")
    assert p.wait_end() == 255


@check
def interrupt_saves_nothing(p):
    p.start_fresh()
    memory = p.stored("memory")
    p.b.line("Bob")
    p.b.line("remember the llama")
    p.b.ctrl("c")
    assert p.wait_end() == 255
    p.b.wait_text("^C")
    assert p.stored("memory") == memory, "the interrupt saved memory"
    assert "Interrupted" in p.b.js("document.getElementById('ended-text').textContent")


@check
def export_import_reset(p):
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    archive = bytes(p.b.js("Array.from(window.morv.exportArchive())"))
    z = zipfile.ZipFile(io.BytesIO(archive))
    assert z.testzip() is None
    for name in WORD_FILES:
        assert z.read(name) == p.stored(name), f"{name} exported wrongly"
    with tempfile.TemporaryDirectory() as d:
        def upload(*names, sizes=None):
            paths = [os.path.join(d, n) for n in names]
            doc = p.b.send("DOM.getDocument")
            node = p.b.send("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": "#import"})
            p.b.send("DOM.setFileInputFiles", {"nodeId": node["nodeId"], "files": paths})
        bird = b"CRANE\r\nHERON\r\n\x00\xff binary\rno line feed"
        os.makedirs(os.path.join(d, "x"))
        open(os.path.join(d, "bird"), "wb").write(bird)
        open(os.path.join(d, "birds"), "wb").write(b"A\r\n")
        open(os.path.join(d, "nord"), "wb").write(b"N" * (10 * 1024 * 1024))
        old_bird, old_nord = p.stored("bird"), p.stored("nord")
        for bad in (["birds", "bird"], ["nord", "bird"]):
            p.b.js("document.getElementById('messages').textContent = ''")
            upload(*bad)
            p.b.wait_for("document.getElementById('messages').textContent.includes('Nothing imported')",
                         what="the refusal")
            assert p.stored("bird") == old_bird and p.stored("nord") == old_nord, "a refused import changed files"
        upload("bird")
        p.b.wait_for("document.getElementById('messages').textContent.includes('Imported bird')",
                     what="the import")
        assert p.stored("bird") == bird
        # The round trip: the archive imported back file by file restores every one.
        for name in WORD_FILES:
            open(os.path.join(d, name), "wb").write(z.read(name))
        upload(*WORD_FILES)
        p.b.wait_for("document.getElementById('messages').textContent.includes('Imported memory')")
        for name in WORD_FILES:
            assert p.stored(name) == z.read(name), f"{name} did not come back"
    # Reset asks first; accepted, the defaults come back at the next run.
    p.b.js("setTimeout(() => document.getElementById('reset').click(), 0); true")
    dialog = p.b.wait_event("Page.javascriptDialogOpening")
    assert dialog["params"]["type"] == "confirm"
    p.b.send("Page.handleJavaScriptDialog", {"accept": True})
    assert p.stored("memory") is None
    p.b.js("document.getElementById('again').click()")
    # The last run's screen, its name question included, stays until the new run draws.
    p.b.wait_for(f"localStorage.getItem({json.dumps('morv:' + p.space + ':file:memory')}) !== null",
                 what="the default word files of the next run")
    p.b.wait_text("do you have a name")
    assert p.stored("bird") != bird, "the imported bird outlived the reset"
    assert p.stored("memory") is not None, "the defaults did not come back"


@check
def missing_word_file(p):
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    p.b.js(f"localStorage.removeItem({json.dumps('morv:' + p.space + ':file:bird')})")
    p.open(f"clock={CLOCK}&space={p.space}")
    p.b.wait_text("Runtime error 2 at LoadBird (bird).")
    assert p.wait_end() == 2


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
    finally:
        second.close()


def main():
    if ARTEFACTS:
        os.makedirs(ARTEFACTS, exist_ok=True)
    server = cdp.SiteServer(SITE)
    failed = []
    try:
        for i, fn in enumerate(CHECKS):
            browser = cdp.Browser()
            try:
                fn(Page(browser, server, f"test{i}"))
                print(f"ok   {fn.__name__}")
            except Exception:  # noqa: BLE001 - every check reports, then the next runs
                failed.append(fn.__name__)
                print(f"FAIL {fn.__name__}")
                traceback.print_exc()
                try:
                    print("     screen:\n       " + "\n       ".join(r.rstrip() for r in browser.screen()["rows"]))
                except Exception:  # noqa: BLE001
                    pass
            finally:
                browser.close()
    finally:
        server.close()
    if failed:
        print(f"{len(failed)} browser check(s) failed: {', '.join(failed)}")
        return 1
    print(f"all {len(CHECKS)} browser checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
