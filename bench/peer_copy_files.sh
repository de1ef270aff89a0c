#!/usr/bin/env bash
# Whole-process comparison of copying trees, run by hand (never by CI):
#   qlrun on a project with one Copy File(s) action (recursive, forced, per-file log lines on),
#   cp -r on the same source, and Ant's <copy> task (a fileset of the tree) when ant is installed.
# Two trees: N small files (100 bytes, 100 per folder) and one file of SIZE_MB megabytes. Each
# side runs RUNS times into a fresh destination; the medians and the ratios are printed.
# Installs nothing: without ant its side is skipped with a note.
# Usage: bench/peer_copy_files.sh [N] [SIZE_MB] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-10000}
SIZE_MB=${2:-1024}
RUNS=${3:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
HAVE_ANT=1
command -v ant >/dev/null || { HAVE_ANT=0; echo "note: ant is not installed; its side is skipped"; }

mkdir -p "$WORK/machine" "$WORK/user"
printf '[KnownPackages]\npackages/filepack.so=File actions\n' >"$WORK/machine/Quillon8.ini"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user"

python3 - "$N" "$WORK" <<'PY'
import os, sys
n, work = int(sys.argv[1]), sys.argv[2]
for i in range(n):
    folder = os.path.join(work, "small", "d%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write(b"x" * 100)
with open(os.path.join(work, "copy.qlp8"), "w") as f:
    f.write("""project
begin
  name = "Copy bench"
  projectid = {2B0C6B7E-3F0E-4A52-9D61-7A1C2D3E4F50}
  target
  begin
    name = Default
    targetid = {2B0C6B7E-3F0E-4A52-9D61-7A1C2D3E4F51}
    rootaction
    begin
      action.files.copy
      begin
        filespec = "%SRC%/*.*"
        target = "%DST%"
        force = true
        recurse = true
        id = {2B0C6B7E-3F0E-4A52-9D61-7A1C2D3E4F52}
      end
    end
  end
end
""")
with open(os.path.join(work, "build.xml"), "w") as f:
    f.write("""<project name="copy" default="copy">
  <target name="copy"><copy todir="${dst}"><fileset dir="${src}"/></copy></target>
</project>
""")
PY
mkdir -p "$WORK/big"
head -c "$((SIZE_MB * 1024 * 1024))" /dev/urandom >"$WORK/big/big.bin"

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
measure() {  # tree side: prints the median of RUNS runs
  local tree=$1 side=$2 i
  for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/out"
    sync
    case $side in
      qlrun) seconds "$QLRUN" --no-log --quiet "$WORK/copy.qlp8" --var "SRC=$WORK/$tree" --var "DST=$WORK/out" ;;
      cp) seconds cp -r "$WORK/$tree" "$WORK/out" ;;
      ant) seconds ant -q -f "$WORK/build.xml" "-Dsrc=$WORK/$tree" "-Ddst=$WORK/out" ;;
    esac
  done | median
}

for tree in small big; do
  q=$(measure "$tree" qlrun)
  c=$(measure "$tree" cp)
  printf '%-6s qlrun %8.3fs   cp -r %8.3fs   qlrun/cp %5.2f' "$tree" "$q" "$c" "$(echo "$q / $c" | bc -l)"
  if [ "$HAVE_ANT" = 1 ]; then
    a=$(measure "$tree" ant)
    printf '   ant %8.3fs   ant/qlrun %5.2f' "$a" "$(echo "$a / $q" | bc -l)"
  fi
  echo
done
