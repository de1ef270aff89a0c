#!/usr/bin/env bash
# Whole-process comparison of file digests, run by hand (never by CI):
#   qlrun on a project with one Calculate File MD5 action, against md5sum on the same file;
#   qlrun with one Calculate File CRC32 action, against a C loop over zlib's crc32 in 1 MiB reads
#   into a static buffer.
# Both of ours read the file in large blocks into a page-aligned buffer and feed nettle's MD5 or
# zlib's crc32; qlrun's own start (loading the core and its packages, the project) is in its figure.
# One file of SIZE_MB megabytes of random bytes, read once first so that every side finds it in
# the page cache. The two sides of each pair run alternately, RUNS times; the medians, throughputs
# and ratios are printed (ratio = our throughput / the peer's: 1.0 is parity, above is faster).
# CALLGRIND=1 adds one run of each side under valgrind's callgrind on a 64 MB file and prints the
# instructions per byte, with qlrun's start (a run on an empty file) taken out of its figure.
# Usage: bench/peer_file_hash.sh [SIZE_MB] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

SIZE_MB=${1:-1024}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
PROJECT=$ROOT/tests/e2e/projects/fileactions_hashdate.qlp8
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
mkdir -p "$WORK/machine" "$WORK/user"
printf '[KnownPackages]\npackages/filepack.so=File actions\n' >"$WORK/machine/Quillon8.ini"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user"

FILE=$WORK/data.bin
head -c $((SIZE_MB * 1048576)) /dev/urandom >"$FILE"
cat "$FILE" >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
timed() {  # seconds of one run of the command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# The peer CRC: a C loop over zlib's crc32 in 1 MiB reads, built here with the system compiler.
cat >"$WORK/crc.c" <<'C'
#include <stdio.h>
#include <zlib.h>
int main(int argc, char** argv) {
  static unsigned char buf[1 << 20];
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) crc = crc32_z(crc, buf, got);
  fclose(f);
  printf("%08lX\n", crc);
  return 0;
}
C
cc -O2 -o "$WORK/crc" "$WORK/crc.c" -lz
crc_loop() { "$WORK/crc" "$1"; }

# Alternated pairs: the load of a shared machine falls on both sides alike.
pairs() {  # ours-command... -- peer-command...; prints "ours-median peer-median"
  local ours=() peer=() o=() p=() seen=0
  for arg in "$@"; do
    if [ "$arg" = -- ]; then seen=1; elif [ $seen = 0 ]; then o+=("$arg"); else p+=("$arg"); fi
  done
  for _ in $(seq "$RUNS"); do
    ours+=("$(timed "${o[@]}")")
    peer+=("$(timed "${p[@]}")")
  done
  echo "$(printf '%s\n' "${ours[@]}" | median) $(printf '%s\n' "${peer[@]}" | median)"
}

read -r ours_md5 peer_md5 < <(pairs "$QLRUN" --no-log "$PROJECT" MD5 --var "F=$FILE" -- md5sum "$FILE")
read -r ours_crc peer_crc < <(pairs "$QLRUN" --no-log "$PROJECT" CRC --var "F=$FILE" -- crc_loop "$FILE")

report() {  # name ours peer
  printf '%-4s ours %7.3f s (%7.1f MB/s)   peer %7.3f s (%7.1f MB/s)   ratio %.2f\n' "$1" "$2" \
    "$(echo "$SIZE_MB / $2" | bc -l)" "$3" "$(echo "$SIZE_MB / $3" | bc -l)" "$(echo "$3 / $2" | bc -l)"
}
echo "file of $SIZE_MB MB, median of $RUNS alternated runs each"
report MD5 "$ours_md5" "$peer_md5"
report CRC "$ours_crc" "$peer_crc"

if [ "${CALLGRIND:-0}" = 1 ]; then
  command -v valgrind >/dev/null || { echo "CALLGRIND=1 needs valgrind (apt-get install valgrind)" >&2; exit 1; }
  SMALL=$WORK/small.bin EMPTY=$WORK/empty.bin
  head -c $((64 * 1048576)) "$FILE" >"$SMALL"
  : >"$EMPTY"
  instructions() {  # total instructions of one run of the command
    valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" "$@" >/dev/null 2>&1
    sed -n 's/^\(summary\|totals\): \([0-9]*\).*/\2/p' "$WORK/cg.out" | head -1
  }
  per_byte() { echo "scale=3; $1 / (64 * 1048576)" | bc -l; }
  for target in MD5 CRC; do
    start=$(instructions "$QLRUN" --no-log "$PROJECT" $target --var "F=$EMPTY")
    ours=$(instructions "$QLRUN" --no-log "$PROJECT" $target --var "F=$SMALL")
    if [ $target = MD5 ]; then peer=$(instructions md5sum "$SMALL"); else peer=$(instructions "$WORK/crc" "$SMALL"); fi
    printf '%-4s instructions per byte (callgrind, 64 MB): ours %s (plus %s million for the start of qlrun)   peer %s\n' $target \
      "$(per_byte $((ours - start)))" $((start / 1000000)) "$(per_byte "$peer")"
  done
fi
