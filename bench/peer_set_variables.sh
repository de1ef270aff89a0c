#!/usr/bin/env bash
# Whole-process comparison with a peer build tool, run by hand (never by CI):
#   qlrun on a project of N Set Variable actions, each V<n> = %V<n-1>%x,
#   Apache Ant on a build file of N <property> tasks, each V<n> = ${V<n-1>}x.
# Both chains restart every 64 steps (V<n> = x), so no value grows past 64 characters and
# both sides do the same amount of string work. Each side runs RUNS times; the medians and the
# ratio per action are printed. Ant is installed with apt-get when it is missing.
# Usage: bench/peer_set_variables.sh [N] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-10000}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
if ! command -v ant >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update && $sudo apt-get install -y ant
fi

# Both files are written by one small generator: thousands of forks from a shell loop would
# take longer than the runs measured.
python3 - "$N" "$WORK" <<'PY'
import sys, uuid
n, work = int(sys.argv[1]), sys.argv[2]

def value(i, open_, close):
    return "x" if i % 64 == 1 else f"{open_}V{i - 1}{close}x"

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

with open(f"{work}/peer.qlp8", "w", encoding="utf-8-sig", newline="\n") as f:
    f.write(f'project\nbegin\n  name = "Peer comparison"\n  projectid = {gid()}\n')
    f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
    for i in range(1, n + 1):
        f.write(f'      action.variable.set\n      begin\n        id = {gid()}\n'
                f'        newvalue = "{value(i, "%", "%")}"\n        variablename = V{i}\n      end\n')
    f.write("    end\n  end\n")
    for i in range(n + 1):
        f.write(f"  variable\n  begin\n    name = V{i}\n    variabletype = btString\n  end\n")
    f.write("end\n")

with open(f"{work}/build.xml", "w", encoding="utf-8") as f:
    f.write('<project name="peer" default="all">\n  <property name="V0" value=""/>\n  <target name="all">\n')
    for i in range(1, n + 1):
        f.write(f'    <property name="V{i}" value="{value(i, "${", "}")}"/>\n')
    f.write("  </target>\n</project>\n")
PY

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
time_runs() {  # prints the wall time of each run in ms
  for ((r = 0; r < RUNS; r++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "run failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
  done
}

QL_MS=$(time_runs "$QLRUN" --quiet "$WORK/peer.qlp8" | median)
ANT_MS=$(time_runs ant -q -f "$WORK/build.xml" | median)
echo "actions: $N, runs: $RUNS (medians of whole-process wall time)"
echo "qlrun: ${QL_MS} ms ($(awk -v t="$QL_MS" -v n="$N" 'BEGIN {printf "%.1f", t * 1000 / n}') us per action)"
echo "ant:   ${ANT_MS} ms ($(awk -v t="$ANT_MS" -v n="$N" 'BEGIN {printf "%.1f", t * 1000 / n}') us per action)"
echo "ratio (ant / qlrun): $(awk -v a="$ANT_MS" -v q="$QL_MS" 'BEGIN {printf "%.2f", a / q}')"
