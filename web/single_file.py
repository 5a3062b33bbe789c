#!/usr/bin/env python3
"""The page as one HTML file that opens from file:// with no server: the style,
the program's loader, the page's script inline, and the program and the font's
bitmap inline in base64 (the page reads them from there). Made from the built site.

Usage: single_file.py SITE_DIR OUT_HTML"""
import base64
import os
import sys


def main():
    site, out = sys.argv[1], sys.argv[2]

    def read(name, mode="r"):
        with open(os.path.join(site, name), mode) as f:
            return f.read()

    def script(text):
        assert "</script" not in text.lower(), "a script that would end its own element"
        return "<script>\n" + text + "\n</script>"

    def data(element_id, name):
        return (f'<script type="application/octet-stream" id="{element_id}">'
                + base64.b64encode(read(name, "rb")).decode() + "</script>")

    html = read("index.html")
    parts = [
        ('<link rel="stylesheet" href="morv.css">', "<style>\n" + read("morv.css") + "</style>"),
        ('<link rel="preload" href="morv.wasm" as="fetch" type="application/wasm" crossorigin>\n', ""),
        ('<link rel="preload" href="morv-font.bin" as="fetch" crossorigin>\n', ""),
        ('<a href="FONT-LICENCE.txt">', '<a href="data:text/plain;charset=utf-8;base64,'
         + base64.b64encode(read("FONT-LICENCE.txt", "rb")).decode() + '">'),
        ('<script src="morv.js"></script>', data("morv-wasm", "morv.wasm") + "\n"
         + data("morv-font", "morv-font.bin") + "\n" + script(read("morv.js"))),
        ('<script src="morv-page.js"></script>', script(read("morv-page.js"))),
    ]
    for old, new in parts:
        assert html.count(old) == 1, f"index.html has no single {old!r}"
        html = html.replace(old, new)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out + ".part", "w") as f:
        f.write(html)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
