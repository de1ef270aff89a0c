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

uuid() { cat /proc/sys/kernel/random/uuid | tr a-z A-Z; }

value_of() {  # the text the n-th step sets, with the reference syntax given as $1 and $2
  if (( $3 % 64 == 1 )); then echo "x"; else echo "$1V$(( $3 - 1 ))$2x"; fi
}

# The project: one target of N Set Variable actions, the variables declared in the project.
{
  printf '\xef\xbb\xbfproject\nbegin\n  name = "Peer comparison"\n  projectid = {%s}\n' "$(uuid)"
  printf '  target\n  begin\n    name = Default\n    targetid = {%s}\n    rootaction\n    begin\n' "$(uuid)"
  for ((n = 1; n <= N; n++)); do
    printf '      action.variable.set\n      begin\n        id = {%s}\n        newvalue = "%s"\n        variablename = V%d\n      end\n' \
      "$(uuid)" "$(value_of % % $n)" "$n"
  done
  printf '    end\n  end\n'
  for ((n = 0; n <= N; n++)); do
    printf '  variable\n  begin\n    name = V%d\n    variabletype = btString\n  end\n' "$n"
  done
  printf 'end\n'
} > "$WORK/peer.qlp8"

# The build file: one target of N property tasks.
{
  printf '<project name="peer" default="all">\n  <property name="V0" value=""/>\n  <target name="all">\n'
  for ((n = 1; n <= N; n++)); do
    printf '    <property name="V%d" value="%s"/>\n' "$n" "$(value_of '${' '}' $n)"
  done
  printf '  </target>\n</project>\n'
} > "$WORK/build.xml"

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
