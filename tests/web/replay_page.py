#!/usr/bin/python3
"""Records of the native program replayed on the page, in headless Chromium:
from a link (#r=) and from a chosen file, on both clocks, with the native
run's verdict, "memory", dump and last screen; the player's stored files never
touched; bad records refused with their reason; a changed key diverging where
the native replay says; pause, the speeds, no keys taken, the keyboard alone
and axe-core on the replay's controls.

Usage: replay_page.py SITE_DIR NATIVE_MORV [CHECK...]
Exit status 77 (skipped) when Chromium or python3-websocket is missing."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The page's helpers and the native run laid out on a screen, as the page's own checks use them
# (browser_test reads the same SITE_DIR NATIVE_MORV arguments; it exits 77 without Chromium).
import browser_test  # noqa: E402
import harness  # noqa: E402
from browser_test import Page  # noqa: E402

SITE, NATIVE = browser_test.SITE, browser_test.NATIVE
LIMIT_S = 300  # a safety net for a child that hangs; nothing is timed
VIRTUAL = ["--clock", "12:00:00.00"]
TALK = ["Bob", "hello there", "/dose", "myself", "3", "what is a llama", "/list"] + ["0 END"] * 6
MATCHED = "the replay matched"


class Native:
    """A game of the native program recorded (--record), and what it left."""

    def __init__(self, root, name, clock, lines=TALK):
        self.dir = os.path.join(root, name)
        subprocess.run([NATIVE, "--init", "-C", self.dir], check=True, stdout=subprocess.DEVNULL, timeout=LIMIT_S)
        self.path = os.path.join(root, name + ".morv")
        began = time.monotonic()
        p = subprocess.run([NATIVE, "-C", self.dir, "--plain", "--record", self.path] + clock,
                           input=("\n".join(lines) + "\n").encode(), capture_output=True, timeout=LIMIT_S)
        self.seconds = time.monotonic() - began
        self.status, self.stdout = p.returncode, p.stdout.decode("utf-8", "replace")
        assert os.path.getsize(self.path) > 0, p.stderr
        self.files = {n: open(os.path.join(self.dir, n), "rb").read()
                      for n in ("memory", "fecalmatter.dmp") if os.path.exists(os.path.join(self.dir, n))}
        # A game that ended otherwise saved nothing: "memory" is --init's.
        saved = {"memory", "fecalmatter.dmp"} if self.status == 0 else {"memory"}
        assert set(self.files) == saved, f"the game (status {self.status}) left {sorted(self.files)}"

    def bytes(self):
        return open(self.path, "rb").read()

    def replay_natively(self, path=None):
        """The native --replay's status and the last line it said on standard error."""
        p = subprocess.run([NATIVE, "--replay", path or self.path, "--fast"], capture_output=True, timeout=LIMIT_S)
        return p.returncode, p.stderr.decode().splitlines()


def text_form(packed):
    return base64.urlsafe_b64encode(packed).decode().rstrip("=")


def spoiled(packed, change):
    raw = bytearray(zlib.decompress(packed))
    change(raw)
    return zlib.compress(bytes(raw))


class ReplayPage(Page):
    def open_link(self, packed_or_text, query=""):
        text = packed_or_text if isinstance(packed_or_text, str) else text_form(packed_or_text)
        # A page of its own each time (a link differing only after # would not load again).
        self.opened = getattr(self, "opened", 0) + 1
        self.b.open(self.server.url + "index.html?" + (query or "space=" + self.space) + f"&n={self.opened}#r=" + text)
        self.b.wait_for("window.morv && window.morv.replay && window.morv.replay() !== null", what="the replay")

    def choose_file(self, path):
        doc = self.b.send("DOM.getDocument")
        node = self.b.send("DOM.querySelector", {"nodeId": doc["root"]["nodeId"], "selector": "#replay-file"})
        self.b.send("DOM.setFileInputFiles", {"nodeId": node["nodeId"], "files": [path]})

    def replay(self):
        return self.b.js("window.morv.replay()")

    def at_once(self):
        self.b.js("document.querySelector('input[name=speed][value=now]').click(); true")

    def wait_replayed(self, timeout=LIMIT_S):
        self.b.wait_for("window.morv.replay() && window.morv.replay().status !== null", timeout=timeout,
                        what="the replay's end")
        return self.replay()

    def back(self):
        """Back to the player's game, once its own page has loaded."""
        self.b.js("window.oldPage = true; document.getElementById('replay-back').click(); true")
        self.b.wait_for("!window.oldPage && window.morv && window.morv.replay && window.morv.replay() === null",
                        what="the player's page")

    def storage(self):
        return self.b.js("Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]))")

    def said(self):
        return self.b.js("window.saidAll || []")


