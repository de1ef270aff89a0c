#!/usr/bin/env bash
# Whole-process figures of Python in builds, run by hand (never by CI):
#   1. qlrun on N Set Variable actions whose BeforeAction script is one line, in Python
#      (`Marker = 1`, on the embedded interpreter: a new engine, a fresh module namespace, a worker
#      hand-off per script) and in JavaScript (`var marker = 1;`, SpiderMonkey from the engine pool),
#      against the same project without scripts: the difference per action is what a script costs.
#   2. how long after Ctrl-C a script stuck in `while True: pass` reports its interruption (the time
#      from the SIGINT to the line "Script execution interrupted." on qlrun's output).
# Each side runs RUNS times; the medians are printed.
# Usage: bench/peer_python_scripts.sh [N] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-1000}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
mkdir -p "$WORK/machine" "$WORK/user"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user"

python3 - "$N" "$WORK" <<'PY'
import sys
n, work = int(sys.argv[1]), sys.argv[2]
def action(i, language, line):
    text = ('      action.variable.set\n      begin\n        description = "A%d"\n'
            '        id = {00000000-0000-4000-8000-%012d}\n        newvalue = %d\n        variablename = V\n' % (i, i, i))
    if language:
        text += ('        action.script\n        begin\n          name = BeforeAction\n          script >\n'
                 '          beginscript\n            %s\n          endscript\n          scriptlanguage = %s\n'
                 '        end\n' % (line, language))
    return text + '      end\n'
def project(body):
    return ('project\nbegin\n  name = Bench\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n%s'
            '    end\n  end\n  variable\n  begin\n    name = V\n    variabletype = btString\n  end\nend\n' % body)
for name, language, line in (("plain", None, None), ("python", "Python", "Marker = 1"),
                             ("javascript", "JavaScript", "var marker = 1;")):
    with open("%s/%s.qlp8" % (work, name), "w") as f:
        f.write(project("".join(action(i, language, line) for i in range(n))))
for name, language, line in (("loop_python", "Python", 'print("looping")\n            while True:\n                pass'),
                             ("loop_javascript", "JavaScript", 'WScript.SendLogMessage("looping");\n            while (true) {}')):
    with open("%s/%s.qlp8" % (work, name), "w") as f:
        f.write(project(action(0, language, line)))
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() {
  local start end
  start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
measure() { for _ in $(seq "$RUNS"); do time_of "$@"; done | median; }
per_action() { echo "($1 - $2) * 1000000 / $N" | bc -l | xargs printf '%.1f'; }

plain=$(measure "$QLRUN" --no-log --quiet "$WORK/plain.qlp8")
python=$(measure "$QLRUN" --no-log --quiet "$WORK/python.qlp8")
javascript=$(measure "$QLRUN" --no-log --quiet "$WORK/javascript.qlp8")
echo "$N actions: median plain ${plain}s, with a Python script ${python}s, with a JavaScript script ${javascript}s"
echo "  per script: Python $(per_action "$python" "$plain") us, JavaScript $(per_action "$javascript" "$plain") us,"
echo "  Python over JavaScript $(per_action "$python" "$javascript") us"

python3 - "$QLRUN" "$WORK" "$RUNS" <<'PY'
import signal, statistics, subprocess, sys, time
qlrun, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
for language in ("python", "javascript"):
  path = "%s/loop_%s.qlp8" % (work, language)
  delays = []
  for _ in range(runs):
    proc = subprocess.Popen([qlrun, "--no-log", path], stdout=subprocess.PIPE, text=True)
    sent = None
    for line in proc.stdout:
        if sent is None and "looping" in line:
            time.sleep(0.2)
            sent = time.monotonic()
            proc.send_signal(signal.SIGINT)
        elif sent is not None and "Script execution interrupted." in line:
            delays.append((time.monotonic() - sent) * 1000)
            break
    proc.wait(30)
  print("%s: Ctrl-C to \"Script execution interrupted.\": median %.1f ms of %d runs (max %.1f ms)"
        % (language, statistics.median(delays), len(delays), max(delays)))
PY
