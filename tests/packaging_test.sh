#!/usr/bin/env bash
# What a user gets from a build: the manual page, the install tree and the Debian package.
#   packaging_test.sh manpage KFINSTAL MANPAGE
#   packaging_test.sh install BUILD_DIR SOURCE_DIR TOOL...
#   packaging_test.sh deb     BUILD_DIR TOOL...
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

# A prefix install holds the program, every tool built, the sample script and the manual page, and
# the installed program runs.
check_install() {
  local build=$1 source=$2
  shift 2
  local root=$work/root
  cmake --install "$build" --prefix "$root" >/dev/null
  local tool
  for tool in kfinstal "$@"; do
    [ -x "$root/bin/$tool" ] || fail "bin/$tool is not installed"
  done
  cmp -s "$root/share/kfinstal/examples/KFINSTAL.SCR" "$source/examples/KFINSTAL.SCR" ||
    fail "share/kfinstal/examples/KFINSTAL.SCR is not the sample script"
  local page=$root/share/man/man1/kfinstal.1
  if [ -f "$page.gz" ]; then
    gzip -dc "$page.gz" | cmp -s - "$source/docs/kfinstal.1" || fail "kfinstal.1.gz is not the manual page"
  else
    cmp -s "$page" "$source/docs/kfinstal.1" || fail "share/man/man1/kfinstal.1 is not installed"
  fi
  local reference=$root/share/man/man5/kfinstal-script.5
  if [ -f "$reference.gz" ]; then
    gzip -dc "$reference.gz" | cmp -s - "$source/docs/kfinstal-script.5" ||
      fail "kfinstal-script.5.gz is not the script reference"
  else
    cmp -s "$reference" "$source/docs/kfinstal-script.5" || fail "share/man/man5/kfinstal-script.5 is not installed"
  fi
  "$root/bin/kfinstal" --version >/dev/null || fail "the installed kfinstal does not run"
}

# The package installs under /usr and depends on the libraries the binaries link.
check_deb() {
  local build=$1
  shift
  need dpkg-deb
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    {
      cat "$work/cpack.log"
      fail "cpack failed"
      return
    }
  local deb
  deb=$(ls "$work"/pkg/*.deb)
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
  local path tool
  for path in ./usr/bin/kfinstal ./usr/share/kfinstal/examples/KFINSTAL.SCR ./usr/share/man/man1/kfinstal.1.gz \
    ./usr/share/man/man5/kfinstal-script.5.gz; do
    grep -qxF "$path" "$work/contents.txt" || fail "the package lacks $path"
  done
  for tool in "$@"; do
    grep -qxF "./usr/bin/$tool" "$work/contents.txt" || fail "the package lacks ./usr/bin/$tool"
  done
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -qE '(^|, )libncursesw6( |,|$)' <<<"$depends" || fail "Depends lacks libncursesw6: $depends"
  if [[ " $* " == *" olnforge "* ]]; then
    grep -qE '(^|, )libfreetype6( |,|$)' <<<"$depends" || fail "Depends lacks libfreetype6: $depends"
  fi
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no Maintainer"
}

mode=$1
shift
case $mode in
manpage) check_manpage "$@" ;;
install) check_install "$@" ;;
deb) check_deb "$@" ;;
*)
  echo "unknown check $mode"
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "packaging $mode: ok"
