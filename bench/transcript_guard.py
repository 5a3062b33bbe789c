#!/usr/bin/env python3
"""Guards a scripted run against any change of behaviour while the game is made faster.

A fixed long input (made here by a small generator of its own, so it is the
same on every machine and every Python) goes through
`morv --plain --clock 00:00:00.00` on the default word files. The exit status,
the bytes of standard output and the files the run leaves behind ("memory",
"fecalmatter.dmp") must be exactly those recorded in transcript_guard.json.

That record was taken from the program itself: this is a regression guard, not
a statement of what the game should say. It proves that a change meant only for
speed left every byte alone. When the game's behaviour is changed on purpose,
take a new record with `transcript_guard.py MORV --update` and say so in the
commit.

    transcript_guard.py MORV            check; status 0 when nothing changed
    transcript_guard.py MORV --update   write a new record
    transcript_guard.py MORV --input    print the input and stop
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

RECORD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "transcript_guard.json")
LINES = 20000
CHUNK_LINES = 2000  # the record keeps a hash per this many output lines, to point at a change


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lcg import Lcg  # noqa: E402  (beside this script)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from game_texts import COMMAND_WORDS  # noqa: E402


WORDS = (
    "hello there the a of and you me what why how who green purple banana toe nail spam cheese "
    "mallet kitty bandicoot portal acid duck fish llama palace needle clown spoon badger frog "
    "yes no ok hi huh bob benny morv pete ed acid spam cheese fish llama kitty duck"
).split()
NAMES = ["ed", "jeb", "morv", "kite man", "ethel", "ralph", "santa", "norman", "you", "Education",
         "your", "E.D.", "jeb!", "\"god\""]
ACTIONS = list(COMMAND_WORDS)


def sentence(r, most):
    return " ".join(r.pick(WORDS) for _ in range(r.below(most + 1)))


def make_line(r):
    p = r.below(1000)
    if p < 60:
        return "/" + r.pick(ACTIONS) + ("" if r.below(3) else " " + sentence(r, 3))
    if p < 70:
        return "/list"
    if p < 80:
        return "/" + r.pick(["zap", "beatkick", "dosex", "list me", "", " beat"])
    if p < 90:
        return ""
    if p < 100:
        # Editing keys: backspace, Ctrl-S, Escape, Ctrl-A, and a tab that is dropped.
        return r.pick(["helo\x08lo", "abc\x13\x13xy", "gone\x1bkept", "gone\x01back", "a\tb"])
    if p < 110:
        # Code page 437 glyphs and bytes that decode to nothing.
        return r.pick(["caf\u00e9 \u00fcber", "\u2591\u2592\u2593 box", "\u00bf que?", "bad \udcff byte"])
    if p < 125:
        # Longer than a line may be: the keyboard keeps 126 characters.
        return (sentence(r, 30) + " " + sentence(r, 30))[:140]
    if p < 135:
        # Near misses of the last word END: none of them ends the run (a real END would end it
        # at a place that depends on the scenes drawn, and leave the rest of the input unread).
        return sentence(r, 4) + r.pick([" the end.", " end ", " ending", " END!", " end?"])
    if p < 138:
        return r.pick(["/#4:teqzk", "x /#4:TEQZK now", "/#4:teqzking"])
    line = sentence(r, 12)
    if r.below(4) == 0:
        line = r.pick(NAMES) + ("," if r.below(2) else "") + " " + line
    q = r.below(20)
    if q < 2:
        line += "?"
    elif q < 3:
        line += " who?"
    elif q < 5:
        line += "!"
    elif q < 6:
        line = '"' + line + '"'
    elif q < 7:
        line = r.pick(["7", " 12 x", "$1F", "-3", "+40000", "1e3", "99999999999"])
    return line


def make_input():
    r = Lcg(0x6D6F7276)
    lines = ["yes", "no"]  # the name dialog: Bert asks again, then the name is BOB
    lines += [make_line(r) for _ in range(LINES)]
    # A dose of 25 for the user: the overdose end at the end of that main cycle, whose scenes
    # may still want lines; then Enter at "<any key to continue>", "duck", and "memory" is written.
    lines += ["/dose", "myself", "many", "25"] + ["still here"] * 40
    return ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape")


def sha(data):
    return hashlib.sha256(data).hexdigest()


def chunk_hashes(out):
    rows = out.split(b"\n")
    return [sha(b"\n".join(rows[i:i + CHUNK_LINES])) for i in range(0, len(rows), CHUNK_LINES)]


def run(morv, data):
    with tempfile.TemporaryDirectory(prefix="morv-guard-") as tmp:
        subprocess.run([morv, "--init", "-C", tmp], check=True, stdout=subprocess.DEVNULL, timeout=60)
        p = subprocess.run([morv, "-C", tmp, "--plain", "--clock", "00:00:00.00"], input=data,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        files = {}
        for name in ("memory", "fecalmatter.dmp"):
            path = os.path.join(tmp, name)
            files[name] = sha(open(path, "rb").read()) if os.path.exists(path) else None
    return p.returncode, p.stdout, p.stderr, files


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    morv = argv[1]
    data = make_input()
    if "--input" in argv:
        sys.stdout.buffer.write(data)
        return 0
    status, out, err, files = run(morv, data)
    got = {
        "status": status,
        "stderr": err.decode("utf-8", "replace"),
        "stdout_bytes": len(out),
        "stdout_lines": out.count(b"\n"),
        "stdout_sha256": sha(out),
        "files_sha256": files,
        "chunks_sha256": chunk_hashes(out),
    }
    if "--update" in argv:
        with open(RECORD, "w") as f:
            json.dump(got, f, indent=1)
            f.write("\n")
        print(f"recorded {len(out)} bytes, {got['stdout_lines']} lines, status {status}")
        return 0
    with open(RECORD) as f:
        want = json.load(f)
    problems = []
    for key in ("status", "stderr", "stdout_bytes", "stdout_lines", "stdout_sha256", "files_sha256"):
        if got[key] != want[key]:
            problems.append(f"{key}: recorded {want[key]!r}, now {got[key]!r}")
    for i, (a, b) in enumerate(zip(want["chunks_sha256"], got["chunks_sha256"])):
        if a != b:
            first = i * CHUNK_LINES
            rows = out.split(b"\n")[first:first + 40]
            problems.append(f"the output first differs within lines {first + 1}..{first + CHUNK_LINES};"
                            " it now begins there with:\n  " +
                            "\n  ".join(x.decode("utf-8", "replace") for x in rows))
            break
    if problems:
        print("the scripted run changed:\n" + "\n".join(problems), file=sys.stderr)
        return 1
    print(f"unchanged: {len(out)} bytes, {got['stdout_lines']} lines, status {status}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
