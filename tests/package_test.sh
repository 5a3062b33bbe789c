#!/usr/bin/env bash
# What reaches a user's machine.
#   package_test.sh install BUILD_DIR SOURCE_DIR
#     `cmake --install` into a fresh prefix puts bin/morv and share/man/man6/morv.6 there, and nothing else;
#     LICENSE is the MIT licence, every build file carries its SPDX line, and the package's
#     copyright file parses and names the same licence (Expat) and holders.
#   package_test.sh deb BUILD_DIR SOURCE_DIR
#     `cpack -G DEB` builds the package; its fields, its files and their modes are as Debian
#     wants them; unpacked into a temporary root (never installed into this machine, so no
#     dpkg lock is taken), the game runs from there (--version, --init) and its gzipped
#     manual renders and is found by man; the copyright file shipped is the checked one.
#     Exit 77 (skipped) without cpack or dpkg-deb.
#   package_test.sh lintian BUILD_DIR SOURCE_DIR
#     Debian's package checker reports no error and no warning on the package.
#     Exit 77 (skipped) without lintian.
set -u
mode=${1:?usage: package_test.sh install|deb|lintian BUILD_DIR SOURCE_DIR}
build=$(cd "${2:?build dir}" && pwd)
source=$(cd "${3:?source dir}" && pwd)
fail=0
problem() { echo "FAIL: $*"; fail=1; }
skip() { echo "SKIP: $*"; exit 77; }

