#!/usr/bin/env bash
# Whole-process comparison of copying trees, run by hand (never by CI):
#   qlrun on a project with one Copy File(s) action (recursive, forced, per-file log lines on),
#   cp -r --preserve=timestamps on the same source (the copy keeps the times too), the same qlrun
#   with QL_PLAIN_COPY=1 (the plain way of the copy, to weigh its fast path), and Ant's <copy>
#   task (a fileset of the tree) when ant is installed.
# Two trees: N small files (100 bytes, 100 per folder) and one file of SIZE_MB megabytes. The sides
# run in turn, round by round, RUNS rounds, each into a fresh destination; printed are the medians
# and the medians of each round's ratios to cp. QLRUN_BEFORE=path adds a second qlrun (a build
# before) to the rounds. Run it pinned: taskset -c 2,3 bench/peer_copy_files.sh 10000 64 21.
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

seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  timeout 600 "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
side() {  # tree side: one run into a fresh destination
  local tree=$1 side=$2
  rm -rf "$WORK/out"
  sync
  case $side in
    qlrun) seconds "$QLRUN" --no-log --quiet "$WORK/copy.qlp8" --var "SRC=$WORK/$tree" --var "DST=$WORK/out" ;;
    plain) QL_PLAIN_COPY=1 seconds "$QLRUN" --no-log --quiet "$WORK/copy.qlp8" --var "SRC=$WORK/$tree" --var "DST=$WORK/out" ;;
    before) seconds "$QLRUN_BEFORE" --no-log --quiet "$WORK/copy.qlp8" --var "SRC=$WORK/$tree" --var "DST=$WORK/out" ;;
    cp) seconds cp -r --preserve=timestamps "$WORK/$tree" "$WORK/out" ;;
    ant) seconds ant -q -f "$WORK/build.xml" "-Dsrc=$WORK/$tree" "-Ddst=$WORK/out" ;;
  esac
}
SIDES="cp qlrun plain"
[ -n "${QLRUN_BEFORE:-}" ] && SIDES="$SIDES before"
[ "$HAVE_ANT" = 1 ] && SIDES="$SIDES ant"

for tree in small big; do
  for ((i = 0; i < RUNS; i++)); do
    line=""
    for s in $SIDES; do line="$line $(side "$tree" "$s")"; done
    echo "$line"
  done | python3 -c '
import statistics, sys
tree, sides = sys.argv[1], sys.argv[2].split()
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
out = [tree]
for k, name in enumerate(sides):
    median = statistics.median(r[k] for r in rows)
    ratio = "" if name == "cp" else "  (/cp %.3f)" % statistics.median(r[k] / r[0] for r in rows)
    out.append("%s %.3fs%s" % (name, median, ratio))
print("   ".join(out))
' "$tree" "$SIDES"
done
