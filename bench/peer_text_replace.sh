#!/usr/bin/env bash
# Whole-process comparison of a regular-expression find and replace over a tree, run by hand
# (never by CI):
#   qlrun on a project that defines a file set of the tree's *.txt files and runs one Text Find /
#   Replace action over it (regular expression with a group, $1 substitution, written back to
#   each file), against sed -i -E with the same expression on the same files (one sed for all of
#   them, through find ... -exec sed {} +). Both write each file to a temporary file and rename it
#   over the old one; qlrun also syncs each file to disk before the rename and sed does not, so on
#   a busy disk qlrun's wall time includes that wait (compare user and system times as well).
# The tree: N files of SIZE_KB kilobytes, 100 per folder, lines of text with a match every few
# lines, so that every file is rewritten by both sides. Each side runs RUNS times on a fresh copy
# of the tree; the medians and the ratio are printed, and the two results are compared.
# Usage: bench/peer_text_replace.sh [N] [SIZE_KB] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-1000}
SIZE_KB=${2:-100}
RUNS=${3:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }

mkdir -p "$WORK/machine" "$WORK/user"
printf '[KnownPackages]\npackages/filepack.so=File actions\n' >"$WORK/machine/Quillon8.ini"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user"

python3 - "$N" "$SIZE_KB" "$WORK" <<'PY'
import os, sys
n, size, work = int(sys.argv[1]), int(sys.argv[2]) * 1024, sys.argv[3]
lines = []
i = 0
while sum(len(l) for l in lines) < size:
    lines.append("line %06d of some ordinary text, version %d here\n" % (i, i) if i % 4 == 0
                 else "line %06d of some ordinary text without the word\n" % i)
    i += 1
body = "".join(lines)[:size].encode()
for k in range(n):
    folder = os.path.join(work, "base", "d%03d" % (k // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % k), "wb") as f:
        f.write(body)
with open(os.path.join(work, "replace.qlp8"), "w") as f:
    f.write(r"""project
begin
  name = "Replace bench"
  projectid = {6C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E20}
  target
  begin
    name = Default
    targetid = {6C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E21}
    rootaction
    begin
      action.fileset.define
      begin
        filesetname = texts
        id = {6C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E22}
        fileset
        begin
          basedirectory = "%TREE%"
          fileset.patternlist
          begin
            name = PATTERNLIST
            fileset.pattern
            begin
              includedattributes = FilesOnly
              item = *.txt
              recurse = true
            end
          end
        end
      end
      action.text.findreplace
      begin
        filesetname = texts
        usefileset = true
        matchregexpr = true
        searchstring = "version ([0-9]\+)"
        replacementmode = trOriginalFile
        replacementtext = "release $1"
        substitute = true
        id = {6C1D0E2F-3A4B-4C5D-8E6F-7A8B9C0D1E23}
      end
    end
  end
end
""")
PY

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
sed_tree() { find "$1" -name '*.txt' -exec sed -i -E 's/version ([0-9]+)/release \1/g' {} +; }
measure() {  # side: prints the median of RUNS runs, each on a fresh copy
  local side=$1 i
  for ((i = 0; i < RUNS; i++)); do
    rm -rf "$WORK/tree"
    cp -r "$WORK/base" "$WORK/tree"
    sync
    case $side in
      qlrun) seconds "$QLRUN" --no-log --quiet "$WORK/replace.qlp8" --var "TREE=$WORK/tree" ;;
      sed) seconds sed_tree "$WORK/tree" ;;
    esac
  done | median
}

q=$(measure qlrun)
cp -r "$WORK/tree" "$WORK/by-qlrun"
s=$(measure sed)
diff -r -q "$WORK/by-qlrun" "$WORK/tree" >/dev/null || { echo "the two sides wrote different trees" >&2; exit 1; }
printf '%d files of %d KB: qlrun %8.3fs   sed -i -E %8.3fs   qlrun/sed %5.2f\n' "$N" "$SIZE_KB" "$q" "$s" \
  "$(echo "$q / $s" | bc -l)"