version=$("$build/morv" --version) || { echo "FAIL: $build/morv --version"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/morv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Whatever lintian, man or cpack keep for themselves stays in here too.
mkdir "$work/home" "$work/tmp"
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
# Lintian leaves files of its own in the temporary directory: give it one that goes.
export TMPDIR=$work/tmp

# The six word files that --init writes into an empty directory, one line each.
check_init() {
  local bin=$1 dir=$work/init-$RANDOM out
  mkdir "$dir"
  out=$("$bin" --init -C "$dir") || problem "$bin --init exited with $?"
  for f in memory actions maggot bird nord verns; do
    grep -qE "^created +$f\$" <<<"$out" || problem "--init did not say it created $f: $out"
    [ -s "$dir/$f" ] || problem "--init left no $f"
  done
  [ "$(head -c 6 "$dir/actions" | od -An -c | tr -s ' ')" = " b e a t \r \n" ] ||
    problem "actions does not start with the line beat CR LF"
}

# A copyright file in Debian's machine-readable form: its paragraphs parse, the
# code is "2026 the morv authors" under Expat, and the Expat text is the
# repository's LICENSE word for word (the package and the repository carry the
# same licence).
check_copyright() {
  local out
  out=$(python3 - "$1" "$source/LICENSE" <<'PY' 2>&1
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
problems = []
paragraphs = []
for block in re.split(r"\n(?:[ \t]*\n)+", text.strip("\n")):
    fields, name = {}, None
    for line in block.split("\n"):
        if line.startswith((" ", "\t")) and name:
            fields[name] += "\n" + line[1:]
        elif re.match(r"[A-Za-z][A-Za-z0-9-]*:", line):
            name, _, value = line.partition(":")
            if name in fields:
                problems.append("field %s twice in a paragraph" % name)
            fields[name] = value.strip()
        else:
            problems.append("a line that is neither a field nor its continuation: %r" % line)
    paragraphs.append(fields)
header, rest = (paragraphs[0], paragraphs[1:]) if paragraphs else ({}, [])
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the first paragraph has no Format of the machine-readable form")
files = [p for p in rest if "Files" in p]
licences = {p["License"].split("\n")[0].strip(): p["License"] for p in rest if "Files" not in p and "License" in p}
everything = [p for p in files if p["Files"].split() == ["*"]]
if len(everything) != 1:
    problems.append("not one paragraph 'Files: *'")
else:
    p = everything[0]
    if p.get("Copyright") != "2026 the morv authors":
        problems.append("Files: * has Copyright %r" % p.get("Copyright"))
    if p.get("License") != "Expat":
        problems.append("Files: * has License %r" % p.get("License"))
for p in files:
    name = p.get("License", "").split("\n")[0].strip()
    if "\n" not in p.get("License", "") and name not in licences:
        problems.append("License %r has no paragraph of its own" % name)
if "Expat" in licences:
    body = [l.strip() for l in licences["Expat"].split("\n")[1:]]
    body = "\n".join("" if l == "." else l for l in body).strip()
    licence = open(sys.argv[2], encoding="utf-8").read()
    start = licence.find("Permission is hereby granted")
    if start < 0 or body != "\n".join(l.strip() for l in licence[start:].strip().split("\n")):
        problems.append("the Expat text differs from LICENSE")
else:
    problems.append("no paragraph 'License: Expat'")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
) || problem "$1: $out"
}

# The repository's own licence: LICENSE is MIT for "the morv authors", and
# every build file (CMakeLists.txt, *.cmake) says so in an SPDX line.
check_licence_file() {
  [ "$(sed -n 1p "$source/LICENSE")" = "MIT License" ] &&
    [ "$(sed -n 3p "$source/LICENSE")" = "Copyright (c) 2026 the morv authors" ] ||
    problem "LICENSE is not the MIT licence of the morv authors"
  local f
  while IFS= read -r f; do
    grep -qx '# SPDX-License-Identifier: MIT' "$f" || problem "no SPDX line in ${f#"$source"/}"
  done < <(find "$source" \( -name CMakeLists.txt -o -name '*.cmake' \) -not -path "$source/build/*" \
             -not -path "$source/.git/*")
}

need() {
  for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}
# Builds the package into the work directory and names it.
# Under a umask that takes everything from group and others: the package's
# modes must not come from whoever builds it.
build_deb() {
  (umask 077 && cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
    { tail -30 "$work/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
  local debs=("$work"/pkg/morv_*.deb)
  [ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in $work/pkg" >&2; exit 1; }
  echo "${debs[0]}"
}

case $mode in
install)
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
  files=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
  [ "$files" = "./bin/morv ./share/man/man6/morv.6 " ] || problem "installed files: $files"
  [ -x "$prefix/bin/morv" ] || problem "bin/morv is not executable"
  cmp -s "$prefix/share/man/man6/morv.6" "$source/docs/morv.6" || problem "the installed manual differs"
  [ "$("$prefix/bin/morv" --version)" = "$version" ] || problem "the installed morv is another version"
  check_init "$prefix/bin/morv"
  check_licence_file
  check_copyright "$source/packaging/debian/copyright"
  ;;
deb)
  need cpack dpkg-deb dpkg-shlibdeps
  deb=$(build_deb) || exit 1
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = morv ] || problem "Package: $(field Package)"
  # A Debian revision after the project's version: the package is not a native one.
  [[ "$(field Version)" =~ ^(.+)-([0-9]+)$ ]] && [ "morv ${BASH_REMATCH[1]}" = "$version" ] ||
    problem "Version: $(field Version), binary says $version"
  [ -n "$(field Maintainer)" ] || problem "no Maintainer"
  [ "$(field Section)" = games ] || problem "Section: $(field Section)"
  description=$(field Description)
  [ -n "$(head -n 1 <<<"$description")" ] || problem "no short description"
  [ "$(wc -l <<<"$description")" -ge 3 ] || problem "no long description: $description"
  depends=$(field Depends)
  # ncurses is a library the binary loads, or it is linked in (with lintian told why);
  # zlib is loaded only for a record, so no library the binary needs names it.
  wanted="libc6 zlib1g"
  override=""
  if objdump -p "$build/morv" | grep -qE 'NEEDED +libncursesw?\.so'; then
    wanted="libc6 zlib1g libncursesw?6 libtinfo6"
  else
    override="
-rw-r--r-- root/root ./usr/share/lintian/overrides/morv"
  fi
  for lib in $wanted; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || problem "Depends has no $lib: $depends"
  done
  # Packed relocations (DT_RELR) need a loader of glibc 2.36 or later.
  if readelf -d "$build/morv" | grep -q '(RELR)'; then
    grep -qE '(^|, )libc6 \(>= 2\.(3[6-9]|[4-9][0-9])' <<<"$depends" ||
      problem "the binary's relocations are packed, but Depends allows a C library before 2.36: $depends"
  fi
  listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $NF}' | sort)
  expected="-rw-r--r-- root/root ./usr/share/doc/morv/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/morv/copyright
