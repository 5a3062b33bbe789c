"""A small driver for headless Chromium over the DevTools protocol, and a static
server for the page: both local (127.0.0.1, ephemeral ports), both bounded.

Needs Debian's python3-websocket (run with /usr/bin/python3)."""
import functools
import http.server
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import zlib

import websocket

CHROMIUM = os.environ.get("MORV_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every test sees the files just built.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class SiteServer:
    """Serves a folder on 127.0.0.1 on a port the system picks."""

    def __init__(self, root):
        handler = functools.partial(Quiet, directory=root)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Timeout(Exception):
    pass


class Tab:
    """One page of the browser, driven over its own DevTools connection."""

    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, params=None):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params or {}}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self.events.append(msg)

    def wait_event(self, method, timeout=20):
        """The next event of that kind (one that came already counts once)."""
        for i, e in enumerate(self.events):
            if e.get("method") == method:
                return self.events.pop(i)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            msg = json.loads(self.ws.recv())
            if msg.get("method") == method:
                return msg
            self.events.append(msg)
        raise Timeout(f"no {method} within {timeout} s")

    def js(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                           "awaitPromise": True})
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def open(self, url):
        self.send("Page.navigate", {"url": url})

    def wait_for(self, expression, timeout=20, what=None):
        """Polls a JavaScript condition until it holds; never a fixed sleep."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                v = self.js(expression)
            except RuntimeError:
                v = None
            if v:
                return v
            if time.monotonic() > deadline:
                raise Timeout(f"waited {timeout} s for {what or expression}")
            time.sleep(0.02)

    def screen(self):
        return self.js("window.morv && window.morv.screen()")

    def wait_text(self, text, timeout=20):
        return self.wait_for(f"window.morv && window.morv.screen().rows.join('\\n').includes({json.dumps(text)})",
                             timeout, what=repr(text))

    def key(self, key, code=None, vk=0, modifiers=0, text=None):
        p = {"type": "keyDown", "key": key, "code": code or key, "windowsVirtualKeyCode": vk,
             "modifiers": modifiers}
        if text is not None:
            p["text"] = text
        self.send("Input.dispatchKeyEvent", p)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code or key,
                                             "windowsVirtualKeyCode": vk, "modifiers": modifiers})

    def type(self, text):
        for ch in text:
            self.key(ch, text=ch)

    def enter(self):
        self.key("Enter", "Enter", 13, text="\r")

    def line(self, text):
        self.type(text)
        self.enter()

    def ctrl(self, letter):
        self.key(letter, "Key" + letter.upper(), ord(letter.upper()), modifiers=2)

    def screenshot(self, path):
        import base64
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.ws.close()


def _die_with_parent():
    """In the child before it runs Chromium: SIGKILL when its parent ends (Linux)."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def png_pixels(data):
    """The pixels of a PNG that Chromium wrote (8 bits, RGB or RGBA, not
    interlaced): (width, height, rows of (r, g, b) tuples)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, head = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = head
    assert depth == 8 and colour in (2, 6) and not interlace, f"a PNG of another kind: {head}"
    bpp = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


class Browser(Tab):
    """One headless Chromium with a fresh profile, and its first page."""

    def __init__(self):
        self.ws = None
        self.profile = tempfile.mkdtemp(prefix="morv-chromium-")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-default-apps", "--mute-audio", f"--user-data-dir={self.profile}",
                 "--remote-debugging-port=0", "--window-size=1024,768", "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")  # Chromium refuses to start as root with its sandbox
        # Its own process group, so that every helper process it starts goes
        # with it; and it dies with this process, however this one ends.
        # Chromium leaves files of its own in the temporary directory: it gets
        # one inside the profile, which goes with it.
        tmp = os.path.join(self.profile, "tmp")
        os.mkdir(tmp)
        env = dict(os.environ, TMPDIR=tmp)
        self.proc = subprocess.Popen([CHROMIUM] + flags, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                     start_new_session=True, preexec_fn=_die_with_parent)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.close()
                raise RuntimeError("chromium did not start")
            time.sleep(0.05)
        self.port = int(open(port_file).read().split()[0])
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list", timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.target = page["id"]
        Tab.__init__(self, page["webSocketDebuggerUrl"])

    def new_tab(self, url):
        """A second page of the same browser (the same storage), opened at url."""
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?"
                                     + urllib.parse.quote(url, safe=":/?="), method="PUT")
        target = json.load(urllib.request.urlopen(req, timeout=10))
        tab = Tab(target["webSocketDebuggerUrl"])
        tab.target = target["id"]
        return tab

    def close_target(self, target):
        """Closes a page of this browser, as its user closing the tab."""
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{target}", timeout=10).read()

    def close(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        except Exception:  # noqa: BLE001 - the browser goes anyway
            pass
        finally:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait(timeout=10)
            # Its helpers (renderers, the zygote, the network service) go too, and
            # the profile is removed once none is left to write into it.
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    os.killpg(self.proc.pid, 0)
                except (ProcessLookupError, PermissionError):
                    break
                time.sleep(0.02)
            shutil.rmtree(self.profile, ignore_errors=True)
