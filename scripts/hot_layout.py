#!/usr/bin/env python3
"""Writes src/main/layout.ld: the game's code laid out so that the code a game
runs lies together.

    python3 scripts/hot_layout.py BUILD_DIR [OUT]
    python3 scripts/hot_layout.py --check BUILD_DIR

--check writes nothing and ends with status 1 when the list it would write
differs from src/main/layout.ld (a function a game runs now lies apart from
the others: each such costs up to a block of pages).

BUILD_DIR is a Release build (it holds `morv` and the linker's map of it,
`morv.map`). The script plays a scripted game on the plain console and one on
the terminal console (a pseudo-terminal), each under valgrind's callgrind,
takes every instruction of the game's own file that ran, and finds the input
section (a function of ours or of the C++ runtime, an object of the terminal
library) that holds it in the map. The script names, in this order: the
entry code and what the plain game runs, the exit code, what the terminal
game adds, the rest of the game, and last what a game rarely runs (COLD). The
system maps a program's code
in blocks of several pages around each page it touches, so the fewer blocks
the code that runs is spread over, the less of the program is resident. A name
the code no longer has matches nothing and costs nothing; the list is made
again when the code has moved enough to matter (docs/performance.md).
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import measure  # noqa: E402  (the game's input and the pseudo-terminal runs)

POSITION = re.compile(r"^(0x[0-9a-fA-F]+|[+-]\d+|\*)")
NAMED = re.compile(r"^(ob|cob|fn|cfn|fl|fi|fe|cfl|cfi)=\((\d+)\)(?: (.*))?$")


def executed_addresses(callgrind_out, program):
    """Addresses (in the program's file) of the instructions of `program` that ran.

    Callgrind gives an address in the program's own code as one in its file, but code it does
    not take for the program's (sections of other names, such as the layout's) under an unknown
    object, as loaded: those are moved back by the offset that takes the functions' first
    instructions to the program's symbols."""
    symbols = {}
    p = subprocess.run(["nm", "--defined-only", "-C", program], stdout=subprocess.PIPE, text=True, check=True)
    for line in p.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            symbols.setdefault(parts[2], int(parts[0], 16))
    objects, functions = {}, {}
    obj = fn = None
    last = 0
    seen = {"own": set(), "unknown": set()}
    firsts = {}  # (kind, function): its lowest address that ran
    for line in open(callgrind_out):
        m = NAMED.match(line)
        if m:
            kind, key, name = m.groups()
            table = objects if kind in ("ob", "cob") else functions if kind in ("fn", "cfn") else None
            if table is not None and name:
                table[key] = name.strip()
            if kind == "ob":
                obj = objects[key]
            elif kind == "fn":
                fn = functions[key]
            continue
        m = POSITION.match(line)
        if not m:
            continue
        tok = m.group(1)
        if tok.startswith("0x"):
            last = int(tok, 16)
        elif tok != "*":
            last += int(tok)
        kind = "own" if obj is not None and os.path.realpath(obj) == program else "unknown" if obj == "???" else None
        if kind is None:
            continue
        seen[kind].add(last)
        if fn in symbols and last < firsts.get((kind, fn), 1 << 64):
            firsts[(kind, fn)] = last
    out = set(seen["own"])
    offsets = {}
    for (kind, name), at in firsts.items():
        if kind == "unknown":
            offsets[at - symbols[name]] = offsets.get(at - symbols[name], 0) + 1
    if offsets:
        bias = max(offsets, key=offsets.get)
        out |= {a - bias for a in seen["unknown"]}
    return out


def input_sections(map_path):
    """[(start, end, object, section)] of the map's code input sections."""
    out = []
    pending = None
    for line in open(map_path):
        if pending is not None:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m:
                start, size = int(m.group(1), 16), int(m.group(2), 16)
                if size:
                    out.append((start, start + size, m.group(3).strip(), pending))
            pending = None
            continue
        m = re.match(r"^ (\.text[^\s]*)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$", line)
        if not m:
            continue
        if m.group(2) is None:
            pending = m.group(1)  # a long name: its address is on the next line
        else:
            start, size = int(m.group(2), 16), int(m.group(3), 16)
            if size:
                out.append((start, start + size, m.group(4).strip(), m.group(1)))
    out.sort()
    return out


def run_plain(morv, base, out):
    d = measure.aged_dirs(morv, base, 1)[0]
    with open(os.path.join(base, "plain.in"), "wb") as f:
        f.write(measure.game_input(2000))
    with open(os.path.join(base, "plain.in"), "rb") as inp:
        subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", f"--callgrind-out-file={out}",
                        "--log-file=/dev/null", morv, "-C", d, "--plain"] + measure.CLOCK,
                       stdin=inp, stdout=subprocess.DEVNULL, check=True)


def run_terminal(morv, base, out):
    d = measure.aged_dirs(morv, base, 1)[0]
    status, _ = measure.in_pty(["valgrind", "--tool=callgrind", "--dump-instr=yes",
                                f"--callgrind-out-file={out}", "--log-file=/dev/null", morv, "-C", d]
                               + measure.CLOCK, measure.typing_steps(200, False))
    if status != 0:
        raise SystemExit(f"the terminal run ended with status {status}")


