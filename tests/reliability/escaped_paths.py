#!/usr/bin/env python3
"""A directory's name never writes to the terminal: every line that prints a
path (cannot enter, created, the missing-file hint, another game running,
--reset's question, a transcript that cannot be opened) shows control
characters escaped, in the native binary (MORV_BIN) and the Node form
(MORV_CLI, left out without it).

Exit status 77 (skipped) when the binary is missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from morvrun import CLOCK, MORV, end_lines, unittest_main  # noqa: E402
from one_lock import Holder  # noqa: E402

CLI = os.environ.get("MORV_CLI", "")
TIMEOUT = 120
FORMS = [("native", [MORV])] + ([("node", ["node", CLI])] if CLI else [])

# (what, the name's bytes, how it is shown, whether Node can be given it:
# Node reads its arguments as UTF-8 and cannot pass on other bytes)
NAMES = [
    ("a title sequence", b"t\x1b]2;owned\x07", b"t\\033]2;owned\\a", True),
    ("a newline", b"two\nlines", b"two\\nlines", True),
    ("DEL", b"d\x7fel", b"d\\177el", True),
    ("a C1 control in UTF-8", b"c\xc2\x9b2J", b"c\\302\\2332J", True),
    ("a C1 control as a byte", b"c\x9b2J", b"c\\2332J", False),
    ("bytes that are not UTF-8", b"x\xff\xfe", b"x\\377\\376", False),
]


def raw_bytes(data):
    """What would reach a terminal raw: control bytes other than the line's
    end, and any C1 control or invalid UTF-8."""
    bad = [b for b in data if (b < 0x20 and b != 0x0A) or b == 0x7F]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return "invalid UTF-8 at %d" % e.start
    bad += [ord(c) for c in text if 0x80 <= ord(c) <= 0x9F]
    return bad


class EscapedPaths(unittest.TestCase):
    def test_every_line_that_prints_a_path(self):
        for form_name, form in FORMS:
            for what, name, shown, node_can in NAMES:
                with self.subTest(form=form_name, name=what):
                    if form_name == "node" and not node_can:
                        self.skipTest("Node reads its arguments as UTF-8: it cannot be given %s" % what)
                    base = tempfile.mkdtemp(prefix="morv-esc-").encode()
                    self.addCleanup(shutil.rmtree, base, True)
                    real = os.path.realpath(base)
                    d = os.path.join(base, name)
                    shown_dir = os.path.join(real, shown)

                    def run(args, stdin=b""):
                        return subprocess.run([a.encode() if isinstance(a, str) else a for a in form + args],
                                              input=stdin, capture_output=True, timeout=TIMEOUT)

                    checks = []  # (the step, its output, what it must show)
                    r = run(["-C", d, "--plain"])
                    checks.append(("cannot enter", r.stderr, b"cannot enter directory '%s'" % os.path.join(base, shown)))
                    r = run(["--init", "-C", d])
                    checks.append(("created", r.stdout, b"created directory %s\n" % os.path.join(base, shown)))
                    r = run(["-C", d, "--reset", "--yes"])
                    checks.append(("--reset", r.stdout, b"replaces memory in %s (" % shown_dir))
                    r = run(["-C", d, "--plain", "--clock", CLOCK, "--transcript", os.path.join(d, b"no", b"t")],
                            b"bob\n")
                    checks.append(("transcript", r.stderr, b"cannot open transcript '%s/no/t'" % d.replace(name, shown)))
                    holder = Holder(form, d)
                    self.addCleanup(holder.kill)
                    r = run(["-C", d, "--plain", "--clock", CLOCK], b"bob\n" + end_lines())
                    checks.append(("another game", r.stderr, b"another game is running in %s and" % shown_dir))
                    self.assertEqual(holder.finish()[0], 0)
                    os.unlink(os.path.join(d, b"bird"))
                    r = run(["-C", d, "--plain", "--clock", CLOCK], b"bob\n" + end_lines())
                    checks.append(("a missing file", r.stderr, b"else here (%s)\n" % shown_dir))
                    for step, out, expected in checks:
                        self.assertEqual(raw_bytes(out), [], "%s: %r" % (step, out))
                        self.assertIn(expected, out, step)


if __name__ == "__main__":
    if not MORV or not os.path.exists(MORV):
        print("SKIPPED: no morv binary (MORV_BIN)")
        sys.exit(77)
    sys.exit(unittest_main())
