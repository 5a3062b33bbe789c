#!/usr/bin/env bash
# What reaches a user's machine.
#   package_test.sh install BUILD_DIR SOURCE_DIR
#     `cmake --install` into a fresh prefix puts bin/morv and share/man/man6/morv.6 there, and nothing else.
#   package_test.sh deb BUILD_DIR SOURCE_DIR
#     `cpack -G DEB` builds the package; its fields, its files and their modes are as Debian
#     wants them; unpacked into a temporary root (never installed into this machine, so no
#     dpkg lock is taken), the game runs from there (--version, --init) and its gzipped
#     manual renders and is found by man. Exit 77 (skipped) without cpack or dpkg-deb.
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
mkdir "$work/home"
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache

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

need() {
  for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}
# Builds the package into the work directory and names it.
build_deb() {
  (cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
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
  # ncurses is a library the binary loads, or it is linked in (with lintian told why).
  wanted=libc6
  override=""
  if objdump -p "$build/morv" | grep -qE 'NEEDED +libncursesw?\.so'; then
    wanted="libc6 libncursesw?6 libtinfo6"
  else
    override="
-rw-r--r-- root/root ./usr/share/lintian/overrides/morv"
  fi
  for lib in $wanted; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || problem "Depends has no $lib: $depends"
  done
  listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $NF}' | sort)
  expected="-rw-r--r-- root/root ./usr/share/doc/morv/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/morv/copyright
-rw-r--r-- root/root ./usr/share/man/man6/morv.6.gz
-rwxr-xr-x root/root ./usr/games/morv$override"
  [ "$listing" = "$(sort <<<"$expected")" ] || problem "package holds:
$listing"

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
