#!/usr/bin/python3
"""web/font/font_bitmap.py on small TrueType fonts made here: a glyph with a
hole comes out pixel for pixel, and a font it cannot draw exactly (off the
pixel grid, curves, a code point it lacks, a table of the wrong length, an em
square of no whole pixel rows) is refused with a message and no bitmap.

Usage: font_bitmap_test.py (the system Python: python3-fonttools)."""
import os
import subprocess
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "web", "font", "font_bitmap.py")

# On a 1600-unit em square, 100 units a pixel: a 4x4 block at columns 2..5,
# rows 3..6 from the top (the ascender at 1200), with a 2x2 hole in it, the
# hole's contour the other way round.
U = 100
OUTER = [(2 * U, 900), (2 * U, 500), (6 * U, 500), (6 * U, 900)]
HOLE = [(3 * U, 800), (5 * U, 800), (5 * U, 600), (3 * U, 600)]
BLOCK = [0, 0, 0, 0b00111100, 0b00100100, 0b00100100, 0b00111100] + [0] * 9


def make_font(path, contours, upm=1600, ascent=1200, descent=-400, curve=False, codepoint=0x41):
    fb = FontBuilder(upm, isTTF=True)
    names = [".notdef", "space", "block"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x20: "space", codepoint: "block"})
    glyphs = {}
    for name in names:
        pen = TTGlyphPen(None)
        if name == "block":
            for c in contours:
                pen.moveTo(c[0])
                for i, p in enumerate(c[1:]):
                    if curve and i == 0:
                        pen.qCurveTo((p[0] - 50, p[1] + 50), p)
                    else:
                        pen.lineTo(p)
                pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (8 * upm // 16, 0) for n in names})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupOS2()
    fb.setupPost()
    fb.setupNameTable({"familyName": "Test", "styleName": "Regular"})
    fb.save(path)


def table_command(count=256):
    """A command that prints the code points: byte 0x41 is "A", every other a space."""
    points = ["0041" if b == 0x41 else "0020" for b in range(count)]
    return [sys.executable, "-c", f"print({chr(10).join(points)!r})"]


def run(font, out, command):
    return subprocess.run([sys.executable, TOOL, font, out] + command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=120)


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="morv-font-") as d:
        out = os.path.join(d, "font.bin")
        # The good font: every glyph blank but byte 0x41's, the block with its hole.
        make_font(os.path.join(d, "good.ttf"), [OUTER, HOLE])
        p = run(os.path.join(d, "good.ttf"), out, table_command())
        if p.returncode != 0:
            failures.append(f"a font on the grid: status {p.returncode}: {p.stderr.strip()}")
        else:
            data = open(out, "rb").read()
            want = b"".join(bytes(BLOCK) if b == 0x41 else bytes(16) for b in range(256))
            if data != want:
                got = list(data[0x41 * 16:0x42 * 16])
                failures.append(f"a font on the grid: byte 0x41 drawn {got}, not {BLOCK}")
            os.remove(out)
        # (case, font arguments, table command, what the message must name)
        refused = [
            ("a point off the pixel grid", dict(contours=[[(2 * U + 50, 900)] + OUTER[1:]]), table_command(),
             "not on the pixel grid"),
            ("a curve", dict(contours=[OUTER], curve=True), table_command(), "not on the pixel grid"),
            ("a code point the font lacks", dict(contours=[OUTER], codepoint=0x42), table_command(), "U+0041"),
            ("a table of 255 code points", dict(contours=[OUTER]), table_command(255), "255 code points"),
            ("an em square of no whole pixel rows", dict(contours=[OUTER], upm=1000, ascent=750, descent=-250),
             table_command(), "units per em"),
            ("ascender and descender off the em square", dict(contours=[OUTER], ascent=1100), table_command(),
             "ascender and descender"),
        ]
        for what, args, command, said in refused:
            font = os.path.join(d, "bad.ttf")
            make_font(font, **args)
            p = run(font, out, command)
            if p.returncode == 0 or said not in p.stderr:
                failures.append(f"{what}: status {p.returncode}, said {p.stderr.strip()!r} (wanted {said!r})")
            if os.path.exists(out) or os.path.exists(out + ".part"):
                failures.append(f"{what}: a bitmap was left behind")
            print(f"{'ok  ' if p.returncode != 0 and said in p.stderr else 'FAIL'} {what}")
    for f in failures:
        print("FAIL", f)
    if not failures:
        print("font_bitmap.py: the grid font drawn exactly, every other font refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