def pattern(obj, section):
    """A linker-script pattern for one input section of one object (an archive member or a file)."""
    m = re.match(r"^(.*)\((.*)\)$", obj)
    if m:
        where = f"*{os.path.basename(m.group(1))}:{m.group(2)}"
    else:
        where = f"*{os.path.basename(obj)}"
    return f"{where}({section})"


# What a game rarely runs, placed last: the terminal library and the records
# (what a terminal game runs of them is named before), and what only an
# exception or an error report runs.
COLD = ["*libncursesw.a:*", "*libtinfo.a:*", "*libmorv_record.a:*", "*libmorv_main.a:records.cpp.o",
        "*libgcc_eh.a:*", "*libstdc++.a:cp-demangle.o", "*libstdc++.a:eh_*.o", "*libstdc++.a:vterminate.o",
        "*libstdc++.a:*type_info.o", "*libstdc++.a:functexcept.o", "*libstdc++.a:*stdexcept.o"]

HEADER = """/* Made by scripts/hot_layout.py (which says how): the game's code laid out
 * so that what a game runs lies together. The system maps a program's code in
 * blocks of several pages around each page it touches, so code that runs,
 * spread among code that does not, keeps both in memory. Only the placement
 * changes: this is added to the linker's own script, and a name the code no
 * longer has matches nothing. In order: the entry code and what a plain game
 * runs, the exit code, what a terminal game adds, the rest of the game, and
 * what a game rarely runs (the terminal library, the records, what only an
 * exception or an error report runs); and the constants of what a game
 * rarely runs after the others. */
"""


def main(argv):
    check = "--check" in argv
    argv = [a for a in argv if a != "--check"]
    if len(argv) not in (2, 3) or (check and len(argv) != 2):
        raise SystemExit(__doc__)
    build = os.path.abspath(argv[1])
    out_path = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                           "src", "main", "layout.ld")
    morv = os.path.realpath(os.path.join(build, "morv"))
    sections = input_sections(os.path.join(build, "morv.map"))
    order = {"run_plain": [], "run_terminal": []}
    with tempfile.TemporaryDirectory(prefix="morv-hot-") as base:
        for run in (run_plain, run_terminal):
            out = os.path.join(base, run.__name__ + ".callgrind")
            run(morv, base, out)
            hit = set()
            for a in executed_addresses(out, morv):
                lo, hi = 0, len(sections)
                while lo < hi:  # the last section that starts at or before a
                    mid = (lo + hi) // 2
                    if sections[mid][0] <= a:
                        lo = mid + 1
                    else:
                        hi = mid
                if lo and a < sections[lo - 1][1]:
                    hit.add(lo - 1)
            for i in sorted(hit):
                p = pattern(sections[i][2], sections[i][3])
                if p not in order["run_plain"] and p not in order[run.__name__]:
                    order[run.__name__].append(p)
    text = [HEADER, "SECTIONS\n{\n  .text :\n  {\n    KEEP (*(SORT_NONE(.init)))\n"]
    text += [f"    {p}\n" for p in order["run_plain"]]
    text.append("    KEEP (*(SORT_NONE(.fini)))\n")
    text += [f"    {p}\n" for p in order["run_terminal"]]
    cold = " ".join(COLD)
    text.append(f"    *(EXCLUDE_FILE({cold}) .text.unlikely .text.*_unlikely .text.unlikely.*)\n")
    text.append(f"    *(EXCLUDE_FILE({cold}) .text.exit .text.exit.*)\n")
    text.append(f"    *(EXCLUDE_FILE({cold}) .text.startup .text.startup.*)\n")
    text.append(f"    *(EXCLUDE_FILE({cold}) .text.hot .text.hot.*)\n")
    text.append(f"    *(EXCLUDE_FILE({cold}) .text .stub .text.* .gnu.linkonce.t.*)\n")
    text += [f"    {c}(.text .text.*)\n" for c in COLD]
    text.append("  }\n}\nINSERT BEFORE .fini;\n")
    # The constants the same way: what a game rarely runs reads its own, placed last.
    text.append("SECTIONS\n{\n  .rodata :\n  {\n")
    text.append(f"    *(EXCLUDE_FILE({cold}) .rodata .rodata.* .gnu.linkonce.r.*)\n")
    text += [f"    {c}(.rodata .rodata.* .gnu.linkonce.r.*)\n" for c in COLD]
    text.append("  }\n}\nINSERT BEFORE .rodata1;\n")
    if check:
        with open(out_path) as f:
            if f.read() != "".join(text):
                print(f"{out_path} is not the list of what a game runs now: "
                      f"python3 scripts/hot_layout.py {argv[1]}")
                sys.exit(1)
        print(f"{out_path} is up to date")
        return
    with open(out_path, "w") as f:
        f.write("".join(text))
    print(f"{out_path}: {len(order['run_plain'])} sections a plain game runs, "
          f"{len(order['run_terminal'])} more that a terminal game runs")

if __name__ == "__main__":
    main(sys.argv)
