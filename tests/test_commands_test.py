#!/usr/bin/env python3
"""The test commands that the documents give work from the checkout they name,
and every test of the build is bounded in time.

   test_commands_test.py SOURCE_DIR BUILD_DIR

Every ctest command (ctest with arguments) written in README.md or docs/*.md,
in a code span or a command block, is run from the checkout with -N added: it
must list at least one test. A command that forgets --test-dir lists none
from the checkout, and says so with status 0, which is why the count is read.
The commands name build/test; the build this test belongs to stands in for it,
and a placeholder such as <Suite> stands for every test. They run in a
temporary stand-in of the checkout (a link to each of its top-level entries),
so that what ctest writes where it finds no tests goes with it.

Every test of BUILD_DIR has a TIMEOUT of its own, so that one caught in a loop
fails alone instead of holding the run until ctest's limit."""
import glob
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile


def documents(source):
    yield os.path.join(source, "README.md")
    yield from sorted(glob.glob(os.path.join(source, "docs", "*.md")))


def ctest_commands(text):
    """Each ctest command of a Markdown text: from code spans and command blocks."""
    pieces = []
    in_block = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            in_block = not in_block
            continue
        if in_block:
            pieces.append(line.strip().removeprefix("$ "))
        else:
            pieces.extend(re.findall(r"`([^`]+)`", line))
    for piece in pieces:
        for command in re.split(r"&&|;|\|\|", piece):
            words = command.split()
            if len(words) > 1 and words[0] == "ctest":
                yield command.strip()


def listed(source, build, command):
    """How many tests the command lists from the checkout (None: it failed)."""
    here = os.path.relpath(build, source)
    words = [here if w == "build/test" else w for w in shlex.split(re.sub(r"<[^>]*>", ".", command))]
    with tempfile.TemporaryDirectory(prefix="morv-checkout-") as stand_in:
        for name in os.listdir(source):
            os.symlink(os.path.join(source, name), os.path.join(stand_in, name))
        p = subprocess.run(words + ["-N"], cwd=stand_in, capture_output=True, text=True, timeout=300)
    found = re.search(r"^Total Tests: (\d+)$", p.stdout, re.M)
    if p.returncode != 0 or not found:
        return None
    return int(found.group(1))


def unbounded(build):
    """The tests of the build without a TIMEOUT of their own."""
    p = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                       text=True, timeout=300, check=True)
    out = []
    for test in json.loads(p.stdout)["tests"]:
        names = {prop["name"] for prop in test.get("properties", [])}
        if "TIMEOUT" not in names:
            out.append(test["name"])
    return out


def main():
    if len(sys.argv) != 3:
        print("usage: test_commands_test.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 64
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    seen = 0
    for path in documents(source):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for command in ctest_commands(text):
            seen += 1
            n = listed(source, build, command)
            where = os.path.relpath(path, source)
            if not n:
                failures.append("%s: `%s` lists no test from the checkout" % (where, command))
            else:
                print("ok   %s: `%s` (%d tests)" % (where, command, n))
    if seen == 0:
        failures.append("no ctest command found in the documents")
    left = unbounded(build)
    if left:
        failures.append("tests without a TIMEOUT: " + ", ".join(left[:20]) +
                        (" and %d more" % (len(left) - 20) if len(left) > 20 else ""))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
