#!/usr/bin/env bash
# Whole-process comparison with a peer build tool, run by hand (never by CI):
#   qlrun on a project of N Set Variable actions, each V<n> = %V<n-1>%x,
#   Apache Ant on a build file of N <property> tasks, each V<n> = ${V<n-1>}x.
# Both chains restart every 64 steps (V<n> = x), so no value grows past 64 characters and
# both sides do the same amount of string work. Each side runs RUNS times; the medians and the
# ratio per action are printed. Ant is installed with apt-get when it is missing.
# Per action, each tool's start-up is taken off: its time on a file of one such step.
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

with open(f"{work}/empty.qlp8", "w", encoding="utf-8-sig", newline="\n") as f:
    f.write(f'project\nbegin\n  name = "Empty"\n  projectid = {gid()}\n  target\n  begin\n    name = Default\n'
            f'    targetid = {gid()}\n    rootaction\n    begin\n      action.variable.set\n      begin\n'
            f'        id = {gid()}\n        newvalue = x\n        variablename = V0\n      end\n    end\n  end\n'
            '  variable\n  begin\n    name = V0\n    variabletype = btString\n  end\nend\n')

with open(f"{work}/empty.xml", "w", encoding="utf-8") as f:
    f.write('<project name="peer" default="all">\n  <property name="V0" value=""/>\n  <target name="all">\n'
            '    <property name="V1" value="x"/>\n  </target>\n</project>\n')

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
per_action() { awk -v t="$1" -v e="$2" -v n="$N" 'BEGIN {printf "%.1f", (t - e) * 1000 / n}'; }

# qlrun reads no settings of the person running it; by default it records every build in a log
# archive beside the project (the peer keeps no such record), so it is timed with and without.
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
QL_EMPTY=$(time_runs "$QLRUN" --quiet --no-log "$WORK/empty.qlp8" | median)
QL_NOLOG=$(time_runs "$QLRUN" --quiet --no-log "$WORK/peer.qlp8" | median)
QL_LOG=$(time_runs "$QLRUN" --quiet "$WORK/peer.qlp8" | median)
ANT_EMPTY=$(time_runs ant -q -f "$WORK/empty.xml" | median)
ANT_MS=$(time_runs ant -q -f "$WORK/build.xml" | median)
echo "actions: $N, runs: $RUNS (medians of whole-process wall time; per action = (run - empty run) / N)"
printf "%-28s %7s ms  empty %5s ms  %7s us per action\n" "qlrun --no-log" "$QL_NOLOG" "$QL_EMPTY" "$(per_action "$QL_NOLOG" "$QL_EMPTY")"
printf "%-28s %7s ms  empty %5s ms  %7s us per action\n" "qlrun (log archive)" "$QL_LOG" "$QL_EMPTY" "$(per_action "$QL_LOG" "$QL_EMPTY")"
printf "%-28s %7s ms  empty %5s ms  %7s us per action\n" "ant -q" "$ANT_MS" "$ANT_EMPTY" "$(per_action "$ANT_MS" "$ANT_EMPTY")"
ratio() { awk -v a="$1" -v q="$2" 'BEGIN {printf "%.2f", a / q}'; }
echo "whole process, ant / qlrun: $(ratio "$ANT_MS" "$QL_NOLOG") (no log), $(ratio "$ANT_MS" "$QL_LOG") (log archive)"
echo "per action, ant / qlrun:    $(ratio "$(per_action "$ANT_MS" "$ANT_EMPTY")" "$(per_action "$QL_NOLOG" "$QL_EMPTY")") (no log), $(ratio "$(per_action "$ANT_MS" "$ANT_EMPTY")" "$(per_action "$QL_LOG" "$QL_EMPTY")") (log archive)"
