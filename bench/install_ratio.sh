#!/bin/sh
# Installing 40 typefaces (about 10 MB) from a one-diskette set with --keys, against one cp of the
# same files into an empty directory followed by one sync of every copied file (each is flushed to
# stable storage: the same durability as the installer's verified copies). Prints both times and their
# ratio (aim: within 1.5).
#
#   bench/install_ratio.sh [BUILD_DIR] [ROUNDS]     (default build/release, 3 rounds; best of each)
set -eu
build=${1:-build/release}
rounds=${2:-3}
kfinstal=$build/src/kfinstal
[ -x "$kfinstal" ] || { echo "no $kfinstal: build first" >&2; exit 2; }
script=$(dirname "$0")/../examples/KFINSTAL.SCR
work=$(mktemp -d "${TMPDIR:-/tmp}/kf-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One diskette: the catalogue, 40 descriptions and 40 outline fonts of 256 KB each.
disk=$work/DISK1
mkdir -p "$disk" "$work/C"
cp "$script" "$work/C/KFINSTAL.SCR"
{
  printf 'disk=1/ benchmark set\r\npkg=BENCH\r\n'
  i=1
  while [ $i -le 40 ]; do
    n=$((1000 + i))
    printf 'TDF%d=KF%d.TDF,1\r\nOLN%d=QV00%d.OLN,1\r\n' $i $n $i $n
    printf 'msface=Bench %02d\r\nfontform=Book\r\nimage=Test\r\nusage=Timing\r\ncompatible=None\r\n' $i \
      > "$disk/KF$n.TDF"
    head -c 262144 /dev/urandom > "$disk/QV00$n.OLN"
    i=$((i + 1))
  done
} > "$disk/tfp.cfg"

# Start screen, menu, drive A:, the proposed directory, mark all, install, then leave.
printf '<Enter><Enter><Enter><Enter><F5><Enter><Enter><Esc>Y' > "$work/keys"

now() { date +%s.%N; }
best_installer=
best_copy=
r=1
while [ $r -le "$rounds" ]; do
  rm -rf "$work/C/KFFONTS" "$work/COPY"
  sync
  t0=$(now)
  "$kfinstal" --drive "A:=$disk" --drive "C:=$work/C" --cwd 'C:\' --keys "$work/keys" > /dev/null || [ $? -eq 255 ]
  t1=$(now)
  [ "$(ls "$work/C/KFFONTS" | wc -l)" -eq 80 ] || { echo "the installer did not install 80 files" >&2; exit 1; }
  mkdir "$work/COPY"
  sync
  t2=$(now)
  cp -p "$disk"/KF*.TDF "$disk"/QV*.OLN "$work/COPY/"
  sync "$work/COPY"/*
  t3=$(now)
  best_installer=$(awk -v a="$t0" -v b="$t1" -v best="$best_installer" \
    'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }')
  best_copy=$(awk -v a="$t2" -v b="$t3" -v best="$best_copy" \
    'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }')
  r=$((r + 1))
done
awk -v i="$best_installer" -v c="$best_copy" -v n="$rounds" \
  'BEGIN { printf "installer %.3f s, cp + sync %.3f s, ratio %.2f (best of %d)\n", i, c, i / c, n }'
