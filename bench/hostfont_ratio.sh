#!/bin/sh
# Building host font files with --keys for 5 and for 40 installed typefaces (outline fonts made by
# olnforge from DejaVu Sans, padded to 256 KB as full-size typefaces are), against one cp of the same
# 40 outline files into an empty directory. Prints the times, the time per typeface at 5 and at 40
# (the cost must grow linearly) and the ratio at 40 against cp (aim: within 2).
#
#   bench/hostfont_ratio.sh [BUILD_DIR] [ROUNDS]     (default build/release, 3 rounds; best of each)
set -eu
build=${1:-build/release}
rounds=${2:-3}
kfinstal=$build/src/kfinstal
olnforge=$build/tools/olnforge/olnforge
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -x "$kfinstal" ] && [ -x "$olnforge" ] || { echo "no $kfinstal or $olnforge: build first" >&2; exit 2; }
[ -f "$font" ] || { echo "needs $font" >&2; exit 2; }
script=$(dirname "$0")/../examples/KFINSTAL.SCR
work=$(mktemp -d "${TMPDIR:-/tmp}/kf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$olnforge" --from-font "$font" -o "$work/face.oln"
size=$(wc -c < "$work/face.oln")
# The processor never reads past the characters; the padding only makes the copy full-size.
head -c $((262144 - size)) /dev/urandom > "$work/padding"

# A drive C: with the script, the host directory and `count` installed typefaces.
make_machine() {
  count=$1
  dir=$work/C$count
  mkdir -p "$dir/KFFONTS" "$dir/HV"
  cp "$script" "$dir/KFINSTAL.SCR"
  printf 'overlay\r\n' > "$dir/HV/HRXFL.OVL"
  i=1
  while [ "$i" -le "$count" ]; do
    n=$((1000 + i))
    printf 'msface=Bench %02d\r\nfontform=Book\r\nimage=Test\r\nusage=Timing\r\ncompatible=None\r\n' $i \
      > "$dir/KFFONTS/KF$n.TDF"
    cat "$work/face.oln" "$work/padding" > "$dir/KFFONTS/QV00$n.OLN"
    i=$((i + 1))
  done
}
make_machine 5
make_machine 40

# Start screen, "Build font files", the proposed typeface and host directories, mark all, build,
# then back to the menu and leave.
printf '<Enter><Down><Enter><Enter><Enter><F5><Enter><Enter><Esc>Y' > "$work/keys"

now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" -v best="$3" 'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }'; }

run_build() {
  dir=$work/C$1
  rm -rf "$dir/HV/FONTS"
  sync
  t0=$(now)
  "$kfinstal" --drive "C:=$dir" --cwd 'C:\' --keys "$work/keys" > /dev/null || [ $? -eq 255 ]
  t1=$(now)
  [ "$(ls "$dir/HV/FONTS" | wc -l)" -eq "$1" ] || { echo "the installer did not build $1 files" >&2; exit 1; }
}

best5=
best40=
best_copy=
r=1
while [ "$r" -le "$rounds" ]; do
  run_build 5
  best5=$(best "$t0" "$t1" "$best5")
  run_build 40
  best40=$(best "$t0" "$t1" "$best40")
  rm -rf "$work/COPY"
  mkdir "$work/COPY"
  sync
  t2=$(now)
  cp -p "$work/C40/KFFONTS"/QV*.OLN "$work/COPY/"
  t3=$(now)
  best_copy=$(best "$t2" "$t3" "$best_copy")
  r=$((r + 1))
done
awk -v a="$best5" -v b="$best40" -v c="$best_copy" -v n="$rounds" 'BEGIN {
  printf "5 typefaces %.3f s (%.1f ms each), 40 typefaces %.3f s (%.1f ms each)\n", a, a * 200, b, b * 25
  printf "cp of the 40 outline files %.3f s, ratio %.2f (best of %d)\n", c, b / c, n
}'
