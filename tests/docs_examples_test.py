#!/usr/bin/env python3
"""Every command block of README.md, of docs/performance.md, docs/reliability.md
and of the manual is run, or says why not.

   docs_examples_test.py SOURCE_DIR      (MORV_BIN: the built morv)

The marker, on the line before the block (Markdown: an HTML comment, blank
lines may follow it; the manual: a comment line before .EX, a .PP between
them is fine):

    <!-- example -->                 .\\" example
    <!-- example status=N -->        .\\" example status=N
    <!-- example checkout -->        .\\" example checkout
    <!-- example skip: REASON -->    .\\" example skip: REASON

"example" runs the block with bash: every command in it must exit 0, or with
the one status N given, the status its text promises (never a choice of two:
an example that may end either way says nothing). "checkout" runs it from a
fresh copy of the source tree, not from an empty directory. "skip" must give its reason. A block
without a marker is a failure, so that no example goes unchecked unnoticed.

A block whose lines start with "$ " is a session: each "$ " line (with the
lines that follow it up to the next "$ " line or shown output) runs on its
own, and the lines after it are what it prints on standard output, exactly;
a line "..." stands for any number of lines left out.

The blocks of one document run in order in one temporary directory, with HOME
another one (so "~/morv" stays inside), `morv` on the PATH being the built one,
and standard input a player's answers (a name, then lines "0 END", which end a
run wherever it stands).

Every relative link of these Markdown files names a file of the tree.

Besides, the README's "to test" apt-get line names the same packages as the
one in .ci/run, and its "to play" line only packages from that, the same ones
that scripts/play.sh names when a build fails.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120
CHECKOUT_TIMEOUT = 900
OUTPUT_CAP = 1 << 20
MARKER = re.compile(r"example(?:\s+(?P<skip>skip:\s*(?P<reason>.*\S)?)|(?P<opts>(?:\s+[^\s]+)*))\s*$")

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg)


class Block:
    def __init__(self, doc, line, text, marker):
        self.doc, self.line, self.text, self.marker = doc, line, text, marker

    def where(self):
        return "%s line %d" % (self.doc, self.line)


def markdown_blocks(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks = []
    i = 0
    last_nonblank = None  # (line index, text) of the last non-blank line outside blocks
    while i < len(lines):
        line = lines[i]
        start = i
        body = None
        if line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            body = lines[i + 1:j]
            i = j + 1
        elif line.startswith("    ") and (i == 0 or lines[i - 1].strip() == "" or
                                         lines[i - 1].strip().startswith("<!--")):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or
                                      (lines[j].strip() == "" and j + 1 < len(lines) and
                                       lines[j + 1].startswith("    "))):
                j += 1
            body = [l[4:] for l in lines[i:j]]
            i = j
        if body is None:
            if line.strip():
                last_nonblank = line.strip()
            i += 1
            continue
        marker = None
        if last_nonblank is not None:
            m = re.fullmatch(r"<!--\s*(.*?)\s*-->", last_nonblank)
            if m and m.group(1).startswith("example"):
                marker = m.group(1)
        blocks.append(Block(os.path.basename(path), start + 1, "\n".join(body), marker))
        last_nonblank = None
    return blocks


ROFF_ESCAPES = {"\\-": "-", "\\(aq": "'", "\\(dq": '"', "\\e": "\\", "\\&": "", "\\(ti": "~",
                "\\(ha": "^", "\\(ga": "`", "\\ ": " "}


def unroff(line, where):
    out = ""
    i = 0
    while i < len(line):
        if line[i] != "\\":
            out += line[i]
            i += 1
            continue
        for esc, text in ROFF_ESCAPES.items():
            if line.startswith(esc, i):
                out += text
                i += len(esc)
                break
        else:
            fail("%s: an escape this test does not know in an example: %r" % (where, line[i:i + 4]))
            return None
    return out


def manual_blocks(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        if lines[i].strip() != ".EX":
            i += 1
            continue
        j = i + 1
        while j < len(lines) and lines[j].strip() != ".EE":
            j += 1
        k = i - 1
        while k >= 0 and lines[k].strip() == ".PP":
            k -= 1
        marker = None
        m = re.fullmatch(r'\.\\"\s*(.*?)\s*', lines[k]) if k >= 0 else None
        if m and m.group(1).startswith("example"):
            marker = m.group(1)
        where = "%s line %d" % (os.path.basename(path), i + 1)
        body = [unroff(l, where) for l in lines[i + 1:j]]
        if None not in body:
            blocks.append(Block(os.path.basename(path), i + 1, "\n".join(body), marker))
        i = j + 1
    return blocks


def read_capped(path):
    with open(path, "rb") as f:
        return f.read(OUTPUT_CAP).decode("utf-8", "replace")


def shown_matches(expected, actual):
    """Whether `actual` lines are `expected` lines, "..." standing for any lines."""
    def match(e, a):
        if not e:
            return not a
        if e[0] == "...":
            return any(match(e[1:], a[k:]) for k in range(len(a) + 1))
        return bool(a) and a[0] == e[0] and match(e[1:], a[1:])
    return match(expected, actual)


class Runner:
    def __init__(self, source, morv, doc):
        self.source = source
        self.root = tempfile.mkdtemp(prefix="morv-examples-")
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.checkout = None
        bindir = os.path.join(self.root, "bin")
        for d in (self.home, self.work, bindir):
            os.mkdir(d)
        os.symlink(morv, os.path.join(bindir, "morv"))
        self.env = dict(os.environ)
        self.env.pop("MORV_DIR", None)
        self.env.update(HOME=self.home, PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
                        CMAKE_BUILD_PARALLEL_LEVEL="2", TMPDIR=self.root)
        self.stdin = os.path.join(self.root, "answers")
        with open(self.stdin, "w") as f:
            f.write("bob\n" + "0 END\n" * 300)
        self.doc = doc

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def checkout_dir(self):
        if self.checkout is None:
            self.checkout = os.path.join(self.root, "checkout")
            shutil.copytree(self.source, self.checkout, symlinks=True,
                            ignore=shutil.ignore_patterns(".git", "build", "play"))
        return self.checkout

    def bash(self, script, cwd, timeout):
        """Runs `script`; returns (statuses of failing commands, final status, stdout, stderr)."""
        statuses = os.path.join(self.root, "statuses")
        out = os.path.join(self.root, "stdout")
        err = os.path.join(self.root, "stderr")
        open(statuses, "w").close()
        prologue = ('set -o pipefail\n'
                    'trap \'printf "%s\\t%s\\n" "$?" "$BASH_COMMAND" >>"$MORV_EXAMPLE_STATUSES"\' ERR\n')
        env = dict(self.env, MORV_EXAMPLE_STATUSES=statuses)
        with open(self.stdin) as i, open(out, "w") as o, open(err, "w") as e:
            try:
                p = subprocess.run(["bash", "-c", prologue + script], cwd=cwd, env=env, stdin=i,
                                   stdout=o, stderr=e, timeout=timeout, start_new_session=True)
                final = p.returncode
            except subprocess.TimeoutExpired:
                final = None
        failed = []
        for line in open(statuses).read().splitlines():
            status, _, command = line.partition("\t")
            failed.append((int(status), command))
        return failed, final, read_capped(out), read_capped(err)

    def run(self, block):
        m = MARKER.fullmatch(block.marker)
        if not m:
            fail("%s: a marker this test does not know: <%s>" % (block.where(), block.marker))
            return
        if m.group("skip"):
            if not m.group("reason"):
                fail("%s: 'example skip:' without a reason" % block.where())
            return
        allowed = {0}
        in_checkout = False
        for opt in (m.group("opts") or "").split():
            if opt.startswith("status="):
                if not re.fullmatch(r"\d+", opt[len("status="):]):
                    fail("%s: an example promises one status, not '%s'" % (block.where(), opt))
                    return
                allowed = {int(opt[len("status="):])}
            elif opt == "checkout":
                in_checkout = True
            else:
                fail("%s: an option this test does not know: %s" % (block.where(), opt))
                return
        cwd = self.checkout_dir() if in_checkout else self.work
        timeout = CHECKOUT_TIMEOUT if in_checkout else TIMEOUT
        lines = block.text.split("\n")
        if any(l.startswith("$ ") for l in lines):
            self.run_session(block, lines, cwd, timeout, allowed)
            return
        failed, final, out, err = self.bash(block.text, cwd, timeout)
        self.judge(block, block.text, failed, final, allowed, err)

    def judge(self, block, what, failed, final, allowed, err):
        if final is None:
            fail("%s: did not end within its time:\n%s" % (block.where(), what))
            return False
        bad = [(s, c) for s, c in failed if s not in allowed]
        if final not in allowed:
            bad.append((final, "(the block as a whole)"))
        if bad:
            fail("%s: %s\n  stderr: %s" % (block.where(), "; ".join(
                "'%s' exited with %d" % (c, s) for s, c in bad), err.strip()[-2000:]))
            return False
        return True

    def run_session(self, block, lines, cwd, timeout, allowed):
        i = 0
        if not lines[0].startswith("$ "):
            fail("%s: a session starts with a '$ ' line" % block.where())
            return
        while i < len(lines):
            command = lines[i][2:]
            i += 1
            while command.endswith("\\") and i < len(lines):
                command += "\n" + lines[i]
                i += 1
            shown = []
            while i < len(lines) and not lines[i].startswith("$ "):
                shown.append(lines[i])
                i += 1
            failed, final, out, err = self.bash(command, cwd, timeout)
            if not self.judge(block, command, failed, final, allowed, err):
                continue
            actual = out.split("\n")
            if actual and actual[-1] == "":
                actual.pop()
            if not shown_matches(shown, actual):
                fail("%s: '%s' printed\n%s\n  where the text shows\n%s" % (
                    block.where(), command, "\n".join(actual[:40]), "\n".join(shown)))


def check_packages(source):
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    ci = open(os.path.join(source, ".ci", "run"), encoding="utf-8").read()

    def readme_line(tag):
        found = [l for l in readme.split("\n") if "apt-get install" in l and l.rstrip().endswith("# " + tag)]
        if len(found) != 1:
            fail("README.md has %d apt-get lines marked '# %s', not one" % (len(found), tag))
            return set()
        words = found[0].split("#")[0].split()
        return set(words[words.index("install") + 1:])

    play, test = readme_line("to play"), readme_line("to test")
    m = re.search(r"apt-get install((?:[^\n]*\\\n)*[^\n]*)", ci)
    if not m:
        fail(".ci/run has no apt-get install")
        return
    ci_words = {w for w in m.group(1).replace("\\\n", " ").split()
                if not w.startswith("-") and not w.startswith(">")}
    if test != ci_words:
        fail("README's testing line and .ci/run differ: only in README %s, only in .ci/run %s"
             % (sorted(test - ci_words), sorted(ci_words - test)))
    if not play or not play <= test:
        fail("README's playing line is not part of the testing line: %s" % sorted(play - test))
    # What play.sh tells a player to install when the build fails.
    script = open(os.path.join(source, "scripts", "play.sh"), encoding="utf-8").read()
    hint = re.search(r"apt-get install ([^\"\n]*)", script)
    if not hint or set(hint.group(1).split()) != play:
        fail("scripts/play.sh names other packages than README's playing line: %s"
             % (hint.group(1) if hint else "none"))


def check_links(source, paths):
    for path in paths:
        text = open(path, encoding="utf-8").read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            where = os.path.normpath(os.path.join(os.path.dirname(path), target.split("#")[0]))
            if not os.path.exists(where):
                fail("%s links to %s, which is not there" % (os.path.relpath(path, source), target))


def main():
    source = os.path.abspath(sys.argv[1])
    morv = os.environ.get("MORV_BIN")
    if not morv or not os.access(morv, os.X_OK):
        print("SKIP: no MORV_BIN")
        return 77
    morv = os.path.abspath(morv)
    counts = {}
    documents = [("README.md", markdown_blocks(os.path.join(source, "README.md")))]
    for name in ("performance.md", "reliability.md"):
        documents.append((name, markdown_blocks(os.path.join(source, "docs", name))))
    documents.append(("morv.6", manual_blocks(os.path.join(source, "docs", "morv.6"))))
    for doc, blocks in documents:
        runner = Runner(source, morv, doc)
        try:
            ran = skipped = 0
            for b in blocks:
                if b.marker is None:
                    fail("%s: a code block without an example marker (<!-- example -->, "
                         "<!-- example skip: why -->, ...; see tests/docs_examples_test.py):\n%s"
                         % (b.where(), b.text[:300]))
                    continue
                if "skip:" in b.marker:
                    skipped += 1
                else:
                    ran += 1
                runner.run(b)
            counts[doc] = (ran, skipped)
        finally:
            runner.close()
    check_packages(source)
    check_links(source, [os.path.join(source, "README.md")] +
                [os.path.join(source, "docs", n) for n in ("performance.md", "reliability.md", "web.md")])
    for doc, (ran, skipped) in counts.items():
        print("%s: %d example blocks run, %d not run (with their reasons)" % (doc, ran, skipped))
    if sum(r for r, _ in counts.values()) == 0:
        fail("no example ran at all")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
