"""A small driver for headless Chromium over the DevTools protocol, and a static
server for the page: both local (127.0.0.1, ephemeral ports), both bounded.

Needs Debian's python3-websocket (run with /usr/bin/python3)."""
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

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
        self.proc = subprocess.Popen([CHROMIUM] + flags, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        Tab.__init__(self, page["webSocketDebuggerUrl"])

    def new_tab(self, url):
        """A second page of the same browser (the same storage), opened at url."""
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?"
                                     + urllib.parse.quote(url, safe=":/?="), method="PUT")
        target = json.load(urllib.request.urlopen(req, timeout=10))
        return Tab(target["webSocketDebuggerUrl"])

    def close(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        finally:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait(timeout=10)
            shutil.rmtree(self.profile, ignore_errors=True)