-rw-r--r-- root/root ./usr/share/man/man6/morv.6.gz
-rwxr-xr-x root/root ./usr/games/morv$override"
  [ "$listing" = "$(sort <<<"$expected")" ] || problem "package holds:
$listing"
  dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $NF}')
  [ -z "$dirs" ] || problem "directories not 0755: $dirs"

  # The README's Install section names every file the package puts on the machine.
  readme=$(grep -oE '^\| `/usr/[^`]+`' "$source/README.md" | sed 's/^| `//; s/`$//' | sort)
  packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's/^\.//' | sort)
  [ -z "$(comm -13 <(echo "$readme") <(echo "$packaged"))" ] ||
    problem "the README does not name: $(comm -13 <(echo "$readme") <(echo "$packaged") | tr '\n' ' ')"
  [ -z "$(comm -23 <(echo "$readme") <(echo "$packaged") | grep -vx /usr/share/lintian/overrides/morv)" ] ||
    problem "the README names files the package does not hold: $(comm -23 <(echo "$readme") <(echo "$packaged") | tr '\n' ' ')"

  root=$work/root
  dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
  bin=$root/usr/games/morv
  if [ -x "$bin" ]; then
    [ "$("$bin" --version)" = "$version" ] || problem "packaged morv --version: $("$bin" --version)"
    check_init "$bin"
  else
    problem "usr/games/morv is not executable"
  fi
  page=$root/usr/share/man/man6/morv.6.gz
  if [ -f "$page" ]; then
    cmp -s <(gzip -dc "$page") "$source/docs/morv.6" || problem "the packaged manual differs from docs/morv.6"
    if command -v man >/dev/null; then
      err=$(MANWIDTH=80 man -P cat -l "$page" 2>&1 >/dev/null)
      [ -z "$err" ] || problem "man -l $page: $err"
      MANWIDTH=80 man -P cat -l "$page" 2>/dev/null | grep -q 'morv - ' || problem "man -l shows no NAME line"
      found=$(MANPATH=$root/usr/share/man man -w 6 morv 2>&1)
      [ "$found" = "$page" ] || problem "man 6 morv under the unpacked root finds '$found'"
    fi
  else
    problem "usr/share/man/man6/morv.6.gz is missing"
  fi
  doc=$root/usr/share/doc/morv
  [ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    problem "copyright is not in the machine-readable format"
  cmp -s "$doc/copyright" "$source/packaging/debian/copyright" || problem "the packaged copyright differs"
  check_copyright "$doc/copyright"
  [ "$(gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | cut -d ' ' -f 1-2)" = "morv ($(field Version))" ] ||
    problem "the changelog's latest entry is not this version: $(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)"
  ;;
lintian)
  need cpack dpkg-deb dpkg-shlibdeps
  command -v lintian >/dev/null || skip "lintian is not installed (apt-get install lintian)"
  deb=$(build_deb) || exit 1
  # As root lintian says it would rather not be; that line is no finding.
  lintian --fail-on error,warning --info "$deb" >"$work/lintian.log" 2>&1
  status=$?
  grep -v '^running with root privileges is not recommended!$' "$work/lintian.log"
  [ "$status" = 0 ] || problem "lintian exited with $status"
  ! grep -qE '^[EW]: ' "$work/lintian.log" || problem "lintian reports errors or warnings"
  ;;
*)
  echo "usage: package_test.sh install|deb|lintian BUILD_DIR SOURCE_DIR"; exit 2 ;;
esac
[ "$fail" = 0 ] && echo "package ($mode): fine"
exit "$fail"
