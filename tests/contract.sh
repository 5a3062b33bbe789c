#!/usr/bin/env bash
# Checks morv's outside contract from the command line: --init, --help, bad arguments, a missing
# word file, end of input, a normal END run and the interrupt. It writes its own word files, so it
# does not depend on the project's defaults.  usage: contract.sh PATH_TO_MORV
set -u
bin=${1:?usage: contract.sh PATH_TO_MORV}
d=$(mktemp -d); trap 'rm -rf "$d"' EXIT
pass=0; failed=0
ok() { pass=$((pass + 1)); echo "ok   $1"; }
no() { failed=$((failed + 1)); echo "FAIL $1"; }
words() {
  rm -rf "$d/w"; mkdir -p "$d/w"
  python3 - "$d/w" <<'PY'
import os, sys
d = sys.argv[1]
def w(name, rows):
    open(os.path.join(d, name), "wb").write(b"".join(r.encode() + b"\r\n" for r in rows))
w("actions", "beat kick slap dose amputate eat molest levitate sing fart sleep smell hurl remove put report fish hunt bounce stuff".split())
w("memory", ["line %d" % i for i in range(1, 41)])
for name, n in (("maggot", 20), ("nord", 20), ("verns", 20), ("bird", 21)):
    w(name, ["%s%d" % (name.upper(), i) for i in range(1, n + 1)])
PY
}
run() { timeout 20 "$bin" -C "$d/w" --plain --clock 12:00:00.00 >"$d/out" 2>"$d/err"; }

mkdir -p "$d/i"
if timeout 20 "$bin" --init -C "$d/i" >/dev/null 2>&1 && [ "$(ls "$d/i" | wc -l)" -eq 6 ]; then ok "--init writes six files"; else no "--init writes six files"; fi
python3 - "$d/i" <<'PY' && ok "--init files are CR LF with the right row counts" || no "--init files are CR LF with the right row counts"
import os, sys
d = sys.argv[1]
for f, n in {"memory": 40, "actions": 20, "maggot": 20, "bird": 21, "nord": 20, "verns": 20}.items():
    b = open(os.path.join(d, f), "rb").read()
    assert b.endswith(b"\r\n") and b.count(b"\r\n") == n and b.count(b"\n") == n, f
PY
timeout 20 "$bin" --help >/dev/null 2>&1 && ok "--help exits 0" || no "--help exits 0"
timeout 20 "$bin" --bogus </dev/null >/dev/null 2>&1; [ $? -eq 64 ] && ok "unknown option exits 64" || no "unknown option exits 64"
timeout 20 "$bin" --clock 24:00:00.00 </dev/null >/dev/null 2>&1; [ $? -eq 64 ] && ok "malformed clock exits 64" || no "malformed clock exits 64"
words; rm "$d/w/bird"; printf 'bob\n' | run; rc=$?
{ [ $rc -eq 2 ] && grep -q '^Runtime error 2 at .*\.$' "$d/out"; } && ok "missing bird: report and status 2" || no "missing bird: report and status 2 (got $rc)"
words; cp "$d/w/memory" "$d/m0"; printf 'bob\nhello\n' | run; rc=$?
{ [ $rc -eq 1 ] && grep -qx 'morv: end of input' "$d/err" && cmp -s "$d/w/memory" "$d/m0"; } && ok "end of input: status 1, message, nothing saved" || no "end of input (got $rc)"
words; yes END | head -n 500 | run; rc=$?
{ [ $rc -eq 0 ] && grep -qx 'duck' "$d/out" && [ "$(tr -cd '\n' <"$d/w/memory" | wc -c)" -eq 40 ]; } && ok "END run: duck, status 0, memory saved" || no "END run (got $rc)"
words; cp "$d/w/memory" "$d/m0"
python3 - "$bin" "$d/w" <<'PY' && cmp -s "$d/w/memory" "$d/m0" && ok "interrupt: ^C, status 255, nothing saved" || no "interrupt: ^C, status 255, nothing saved"
import subprocess, sys, time, signal
p = subprocess.Popen([sys.argv[1], "-C", sys.argv[2], "--plain"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
time.sleep(1.5); p.send_signal(signal.SIGINT)
try:
    out, _ = p.communicate(timeout=30)
except subprocess.TimeoutExpired:
    p.kill(); p.wait(); sys.exit(1)
sys.exit(0 if p.returncode == 255 and out.endswith(b"^C\n") else 1)
PY
echo "$pass passed, $failed failed"
[ "$failed" -eq 0 ]
