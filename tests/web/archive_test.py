#!/usr/bin/env python3
"""The page's zip export (web/page/archive.js), run under Node and read back
with Python's zipfile: the entries hold the files' bytes with their CRCs, and
each is dated the moment it is given, in local time to the two-second step of
the format; a moment the format cannot hold gives 1980-01-01 00:00, never an
invalid date.

Usage: archive_test.py (node on the PATH)."""
import base64
import io
import json
import os
import struct
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ARCHIVE = os.path.join(ROOT, "web", "page", "archive.js")

# (the moment, as the arguments of JavaScript's local-time Date, or null for an
#  invalid one; the date and time the entries must carry)
CASES = [
    ([2026, 11, 25, 13, 14, 17], (2026, 12, 25, 13, 14, 16)),
    ([1980, 0, 1, 0, 0, 1], (1980, 1, 1, 0, 0, 0)),
    ([2107, 11, 31, 23, 59, 58], (2107, 12, 31, 23, 59, 58)),
    ([2000, 1, 29, 9, 5, 0], (2000, 2, 29, 9, 5, 0)),
    ([1979, 11, 31, 23, 59, 59], (1980, 1, 1, 0, 0, 0)),
    ([2108, 0, 1, 0, 0, 0], (1980, 1, 1, 0, 0, 0)),
    (None, (1980, 1, 1, 0, 0, 0)),
]
FILES = [("memory", b"I have a llama in my pocket\r\n" * 3), ("actions", b"beat\r\nkick\r\n"), ("empty", b"")]

NODE = r"""
const fs = require('fs'), vm = require('vm');
const [source, cases, files] = process.argv.slice(1);
const context = vm.createContext({ TextEncoder, Uint8Array, Uint32Array, DataView, ArrayBuffer, Date });
vm.runInContext(fs.readFileSync(source, 'utf8') + '\nthis.zipArchive = zipArchive;', context);
const entries = JSON.parse(files).map(([n, b]) => [n, new Uint8Array(Buffer.from(b, 'base64'))]);
const out = JSON.parse(cases).map(args => {
  const when = args === null ? new Date(NaN) : new Date(...args);
  return Buffer.from(context.zipArchive(entries, when)).toString('base64');
});
process.stdout.write(JSON.stringify(out));
"""


def main():
    files = [[n, base64.b64encode(b).decode()] for n, b in FILES]
    p = subprocess.run(["node", "-e", NODE, ARCHIVE, json.dumps([c for c, _ in CASES]), json.dumps(files)],
                       capture_output=True, timeout=60)
    if p.returncode != 0:
        print("FAIL: node: %s" % p.stderr.decode(errors="replace")[-2000:])
        return 1
    failures = 0
    for (when, want), data in zip(CASES, json.loads(p.stdout)):
        z = zipfile.ZipFile(io.BytesIO(base64.b64decode(data)))
        problems = []
        if z.testzip() is not None:
            problems.append("a CRC does not match")
        if [i.filename for i in z.infolist()] != [n for n, _ in FILES]:
            problems.append("entries %s" % z.namelist())
        for info in z.infolist():
            if info.date_time != want:
                problems.append("%s dated %s" % (info.filename, info.date_time))
            if z.read(info) != dict(FILES)[info.filename]:
                problems.append("%s holds other bytes" % info.filename)
        # zipfile reads the central directory's date; the local header's must be the same.
        raw = base64.b64decode(data)
        fields = struct.pack("<HH", want[3] << 11 | want[4] << 5 | want[5] // 2,
                             (want[0] - 1980) << 9 | want[1] << 5 | want[2])
        for info in z.infolist():
            if raw[info.header_offset + 10:info.header_offset + 14] != fields:
                problems.append("%s: the local header's date differs" % info.filename)
        if problems:
            failures += 1
            print("FAIL: the moment %s: %s" % (when, "; ".join(problems)))
    if failures:
        return 1
    print("ok   the page's zip: every entry whole, dated its moment, 1980-01-01 where the format cannot hold it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
