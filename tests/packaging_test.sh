#!/usr/bin/env bash
# What a user gets from a build: the manual page, the install tree and the Debian package.
#   packaging_test.sh manpage KFINSTAL MANPAGE
#   packaging_test.sh tools   BUILD_DIR VERSION TOOLS_PAGE TOOL...
#   packaging_test.sh install BUILD_DIR SOURCE_DIR TOOL...
#   packaging_test.sh deb     BUILD_DIR TOOL...
#   packaging_test.sh lintian BUILD_DIR
# Exit status 77 when a program the check needs is not on the machine (a failure under CI=true, where
# .ci/deps has installed everything).
set -euo pipefail

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
need() {
  command -v "$1" >/dev/null && return
  if [ "${CI:-}" = true ]; then
    echo "FAIL: CI=true, and $1 is not installed"
    exit 1
  fi
  echo "SKIP: $1 is not installed"
  exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The page must format without a warning and name every option, script key, platform key and exit
# status that --help names, and the version, so the two cannot drift apart.
check_manpage() {
  local kfinstal=$1 manpage=$2
  need groff
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$manpage" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $manpage: $warnings"
  groff -man -Tascii -P-cbou "$manpage" 2>/dev/null >"$work/page.txt"
  "$kfinstal" --help >"$work/help.txt"

  section() { sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p" "$work/page.txt" | sed '1d;$d'; }
  section OPTIONS >"$work/options.txt"
  section 'KEY SCRIPTS' >"$work/keys.txt"
  section 'PLATFORM KEYS' >"$work/platform.txt"
  section 'EXIT STATUS' >"$work/exit.txt"

  local option key status
  for option in $(grep -oE -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u); do
    grep -qF -- "$option" "$work/options.txt" || fail "OPTIONS does not describe $option"
  done
  for key in $(grep -oE '<[A-Za-z][A-Za-z0-9]*( [A-Z]( [0-9]+)?)?>' "$work/help.txt" | tr ' ' '_' | sort -u); do
    key=${key//_/ }
    # The page writes "<Insert X N>" where the help gives one example of it.
    local pattern
    pattern=$(sed -E 's/^<(Swap|Eject) [A-Z]>$/<\1 X>/; s/^<Insert [A-Z] [0-9]+>$/<Insert X N>/' <<<"$key")
    grep -qF -- "$pattern" "$work/keys.txt" || fail "KEY SCRIPTS does not describe $key"
  done
  # The key column of the platform keys: "F12 or Ctrl-F4", "Shift-F12, Ctrl-F12", ...
  for key in $(sed -n '/^Platform keys/,/^$/p' "$work/help.txt" | sed '1d' |
    sed -nE 's/^  ([^ ]+( [^ ]+)*)  +.*/\1/p' | sed 's/ or /\n/g; s/, /\n/g'); do
    grep -qF -- "$key" "$work/platform.txt" || fail "PLATFORM KEYS does not describe $key"
  done
  local version
  version=$("$kfinstal" --version)
  grep -qF "\"$version\"" "$manpage" || fail "the page's title line does not say \"$version\""
  for status in $(grep '^Exit status:' "$work/help.txt" | grep -oE '\b[0-9]+\b'); do
    grep -qE "^ +$status( |$)" "$work/exit.txt" || fail "EXIT STATUS does not list $status"
  done
}

# Every tool, under its build-tree name and its installed one: --version names the tool and the
# project's version, -h and --help print the usage under the name it was started by, a wrong option
# and no argument are usage errors (exit 2, the reason on stderr). mkdemo makes DIR but not its
# parents, and leaves nothing behind when it fails. The tools' page formats without a warning and
# names, in each tool's section, every option that tool's --help lists.
check_tools() {
  local build=$1 version=$2 page=$3
  shift 3
  local tool name program status
  need groff
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  groff -man -Tascii -P-cbou "$page" 2>/dev/null >"$work/page.txt"
  for tool in "$@"; do
    local upper option
    upper=$(tr a-z A-Z <<<"kfinstal-$tool")
    sed -n "/^$upper\$/,/^[A-Z][A-Z -]*\$/p;/^OPTIONS OF EVERY TOOL\$/,/^[A-Z][A-Z -]*\$/p" "$work/page.txt" >"$work/section.txt"
    [ -s "$work/section.txt" ] || fail "$page has no section $upper"
    "$build/tools/$tool/$tool" --help >"$work/help.txt" 2>&1
    for option in $(sed -n '/^Options:/,/^[^ ]/p;/^ *-/p' "$work/help.txt" | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
      grep -qE -- "(^|[ ,])$option([ ,]|\$)" "$work/section.txt" || fail "$upper in $page does not describe $option"
    done
  done
  for tool in "$@"; do
    for name in "$tool" "kfinstal-$tool"; do
      program=$build/tools/$tool/$name
      [ -x "$program" ] || {
        fail "$program is not built"
        continue
      }
      [ "$("$program" --version)" = "$name (kfinstal) $version" ] ||
        fail "$name --version says \"$("$program" --version)\", not \"$name (kfinstal) $version\""
      local option
      for option in -h --help; do
        "$program" "$option" >"$work/help.txt" 2>&1 || fail "$name $option exits $?"
        grep -qiE "^usage: $name( |\$)" "$work/help.txt" || fail "$name $option does not begin with \"usage: $name\""
      done
      status=0
      "$program" --no-such-option >"$work/out.txt" 2>"$work/err.txt" || status=$?
      [ "$status" -eq 2 ] || fail "$name --no-such-option exits $status, not 2"
      [ -s "$work/err.txt" ] || fail "$name --no-such-option says nothing on stderr"
      status=0
      "$program" >/dev/null 2>&1 </dev/null || status=$?
      [ "$status" -eq 2 ] || fail "$name without arguments exits $status, not 2"
    done
  done
  if [[ " $* " == *" mkdemo "* ]]; then
    status=0
    "$build/tools/mkdemo/mkdemo" "$work/absent/demo" >/dev/null 2>"$work/err.txt" || status=$?
    [ "$status" -eq 1 ] || fail "mkdemo into a directory that does not exist exits $status, not 1"
    [ ! -e "$work/absent" ] || fail "mkdemo made the missing parent $work/absent"
    mkdir "$work/kept" && echo mine >"$work/kept/MINE.TXT"
    status=0
    "$build/tools/mkdemo/mkdemo" --font-dir "$work/no-fonts" "$work/kept" >/dev/null 2>"$work/err.txt" || status=$?
    [ "$status" -eq 1 ] || fail "mkdemo without the fonts exits $status, not 1"
    grep -q 'fonts-dejavu-core' "$work/err.txt" && grep -q -- '--font-dir' "$work/err.txt" ||
      fail "mkdemo without the fonts does not name the package and --font-dir: $(cat "$work/err.txt")"
    [ "$(ls "$work/kept")" = MINE.TXT ] || fail "mkdemo without the fonts left $(ls "$work/kept" | tr '\n' ' ')"
    status=0
    "$build/tools/mkdemo/mkdemo" --olnforge /bin/false "$work/new" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 1 ] && [ ! -e "$work/new" ] || fail "mkdemo whose olnforge fails exits $status and leaves $work/new"
  fi
}

# A prefix install holds the program, every tool built, the sample script and the manual page, and
# the installed program runs.
check_install() {
  local build=$1 source=$2
  shift 2
  local root=$work/root
  cmake --install "$build" --prefix "$root" >/dev/null
  local tool
  [ -x "$root/bin/kfinstal" ] || fail "bin/kfinstal is not installed"
  for tool in "$@"; do
    [ -x "$root/bin/kfinstal-$tool" ] || fail "bin/kfinstal-$tool is not installed"
    [ ! -e "$root/bin/$tool" ] || fail "bin/$tool is installed under a name another package may take"
  done
  cmp -s "$root/share/kfinstal/examples/KFINSTAL.SCR" "$source/examples/KFINSTAL.SCR" ||
    fail "share/kfinstal/examples/KFINSTAL.SCR is not the sample script"
  # Each page as the build wrote it (the version in its title line), every tool's name a link to the
  # tools' page.
  local version page
  version=$("$root/bin/kfinstal" --version) || fail "the installed kfinstal does not run"
  for page in man1/kfinstal.1 man5/kfinstal-script.5 ${1:+man1/kfinstal-tools.1}; do
    local installed=$root/share/man/$page
    [ -f "$installed.gz" ] || {
      fail "share/man/$page.gz is not installed"
      continue
    }
    gzip -dc "$installed.gz" | cmp -s - "$build/docs/${page#*/}" || fail "share/man/$page.gz is not the built page"
    gzip -dc "$installed.gz" | grep -q "^\.TH .*\"$version\"" || fail "share/man/$page.gz does not say \"$version\""
  done
  for tool in "$@"; do
    [ "$(readlink "$root/share/man/man1/kfinstal-$tool.1.gz")" = kfinstal-tools.1.gz ] ||
      fail "share/man/man1/kfinstal-$tool.1.gz is not a link to kfinstal-tools.1.gz"
  done
  local changelog=$root/share/doc/kfinstal/changelog.gz
  gzip -dc "$changelog" | head -n 1 | grep -qF "kfinstal (${version#kfinstal }) " ||
    fail "share/doc/kfinstal/changelog.gz does not begin with ${version#kfinstal}"
  # The installed mkdemo takes the installed tools and kfinstal, though the build tree is still there.
  if [[ " $* " == *" mkdemo "* ]]; then
    "$root/bin/kfinstal-mkdemo" "$work/demo" >/dev/null || fail "the installed kfinstal-mkdemo fails"
    grep -qF "$root/bin/kfinstal" "$work/demo/run" || fail "the demo's run file does not start the installed kfinstal"
    ! grep -qF "$build" "$work/demo/run" || fail "the demo's run file starts the build tree's kfinstal"
    printf '<Enter><Esc>Y' >"$work/leave.keys"
    local status=0
    "$work/demo/run" --keys "$work/leave.keys" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 255 ] || fail "the installed demo's run ends with $status, not 255"
  fi
}

# The package installs under /usr and depends on the libraries the binaries link.
# The build's maintainer, or else the packager's from DEBFULLNAME and DEBEMAIL; a build that names
# none is packaged with a test packager's (and refuses to be packaged without one).
test_packager() {
  local build=$1
  if ! grep -q 'CPACK_DEBIAN_PACKAGE_MAINTAINER' "$build/CPackConfig.cmake" && [ -z "${DEBEMAIL:-}" ]; then
    if env -u DEBEMAIL -u DEBFULLNAME cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/none" >"$work/none.log" 2>&1; then
      fail "cpack made a package without a maintainer"
    fi
    grep -q 'needs a maintainer' "$work/none.log" || fail "cpack without a maintainer does not say so: $(tail -3 "$work/none.log")"
    export DEBFULLNAME="kfinstal packaging test" DEBEMAIL="packaging-test@kfinstal.invalid"
  fi
}

make_deb() {
  local build=$1
  test_packager "$build"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    {
      cat "$work/cpack.log"
      fail "cpack failed"
      return 1
    }
  deb=$(ls "$work"/pkg/*.deb)
}

check_deb() {
  local build=$1
  shift
  need dpkg-deb
  need readelf
  local deb
  make_deb "$build" || return
  # The path of each entry (a link's is before its "-> target").
  dpkg-deb -c "$deb" | awk '{ print ($(NF - 1) == "->") ? $(NF - 2) : $NF }' >"$work/contents.txt"
  local path tool
  for path in ./usr/bin/kfinstal ./usr/share/kfinstal/examples/KFINSTAL.SCR ./usr/share/man/man1/kfinstal.1.gz \
    ./usr/share/man/man5/kfinstal-script.5.gz; do
    grep -qxF "$path" "$work/contents.txt" || fail "the package lacks $path"
  done
  grep -qxF ./usr/share/doc/kfinstal/changelog.gz "$work/contents.txt" || fail "the package lacks its changelog"
  for tool in "$@"; do
    grep -qxF "./usr/bin/kfinstal-$tool" "$work/contents.txt" || fail "the package lacks ./usr/bin/kfinstal-$tool"
    grep -qxF "./usr/share/man/man1/kfinstal-$tool.1.gz" "$work/contents.txt" ||
      fail "the package lacks the manual page of kfinstal-$tool"
  done
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  # kfinstal linked whole (KF_STATIC) holds ncursesw; one that loads it needs the package to bring it.
  if readelf -d "$build/src/kfinstal" | grep -qF '[libncursesw.so'; then
    grep -qE '(^|, )libncursesw6( |,|$)' <<<"$depends" || fail "Depends lacks libncursesw6: $depends"
  elif readelf -d "$build/src/kfinstal" | grep -qF '(NEEDED)' || readelf -l "$build/src/kfinstal" | grep -qF INTERP; then
    fail "kfinstal neither loads ncursesw nor is linked whole: $(readelf -d "$build/src/kfinstal" | grep NEEDED)"
  fi
  if [[ " $* " == *" olnforge "* ]]; then
    grep -qE '(^|, )libfreetype6( |,|$)' <<<"$depends" || fail "Depends lacks libfreetype6: $depends"
  fi
  local maintainer
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [ -n "$maintainer" ] || fail "the package has no Maintainer"
  [[ "$maintainer" != *@localhost* ]] || fail "the package's Maintainer is on localhost: $maintainer"
  if [ -n "${DEBEMAIL:-}" ] && ! grep -q 'CPACK_DEBIAN_PACKAGE_MAINTAINER' "$build/CPackConfig.cmake"; then
    [ "$maintainer" = "$DEBFULLNAME <$DEBEMAIL>" ] || fail "the Maintainer is not DEBFULLNAME <DEBEMAIL>: $maintainer"
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/kfinstal/changelog.gz | gzip -dc |
      grep -qF -- " -- $DEBFULLNAME <$DEBEMAIL>  " || fail "the changelog is not signed by the package's maintainer"
  fi
}

# lintian accepts the package: no error, warning or remark (information tags: the hardening
# flags, a manual page for every program, unneeded sections) but the copyright file the project
# does not have yet.
check_lintian() {
  local build=$1
  need dpkg-deb
  need lintian
  local deb
  make_deb "$build" || return
  lintian --no-cfg --display-info --fail-on none --suppress-tags no-copyright-file "$deb" >"$work/lintian.txt" 2>&1 ||
    fail "lintian did not run: $(cat "$work/lintian.txt")"
  if grep -E '^[EWI]: ' "$work/lintian.txt"; then
    fail "lintian has the remarks above"
  fi
}

mode=$1
shift
case $mode in
manpage) check_manpage "$@" ;;
tools) check_tools "$@" ;;
install) check_install "$@" ;;
deb) check_deb "$@" ;;
lintian) check_lintian "$@" ;;
*)
  echo "unknown check $mode"
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "packaging $mode: ok"
