#!/usr/bin/env bash
# The manual page: it renders without a single warning from either formatter,
# and it documents what the binary's --help promises.
#   manual_test.sh PATH_TO_MANUAL PATH_TO_MORV
# Exit 77 (skipped) when groff or mandoc is not installed.
set -u
page=${1:?usage: manual_test.sh MANUAL MORV}
morv=${2:?usage: manual_test.sh MANUAL MORV}
for tool in groff mandoc; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
fail=0
problem() { echo "FAIL: $*"; fail=1; }

out=$(groff -ww -man -z "$page" 2>&1) || problem "groff exited with $?"
[ -z "$out" ] || problem "groff -ww -man -z: $out"
out=$(mandoc -T lint "$page" 2>&1) || problem "mandoc -T lint exited with $?"
[ -z "$out" ] || problem "mandoc -T lint: $out"
if command -v man >/dev/null; then
  err=$(MANWIDTH=80 man -P cat -l "$page" 2>&1 >/dev/null)
  [ -z "$err" ] || problem "man -l: $err"
fi

text=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)
section() {  # the rendered text of one section, up to the next heading
  awk -v h="$1" '$0 == h {on = 1; next} /^[A-Z][A-Z ]+$/ {on = 0} on' <<<"$text"
}
for h in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  [ -n "$(section "$h")" ] || problem "no section $h"
done

# Every option that --help lists is described under OPTIONS.
help=$("$morv" --help) || problem "morv --help exited with $?"
options=$(section OPTIONS)
for opt in $(grep -oE '(^|[ [|])--?[A-Za-z][a-z-]*' <<<"$help" | grep -oE -- '--?[A-Za-z][a-z-]*' | sort -u); do
  # as the tag of an entry: "       --clock HH:MM:SS.CC", "       --help, -h"
  grep -qE -- "^       ([^ ]+, )*$opt( |,|$)" <<<"$options" || problem "option $opt of --help is not under OPTIONS"
done
files=$(section FILES)
for f in memory actions maggot bird nord verns fecalmatter.dmp; do
  grep -qF -- "$f" <<<"$files" || problem "FILES does not mention $f"
done
grep -qE -- 'CR +LF' <<<"$files" || problem "FILES does not give the CR LF line ends"
statuses=$(section "EXIT STATUS")
for s in 0 N 1 64 65 75 255 128+N; do
  grep -qE -- "^       ${s//+/\\+} +[A-Z]" <<<"$statuses" || problem "EXIT STATUS has no entry $s"
done
environment=$(section ENVIRONMENT)
for v in MORV_DIR NO_COLOR TERM ESCDELAY LANG LC_ALL; do
  grep -qw -- "$v" <<<"$environment" || problem "ENVIRONMENT does not mention $v"
done
grep -qE -- '--plain --clock|--plain.*--clock' <<<"$(section EXAMPLES)" || problem "EXAMPLES has no scripted run"

[ "$fail" = 0 ] && echo "manual: clean, and it documents every option of --help"
exit "$fail"
