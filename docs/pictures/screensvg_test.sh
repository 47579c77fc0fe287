#!/usr/bin/env bash
# screensvg on a one-entry log: a code page 437 glyph and the characters XML escapes, the sixteen
# colours of fore- and background, the cursor, and a log it must refuse with the line named.
#   screensvg_test.sh SCREENSVG
set -euo pipefail
screensvg=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

blank=$(printf '%80s' '')
{
  echo '--- screen 1 keys-read 0 cursor 0,2'
  # Row 0: "A&<" then a full block and a down arrow (code page 437 DBh and 19h), then blanks.
  printf '|A&<\xe2\x96\x88\xe2\x86\x93%75s|\n' ''
  for _ in $(seq 2 25); do echo "|$blank|"; done
  # Row 0: white on blue for five cells, then yellow on red; the rest black on light grey.
  printf '1F1F1F1F1F%s\n' "$(printf '4E%.0s' $(seq 1 75))"
  for _ in $(seq 2 25); do printf '70%.0s' $(seq 1 80); echo; done
} >"$work/one.log"
"$screensvg" --title 'A & B' "$work/one.log" "$work/one.svg" || fail "screensvg refused a sound log"
expect() { grep -qF -- "$1" "$work/one.svg" || fail "the picture lacks: $1"; }
expect '<title>A &amp; B</title>'
expect '<rect x="0" y="0" width="45" height="18" fill="#0000aa"/>'
expect '<rect x="45" y="0" width="675" height="18" fill="#aa0000"/>'
expect 'fill="#ffffff">A&amp;&lt;█↓</text>'
expect '<rect x="0" y="18" width="720" height="18" fill="#aaaaaa"/>'
expect '<rect x="18" y="15" width="9" height="2" fill="#ffffff"/>'
[ "$(grep -c '<text' "$work/one.svg")" -eq 1 ] || fail "blank cells drew text"

head -n 10 "$work/one.log" >"$work/short.log"
if "$screensvg" "$work/short.log" "$work/short.svg" 2>"$work/error.txt"; then
  fail "a log cut inside an entry was drawn"
fi
grep -qF "ends inside an entry (line 10)" "$work/error.txt" || fail "the error does not name line 10: $(cat "$work/error.txt")"
"$screensvg" --showing 'not on it' "$work/one.log" "$work/none.svg" 2>/dev/null && fail "--showing took a screen without the text"

[ "$failures" -eq 0 ] || exit 1
echo "screensvg: ok"
