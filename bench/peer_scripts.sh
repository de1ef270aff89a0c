#!/usr/bin/env bash
# Whole-process figures of JavaScript in builds, run by hand (never by CI):
#   1. qlrun on N Set Variable actions that each carry the JavaScript condition `1 == 1`, against
#      the same project without conditions: the difference per action is what a condition costs
#      (an engine from the pool, a fresh scope on the thread's global, the evaluation, the release,
#      and the four messages a condition posts).
#   2. qlrun on one action whose BeforeAction script does 10M additions and builds a 100k-piece
#      string, against the same JavaScript run by node (when it is installed, or installable with
#      apt-get by root), else the same work in python3.
# Each side runs RUNS times; the medians and the ratios are printed.
# Usage: bench/peer_scripts.sh [N] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-10000}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
mkdir -p "$WORK/machine" "$WORK/user"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user"

if ! command -v node >/dev/null && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs >/dev/null 2>&1 || true
fi

COMPUTE='var sum = 0; for (var i = 0; i < 10000000; ++i) sum += i;
var parts = ""; for (var k = 0; k < 100000; ++k) parts += "x" + k;'

python3 - "$N" "$WORK" "$COMPUTE" <<'PY'
import sys, textwrap
n, work, compute = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def action(i, condition):
    text = ('      action.variable.set\n      begin\n        description = "A%d"\n'
            '        id = {00000000-0000-4000-8000-%012d}\n        newvalue = %d\n        variablename = V\n' % (i, i, i))
    if condition:
        text += ('        action.script\n        begin\n          name = Condition\n          script >\n'
                 '          beginscript\n            1 == 1\n          endscript\n          scriptlanguage = JavaScript\n        end\n')
    return text + '      end\n'
def project(body, name):
    return ('project\nbegin\n  name = %s\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n%s'
            '    end\n  end\n  variable\n  begin\n    name = V\n    variabletype = btString\n  end\nend\n' % (name, body))
for cond in (False, True):
    with open("%s/%s.qlp8" % (work, "cond" if cond else "plain"), "w") as f:
        f.write(project("".join(action(i, cond) for i in range(n)), "Bench"))
script = ('      action.variable.set\n      begin\n        description = "Compute"\n        id = {00000000-0000-4000-8000-000000000001}\n'
          '        newvalue = done\n        variablename = V\n        action.script\n        begin\n          name = BeforeAction\n'
          '          script >\n          beginscript\n' + textwrap.indent(compute, " " * 12) + '\n          endscript\n'
          '          scriptlanguage = JavaScript\n        end\n      end\n')
with open(work + "/compute.qlp8", "w") as f:
    f.write(project(script, "Compute"))
with open(work + "/compute.js", "w") as f:
    f.write(compute + "\n")
with open(work + "/compute.py", "w") as f:
    f.write("s = 0\nfor i in range(10000000):\n    s += i\nparts = ''\nfor k in range(100000):\n    parts += 'x' + str(k)\n")
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() {  # seconds of one run of the command
  local start end
  start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
measure() { for _ in $(seq "$RUNS"); do time_of "$@"; done | median; }

plain=$(measure "$QLRUN" --no-log --quiet "$WORK/plain.qlp8")
cond=$(measure "$QLRUN" --no-log --quiet "$WORK/cond.qlp8")
echo "conditions: $N actions, median plain ${plain}s, with a JavaScript condition ${cond}s"
echo "  extra per action: $(echo "($cond - $plain) * 1000000 / $N" | bc -l | xargs printf '%.1f') us"

ql=$(measure "$QLRUN" --no-log --quiet "$WORK/compute.qlp8")
if command -v node >/dev/null; then
  peer=$(measure node "$WORK/compute.js"); name=node
else
  peer=$(measure python3 "$WORK/compute.py"); name=python3
fi
echo "compute: qlrun (JavaScript, Baseline interpreter, no JIT compiler) ${ql}s, $name ${peer}s, ratio $(echo "$ql / $peer" | bc -l | xargs printf '%.2f')"
