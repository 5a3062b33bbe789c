#!/usr/bin/env bash
# What reaches a user's machine.
#   package_test.sh install BUILD_DIR SOURCE_DIR
#     `cmake --install` into a fresh prefix puts bin/morv and share/man/man6/morv.6 there, and nothing else.
#   package_test.sh deb BUILD_DIR SOURCE_DIR
#     `cpack -G DEB` builds the package; dpkg installs it on this machine; the installed morv
#     runs (--version, --init) and its manual page is found; dpkg removes it again.
#     Needs root, dpkg and cpack; exit 77 (skipped) without them, or when a morv package is
#     installed already (that one is left alone).
set -u
mode=${1:?usage: package_test.sh install|deb BUILD_DIR SOURCE_DIR}
build=$(cd "${2:?build dir}" && pwd)
source=$(cd "${3:?source dir}" && pwd)
fail=0
problem() { echo "FAIL: $*"; fail=1; }
skip() { echo "SKIP: $*"; exit 77; }

version=$("$build/morv" --version) || { echo "FAIL: $build/morv --version"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/morv-package.XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg -r morv >/dev/null 2>&1 || echo "FAIL: dpkg -r morv in cleanup"; fi
  rm -rf "$work"
}
trap cleanup EXIT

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
  [ "$(id -u)" = 0 ] || skip "not root: dpkg cannot install here"
  for tool in dpkg dpkg-deb dpkg-shlibdeps cpack flock; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  # Builds in other directories may run this at the same time; dpkg takes one at a time.
  exec 9>"${TMPDIR:-/tmp}/morv-package-test.lock"
  flock -w 900 9 || { echo "FAIL: waited 15 minutes for another package test"; exit 1; }
  if dpkg-query -W -f='${Status}' morv 2>/dev/null | grep -q ' installed$'; then
    skip "a morv package is installed on this machine already"
  fi
  (cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
    { tail -30 "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
  debs=("$work"/pkg/morv_*.deb)
  [ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in $work/pkg"; exit 1; }
  deb=${debs[0]}
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = morv ] || problem "Package: $(field Package)"
  [ "morv $(field Version)" = "$version" ] || problem "Version: $(field Version), binary says $version"
  [ -n "$(field Maintainer)" ] || problem "no Maintainer"
  [ -n "$(field Description)" ] || problem "no Description"
  [ "$(field Section)" = games ] || problem "Section: $(field Section)"
  depends=$(field Depends)
  grep -qE '(^|, )libncursesw?6( |,|$)' <<<"$depends" || problem "Depends has no ncurses runtime: $depends"
  grep -qE '(^|, )libtinfo6( |,|$)' <<<"$depends" || problem "Depends has no libtinfo: $depends"
  contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
  [ "$contents" = "./usr/bin/morv ./usr/share/man/man6/morv.6 " ] || problem "package holds: $contents"

  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; echo "FAIL: dpkg -i"; exit 1; }
  installed=1
  bin=$(dpkg -L morv | grep -E '/bin/morv$')
  page=$(dpkg -L morv | grep -E '/share/man/man6/morv\.6$')
  [ "$bin" = /usr/bin/morv ] || problem "the binary went to '$bin'"
  [ "$page" = /usr/share/man/man6/morv.6 ] || problem "the manual went to '$page'"
  if [ -x "$bin" ]; then
    [ "$("$bin" --version)" = "$version" ] || problem "installed morv --version: $("$bin" --version)"
    check_init "$bin"
  else
    problem "$bin is not executable"
  fi
  if [ -f "$page" ]; then
    cmp -s "$page" "$source/docs/morv.6" || problem "the installed manual differs from docs/morv.6"
    if command -v man >/dev/null; then
      err=$(MANWIDTH=80 man -P cat -l "$page" 2>&1 >/dev/null)
      [ -z "$err" ] || problem "man -l $page: $err"
      MANWIDTH=80 man -P cat -l "$page" 2>/dev/null | grep -q 'morv - ' || problem "man -l shows no NAME line"
      [ "$(man -w 6 morv 2>/dev/null)" = "$page" ] || problem "man -w 6 morv finds '$(man -w 6 morv 2>&1)'"
    fi
  else
    problem "$page is missing"
  fi

  dpkg -r morv >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; problem "dpkg -r morv"; }
  installed=0
  [ ! -e /usr/bin/morv ] || problem "/usr/bin/morv is still there after dpkg -r"
  [ ! -e /usr/share/man/man6/morv.6 ] || problem "the manual is still there after dpkg -r"
  ;;
*)
  echo "usage: package_test.sh install|deb BUILD_DIR SOURCE_DIR"; exit 2 ;;
esac
[ "$fail" = 0 ] && echo "package ($mode): fine"
exit "$fail"
