#!/usr/bin/env python3
"""The page's font: the 256 glyphs of the code page as an 8x16 bitmap, drawn
from a TrueType pixel font at build time.

Usage: font_bitmap.py FONT.ttf OUT.bin TABLE_COMMAND...

TABLE_COMMAND prints the code point of each byte, one a line in hex, byte 0
first (web/font/glyph_table.cpp: the console's own table). OUT.bin holds 16
bytes per glyph, byte 0's glyph first, one byte per pixel row from the top,
the leftmost pixel in the highest bit.

The font must be a pixel font at 16 pixels: every outline point on a curve
and on the pixel grid (the em square of 16 rows). Then a pixel is set exactly
when its centre lies inside the outline (non-zero winding), which is what a
rasteriser draws there at 16 pixels; anything else is refused rather than
guessed at."""
import os
import subprocess
import sys

from fontTools.ttLib import TTFont

COLS, ROWS = 8, 16


def glyph_rows(font, cp):
    """The 16 pixel rows of the glyph the font maps `cp` to (its grid: the
    em square cut into 16 rows, the top row at the ascender)."""
    name = font.getBestCmap().get(cp)
    if name is None:
        raise SystemExit(f"font_bitmap.py: the font has no glyph for U+{cp:04X}")
    upm = font["head"].unitsPerEm
    if upm % ROWS:
        raise SystemExit(f"font_bitmap.py: {upm} units per em is no whole number of units per pixel row")
    unit = upm // ROWS
    ascent = font["hhea"].ascent
    if font["hhea"].ascent - font["hhea"].descent != upm or ascent % unit:
        raise SystemExit("font_bitmap.py: the font's ascender and descender do not span its em square on the grid")
    glyf = font["glyf"]
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    contours, start = [], 0
    for end in ends:
        points = [tuple(coords[i]) for i in range(start, end + 1)]
        for i in range(start, end + 1):
            x, y = coords[i]
            if not flags[i] & 1 or x % unit or y % unit:
                raise SystemExit(f"font_bitmap.py: U+{cp:04X}'s outline is not on the pixel grid")
        contours.append(points)
        start = end + 1
    rows = []
    for r in range(ROWS):
        y = ascent - unit * r - unit / 2
        bits = 0
        for c in range(COLS):
            x = unit * c + unit / 2
            if winding(contours, x, y):
                bits |= 0x80 >> c
        rows.append(bits)
    return rows


def winding(contours, x, y):
    """The outline's winding number around the point (x, y), which lies on no edge."""
    w = 0
    for points in contours:
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 <= y) != (y1 <= y):
                at = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if at > x:
                    w += 1 if y1 > y0 else -1
    return w


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    ttf, out, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    table = [int(line, 16) for line in subprocess.run(command, check=True, stdout=subprocess.PIPE,
                                                       text=True).stdout.split()]
    if len(table) != 256:
        raise SystemExit(f"font_bitmap.py: the glyph table has {len(table)} code points, not 256")
    font = TTFont(ttf)
    data = bytearray()
    for cp in table:
        data += bytes(glyph_rows(font, cp))
    with open(out + ".part", "wb") as f:
        f.write(data)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