# Everything the live region was given, kept from the page's first moment.
KEEP_SAID = ("window.saidAll = []; document.addEventListener('DOMContentLoaded', () => {"
             " new MutationObserver(() => { for (const n of document.getElementById('announce').children)"
             " if (!n.dataset.seen) { n.dataset.seen = 1; window.saidAll.push(n.textContent); } })"
             ".observe(document.getElementById('announce'), { childList: true }); });")


def assert_same_game(p, native, what):
    r = p.replay()
    assert (r["verdict"], r["status"]) == (MATCHED, native.status), f"{what}: {r['verdict']!r} ({r['why']}), " \
        f"status {r['status']} for {native.status}"
    for name in ("memory", "fecalmatter.dmp"):
        left = bytes(r["files"][name]) if name in r["files"] else None
        assert left == native.files.get(name), f"{what}: {name} differs from the native run's"
    diff = p.screen_diff(native.stdout)
    assert diff == [], f"{what}: the last screen differs: " + "; ".join(diff[:4])
    assert p.b.js("document.getElementById('replay-verdict').textContent").startswith(MATCHED)


CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


@check
def native_records_replay_alike(p, root):
    p.b.send("Page.addScriptToEvaluateOnNewDocument", {"source": KEEP_SAID})
    # (the clock, its name, the lines): the last game's input runs out after the real clock's
    # pauses (status 1), and its replay at the recorded pace keeps that status.
    for clock, kind, lines in ((VIRTUAL, "virtual", TALK), ([], "real", TALK), ([], "real", ["Bob", "hello there"])):
        native = Native(root, f"native-{kind}-{len(lines)}", clock, lines)
        assert native.status == (0 if lines == TALK else 1), (kind, native.status)
        assert native.replay_natively()[1][-1] == MATCHED
        # A link, at the recorded pace to its end.
        p.open_link(native.bytes())
        assert p.wait_replayed()["status"] is not None
        assert_same_game(p, native, f"the {kind} clock's link")
        assert MATCHED in p.said(), f"the verdict was not said: {p.said()[-5:]}"
        assert kind in p.b.js("document.getElementById('replay-what').textContent")
        # A file chosen on the page, between runs of the player's own game.
        p.start_fresh()
        p.b.ctrl("c")
        p.wait_end()
        p.choose_file(native.path)
        p.b.wait_for("window.morv.replay() !== null", what="the replay of the file")
        p.at_once()
        p.wait_replayed()
        assert_same_game(p, native, f"the {kind} clock's file")


@check
def the_players_files_are_never_touched(p, root):
    native = Native(root, "untouched", VIRTUAL)
    # The player's own game, saved: what the replay's saves must not reach.
    p.start_fresh()
    p.play(["Carol", "my own words here", "END", "END", "END"])
    assert p.wait_end() == 0
    before = p.storage()
    assert p.stored("memory") and p.stored("memory") != native.files["memory"], "the case shows nothing"
    p.choose_file(native.path)
    p.at_once()
    assert p.wait_replayed()["verdict"] == MATCHED
    assert p.storage() == before, "a replayed file changed the browser's storage"
    p.open_link(native.bytes())
    p.at_once()
    assert p.wait_replayed()["verdict"] == MATCHED
    assert p.storage() == before, "a replayed link changed the browser's storage"
    # Back to the player's game: their own word files, as they left them.
    p.back()
    assert p.b.js("location.hash") == ""
    p.b.wait_text("do you have a name")
    assert p.storage() == before


