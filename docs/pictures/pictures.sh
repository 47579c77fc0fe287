#!/usr/bin/env bash
# The README's pictures of the installer, drawn by screensvg from the screen log of one unattended run
# on a fresh demo machine.
#   pictures.sh MKDEMO KFINSTAL SCREENSVG            writes them beside this script
#   pictures.sh --check MKDEMO KFINSTAL SCREENSVG    exit 1 when one differs from what the program
#                                                    draws now, or the README does not show it
# `cmake --build --preset ci --target readme-pictures` runs the first form. Exit status 77 when the
# demo cannot be made (its fonts are missing; a failure under CI=true).
set -euo pipefail

check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
[ $# -eq 3 ] || {
  echo "usage: pictures.sh [--check] MKDEMO KFINSTAL SCREENSVG" >&2
  exit 2
}
mkdemo=$1 kfinstal=$2 screensvg=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$mkdemo" "$work/demo" >"$work/mkdemo.log" 2>&1; then
  cat "$work/mkdemo.log"
  [ "${CI:-}" = true ] && exit 1
  echo "SKIP: mkdemo cannot make the demo machine"
  exit 77
fi
options=()
while read -r option value; do
  options+=("$option")
  [ -z "$value" ] || options+=("$value")
done <"$work/demo/kfinstal.opt"

cat >"$work/pictures.keys" <<'KEYS'
# The start screen (entry 1), then the main menu.
<Enter>
# Install typefaces: drive A:, the proposed directory, disks 2 and 3 for the descriptions.
<Enter><Enter><Enter><Insert A 2><Enter><Insert A 3><Enter>
# Two typefaces marked in the list; then back out and leave.
<Space><Down><Down><Space>
<Esc><Enter><Esc>Y
KEYS
# The colour display, whatever the caller's environment says.
status=0
env -u NO_COLOR "$kfinstal" "${options[@]}" --keys "$work/pictures.keys" --screen-log "$work/screens.log" ||
  status=$?
[ "$status" -eq 255 ] || {
  echo "FAIL: kfinstal ended with $status"
  exit 1
}

out=$here
$check && out=$work/pictures && mkdir -p "$out"
"$screensvg" --entry 1 --title "The installer's start screen" "$work/screens.log" "$out/start.svg"
"$screensvg" --showing "Typeface Installer: Main Menu" --title "The main menu with the details of its entry" \
  "$work/screens.log" "$out/menu.svg"
"$screensvg" --showing "* DejaVu Sans Mono Bold" --title "The list of typefaces to install, two marked" \
  "$work/screens.log" "$out/typefaces.svg"
$check || exit 0

failures=0
for picture in start menu typefaces; do
  if ! cmp -s "$out/$picture.svg" "$here/$picture.svg"; then
    echo "FAIL: docs/pictures/$picture.svg is not what the program draws now;" \
      "run: cmake --build --preset ci --target readme-pictures"
    failures=$((failures + 1))
  fi
  grep -qF "(docs/pictures/$picture.svg)" "$here/../../README.md" || {
    echo "FAIL: README.md does not show docs/pictures/$picture.svg"
    failures=$((failures + 1))
  }
done
[ "$failures" -eq 0 ] || exit 1
echo "readme pictures: ok"
