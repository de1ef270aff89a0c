#!/usr/bin/env bash
# Whole-process cost of an event script, run by hand (never by CI):
#   qlrun --quiet --no-log on N Set Variable actions that each carry a one-line BeforeAction
#   script (and, with AFTER=1, a one-line AfterAction script too) in LANGUAGE, against the same
#   project without scripts. The difference per action is what the scripts cost: an engine from
#   the pool, the run, the release, and whatever the runner waits for around it.
# Runs alternate between the two projects; medians are printed.
# Usage: bench/script_events.sh [N] [RUNS]   (LANGUAGE=VBScript|JavaScript|Python, AFTER=1;
#        QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-1000}
RUNS=${2:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"

python3 - "$QLRUN" "$N" "$RUNS" "$WORK" "${LANGUAGE:-VBScript}" "${AFTER:-0}" <<'PY'
import statistics, subprocess, sys, time, uuid

qlrun, n, runs, work, language, after = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6] == "1"
line = {"VBScript": "x = 1", "JavaScript": "var x = 1;", "Python": "x = 1"}[language]

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

def script(name):
    return (f"        action.script\n        begin\n          name = {name}\n          script >\n"
            f"          beginscript\n            {line}\n          endscript\n"
            f"          scriptlanguage = {language}\n        end\n")

def write(path, scripts):
    with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(f'project\nbegin\n  name = "Scripts"\n  projectid = {gid()}\n')
        f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
        for i in range(n):
            f.write(f"      action.variable.set\n      begin\n        id = {gid()}\n        newvalue = x\n"
                    f"        variablename = V\n")
            if scripts:
                f.write(script("BeforeAction"))
                if after:
                    f.write(script("AfterAction"))
            f.write("      end\n")
        f.write("    end\n  end\n  variable\n  begin\n    name = V\n    variabletype = btString\n  end\nend\n")

write(f"{work}/with.qlp8", True)
write(f"{work}/without.qlp8", False)

def run(path):
    start = time.perf_counter()
    done = subprocess.run([qlrun, "--quiet", "--no-log", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"qlrun failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return time.perf_counter() - start

w, wo = [], []
for _ in range(runs):
    w.append(run(f"{work}/with.qlp8"))
    wo.append(run(f"{work}/without.qlp8"))
mw, mwo = statistics.median(w), statistics.median(wo)
print(f"{n} actions, {language} BeforeAction{' and AfterAction' if after else ''}: with {mw * 1000:.0f} ms, "
      f"without {mwo * 1000:.0f} ms, scripts {(mw - mwo) * 1e6 / n:.1f} us per action")
PY