@check
def bad_records_are_refused_saying_why(p, root):
    native = Native(root, "bad", VIRTUAL, ["Bob", "END", "END", "END"])
    good = native.bytes()
    text = text_form(good)

    def version(raw):
        n = raw[9]  # the version's length, after the magic and the format
        raw[9:10 + n] = bytes([5]) + b"0.0.1"

    def huge(path):
        with open(path, "wb") as f:
            f.truncate((16 << 20) // 2 * 3 + 1)
        return path

    def raw(change):
        return text_form(spoiled(good, change))

    # Each refused as the native --replay refuses the same link in a file, with the same reason.
    links = [
        ("empty", ""),
        ("not base64url", "@@@@!!"),
        ("cut short", text[:len(text) // 2]),
        ("damaged", text_form(good[:2] + bytes(b ^ 0x5A for b in good[2:]))),
        ("bytes past its end", text_form(good + b"more")),
        ("unpacks too large", text_form(zlib.compress(b"\0" * (17 << 20), 9))),
        ("another version", raw(version)),
        ("another format", raw(lambda r: r.__setitem__(8, 9))),
        ("ends inside", raw(lambda r: r.__delitem__(slice(len(r) // 2, None)))),
        ("an absurd length", raw(lambda r: r.__setitem__(9, 250))),
        ("not a record inside", text_form(zlib.compress(b"MORV-REC" + bytes(range(256)) * 8))),
    ]
    files = [
        ("a text file", b"hello world\n", "neither a record file nor a record's link"),
        ("an empty file", b"", "it is empty"),
        ("larger than any record", huge, "is larger than any record can be"),
    ]
    # The player's stored files first, so that a refused record is seen writing none.
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    before = p.storage()
    failures = []
    for name, link in links:
        path = os.path.join(root, "link-" + name.replace(" ", "-"))
        open(path, "w").write("https://example.org/morv/#r=" + link + "\n")
        status, said = native.replay_natively(path)
        native_reason = said[-1].split("': ", 1)[1] if status == 201 and said else None
        p.open_link(link)
        r = p.wait_replayed()
        shown = p.messages()
        if (r["status"], native_reason) != (201, shown.removeprefix("The record was refused: ").removesuffix(".")):
            failures.append(f"link {name}: status {r['status']}, {shown!r}; natively {status}, {said}")
    p.start_fresh()
    p.b.ctrl("c")
    p.wait_end()
    for name, data, said in files:
        path = os.path.join(root, "bad-" + name.replace(" ", "-"))
        if callable(data):
            data(path)
        else:
            open(path, "wb").write(data)
        p.b.js("document.getElementById('messages').textContent = ''; true")
        p.choose_file(path)
        p.b.wait_for("document.getElementById('messages').textContent !== ''", what=f"the refusal of {name}")
        shown = p.messages()
        if not shown.startswith("The record was refused: ") or said not in shown:
            failures.append(f"file {name}: {shown!r}")
        if p.replay() is not None:
            p.back()
            p.b.wait_text("do you have a name")
            p.b.ctrl("c")
            p.wait_end()
    assert failures == [], "\n".join(failures)
    assert p.storage() == before, "a refused record changed the browser's storage"


@check
def one_key_changed_diverges_where_the_native_replay_says(p, root):
    native = Native(root, "changed", VIRTUAL)

    def key(raw):
        raw[raw.index(b"what is a llama")] = ord("W")

    changed = spoiled(native.bytes(), key)
    path = native.path + ".changed"
    open(path, "wb").write(changed)
    status, said = native.replay_natively(path)
    verdict = next(line for line in said if line.startswith("the replay diverged at reading "))
    assert status == 200, (status, said)
    p.open_link(changed)
    p.at_once()
    r = p.wait_replayed()
    assert (r["verdict"], r["status"]) == (verdict, 200), (r, verdict)
    assert p.b.js("document.getElementById('replay-verdict').textContent").startswith(verdict)


@check
def pause_speeds_and_no_keys(p, root):
    native = Native(root, "paced", [])
    # The record's time at its end, played at once.
    p.open_link(native.bytes())
    p.at_once()
    whole = p.wait_replayed()["endedAt"]
    p.open_link(native.bytes())
    p.b.wait_text("Welcome to MORV")
    # The keyboard alone: Space on Pause holds the replay.
    p.b.js("document.getElementById('replay-play').focus(); true")
    p.b.key(" ", "Space", 32, text=" ")
    p.b.wait_for("window.morv.replay().playing === false", what="the pause")
    assert p.b.js("document.getElementById('replay-play').textContent") == "Play"
    held = (p.replay()["time"], p.rows())
    time.sleep(3)  # the game would have moved on in this time: its pauses are a second or more
    assert (p.replay()["time"], p.rows()) == held, "the paused replay went on"
    # Keys typed reach no game: not on the page itself, not in the transcript.
    for focus in ("document.activeElement.blur()", "document.getElementById('transcript').focus()"):
        p.b.js(focus + "; true")
        p.b.line("zzz")
        assert p.replay()["playing"] is False, f"a key typed after {focus} worked a control"
    assert "zzz" not in "\n".join(p.rows()) and "a replay takes no keys" in p.messages(), p.messages()
    # Enter plays on, at 1x to its end: from where it was held, not 3 s of the record's time later.
    p.b.js("document.getElementById('replay-play').focus(); true")
    p.b.key("Enter", "Enter", 13, text="\r")
    ended = p.wait_replayed()["endedAt"]
    assert_same_game(p, native, "the paused replay")
    assert "zzz" not in "\n".join(p.rows())
    assert abs(ended - whole) < 1500, f"the paused replay ended at {ended:.0f} ms of its time, at once {whole:.0f}"
    # 4x: the record's time runs four times the page's; then at once to the end.
    p.open_link(native.bytes())
    p.b.wait_text("Welcome to MORV")
    p.b.js("document.querySelector('input[name=speed][value=\"4\"]').click(); true")
    # Both times taken in the page at once: how late a call reaches it does not count.
    now = "[performance.now(), window.morv.replay().time]"
    t0, r0 = p.b.js(now)
    time.sleep(1)
    t1, r1 = p.b.js(now)
    assert r1 - r0 >= 3 * (t1 - t0) * 0.9, (r1 - r0, t1 - t0)
    p.at_once()
    p.wait_replayed()
    assert_same_game(p, native, "the replay at 4x, then at once")
    # From the start again, at the speed chosen: the same game once more.
    assert p.b.js("document.getElementById('replay-play').textContent") == "Replay from the start"
    p.b.js("document.getElementById('replay-play').click(); true")
    p.b.wait_for("window.morv.replay().plays === 2", what="the replay from the start")
    assert p.b.js("document.querySelector('input[name=speed]:checked').value") == "now"
    p.wait_replayed()
    assert_same_game(p, native, "the replay from the start")


@check
def the_replay_space_by_keyboard_and_for_axe(p, root):
    native = Native(root, "access", VIRTUAL, ["Bob", "hello", "END", "END", "END"])
    source = browser_test.axe_source()
    for width, height, phone in ((1024, 768, False), (360, 740, True)):
        p.b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": 1,
                                                         "mobile": phone})
        p.open_link(native.bytes())
        p.b.wait_for("document.activeElement && document.activeElement.id === 'replay-play'",
                     what="the focus on Pause")
        # No box to type in and no key bar: a replay takes no keys.
        shown = p.b.js("['keys', 'keybar', 'replay-play'].filter((id) => "
                       "document.getElementById(id).getClientRects().length > 0)")
        assert shown == ["replay-play"], f"{width}x{height}: shown in the replay: {shown}"
        # Tab from Pause reaches the speeds and the way back.
        seen = []
        for _ in range(40):
            p.b.key("Tab", "Tab", 9)
            seen.append(browser_test.focused(p))
            if seen[-1] == "replay-play":
                break
        radios = p.b.js("Array.from(document.querySelectorAll('input[name=speed]')).map((r) => r.checked)")
        assert "replay-back" in seen and radios == [True, False, False], (seen, radios)
        # An arrow key moves among the speeds, as in any group of radio buttons.
        p.b.js("document.querySelector('input[name=speed]').focus(); true")
        p.b.key("ArrowRight", "ArrowRight", 39)
        assert p.b.js("document.querySelector('input[name=speed][value=\"4\"]').checked")
        p.at_once()
        p.wait_replayed()
        found = p.axe_violations(source)
        assert found == [], f"{width}x{height}: {found}"
    p.b.send("Emulation.clearDeviceMetricsOverride")


def diagnose(browser):
    """The replay's state, the page's messages and its screen, for the report of a failed check."""
    r = browser.js("window.morv.replay && window.morv.replay()") or {}
    return ["replay: " + json.dumps({k: v for k, v in r.items() if k != "files"}),
            "messages: " + browser.js("document.getElementById('messages').textContent"),
            *harness.screen_of(browser)]


def main():
    root = tempfile.mkdtemp(prefix="morv-replay-page-")
    try:
        def play(fn, browser, server, i):
            fn(ReplayPage(browser, server, f"replay{i}"), root)

        return harness.run_in_browsers(harness.chosen(CHECKS, sys.argv[3:]), SITE, play, "replay check", diagnose)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
