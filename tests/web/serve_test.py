#!/usr/bin/env python3
"""scripts/web.sh, as a player runs it: it builds the page, serves it on
127.0.0.1 on a port the system picks, and prints the address; every file of the
page comes from that address. It installs nothing: the set-up's packages are
all it uses. It says what it does and nothing of the toolchain's own output,
unless a step fails: then that output, and which step failed.

Usage: serve_test.py (from anywhere; run after the web build, or it builds)."""
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "web.sh")
SAID = {b"building the page (first time about 30 s)...", b"building the page..."}
PAGE_FILES = ["index.html", "morv.js", "morv.wasm", "morv-page.js", "morv.css", "morv-font.bin",
              "FONT-LICENCE.txt"]


def main():
    # No command of the script fetches or installs (its messages may name the packages).
    installer = re.compile(r"(^|[;&|(]|then|do)\s*(sudo\s+)?(apt-get|apt|dpkg|npm|npx|pip3?|curl|wget)\b")
    for line in open(SCRIPT):
        code = line.split("#", 1)[0]
        code = re.sub(r"(echo|printf)\s+(\"[^\"]*\"|'[^']*')", "", code)
        assert not installer.search(code.strip()), f"web.sh installs something: {line.strip()}"
    env = dict(os.environ)
    env.pop("MORV_WEB_PORT", None)
    # The build alone, as publishing uses it: it ends, and says where the page is.
    built = subprocess.run(["bash", SCRIPT, "--build-only"], cwd=ROOT, stdin=subprocess.DEVNULL, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
    assert built.returncode == 0 and b"build/web/site" in built.stdout, built.stdout[-500:]
    assert b"127.0.0.1" not in built.stdout, "web.sh --build-only served the page"
    wrong = subprocess.run(["bash", SCRIPT, "--serve-twice"], cwd=ROOT, stdin=subprocess.DEVNULL, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    assert wrong.returncode == 2 and b"usage" in wrong.stdout, wrong.stdout[-300:]
    print("ok   web.sh --build-only builds and ends")
    proc = subprocess.Popen(["bash", SCRIPT], cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        out, url = b"", None
        deadline = time.monotonic() + 600  # a first build from nothing
        while url is None:
            assert time.monotonic() < deadline, f"no address printed: {out[-500:]!r}"
            if not sel.select(timeout=1):
                assert proc.poll() is None, f"web.sh ended with {proc.returncode}: {out[-500:]!r}"
                continue
            chunk = os.read(proc.stdout.fileno(), 4096)
            assert chunk, f"web.sh ended with {proc.wait(timeout=10)}: {out[-500:]!r}"
            out += chunk
            m = re.search(rb"http://127\.0\.0\.1:(\d+)/", out)
            if m:
                url, port = m.group(0).decode(), int(m.group(1))
        assert port != 0, url
        before = out[:out.index(b"http://")].split(b"\n")[:-1]
        assert before and all(line in SAID for line in before), \
            f"web.sh printed more than what it does: {before!r}"
        for name in PAGE_FILES:
            with urllib.request.urlopen(url + name, timeout=30) as r:
                served = r.read()
            assert served == open(os.path.join(ROOT, "build", "web", "site", name), "rb").read(), \
                f"{name} served otherwise than built"
        # Only this machine's loopback address: another one (all of 127/8 is
        # this machine) finds nothing listening on that port.
        with socket.socket() as other:
            other.settimeout(5)
            assert other.connect_ex(("127.0.0.2", port)) != 0, "web.sh listens beyond 127.0.0.1"
        print(f"ok   web.sh serves the page at {url} (the port the system picked)")
        return 0
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=10)
        proc.stdout.close()


def a_failing_toolchain():
    """With a toolchain whose configure step fails, its output is shown, then the step."""
    stubs = tempfile.mkdtemp(prefix="morv-web-stubs-")
    try:
        for name, body in (("emcc", "exit 0"),
                           ("emcmake", "echo 'configure: cmake -S . -B build/web'; echo 'the stub says no' >&2; exit 3")):
            with open(os.path.join(stubs, name), "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(os.path.join(stubs, name), 0o755)
        env = dict(os.environ, PATH=stubs + os.pathsep + os.environ.get("PATH", ""), TMPDIR=stubs)
        p = subprocess.run(["bash", SCRIPT], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True,
                           env=env, timeout=120)
        assert p.returncode == 1, (p.returncode, p.stdout, p.stderr)
        assert p.stdout.strip() in SAID, p.stdout
        for text in (b"configure: cmake -S . -B build/web", b"the stub says no",
                     b"web.sh: configuring the page's build failed"):
            assert text in p.stderr, (text, p.stderr)
        left = sorted(set(os.listdir(stubs)) - {"emcc", "emcmake"})
        assert not left, f"web.sh left {left}"
    finally:
        shutil.rmtree(stubs, ignore_errors=True)
    print("ok   web.sh shows the toolchain's output only when a step fails")


if __name__ == "__main__":
    a_failing_toolchain()
    sys.exit(main())
