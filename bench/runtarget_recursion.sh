#!/usr/bin/env bash
# Whole-process cost of a Run Target call chain, run by hand (never by CI). Each line is the
# median wall time of RUNS runs of qlrun, started from the same Python driver:
#   one call       a target whose Run Target calls a second target of one Set Variable
#   recursion      a target whose Run Target calls the target itself: the calls go down to the
#                  call-stack limit (about 100 levels), the deepest run fails, and every level
#                  fails back to the first one
# The cost per call level is (recursion - one call) / levels; the levels are counted from the
# "Target started" lines. A shell function that calls itself as deep stands beside it as the
# floor of a call chain of that depth in a process already running. qlrun runs with private
# machine, user and home folders, so no settings of the person running it are read.
# Usage: bench/runtarget_recursion.sh [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

RUNS=${1:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }

python3 - "$QLRUN" "$RUNS" "$WORK" <<'PY'
import os, statistics, subprocess, sys, time

qlrun, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
MAIN = "{A59CD22D-4CE9-4C97-BFDE-55B094A22301}"
OTHER = "{686D8510-7B1F-4DDC-AEF2-CF0EC91CB238}"

def project(path, called):
    with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write('project\nbegin\n  name = "Calls"\n  projectid = {24032B4F-69AA-4A17-8950-23BC3A456BB1}\n')
        f.write(f"  target\n  begin\n    name = Default\n    targetid = {MAIN}\n    rootaction\n    begin\n")
        f.write(f'      action.target.execute\n      begin\n        actionlistid = {called}\n'
                '        description = "Call"\n        id = {5B8D2C4A-F0A2-4403-889F-1D67E003EBA3}\n'
                "      end\n    end\n  end\n")
        f.write(f"  target\n  begin\n    name = Other\n    targetid = {OTHER}\n    rootaction\n    begin\n"
                '      action.variable.set\n      begin\n        description = "Set"\n'
                "        id = {10E4770B-E71B-4079-A764-38AB463C3863}\n        newvalue = done\n"
                "        variablename = Out\n      end\n    end\n  end\n")
        f.write("  variable\n  begin\n    name = Out\n    variabletype = btString\n  end\nend\n")

env = dict(os.environ)
for name in ("machine", "user", "home"):
    os.makedirs(os.path.join(work, name), exist_ok=True)
env.update(QL_MACHINE_DIR=os.path.join(work, "machine"), QL_USER_DIR=os.path.join(work, "user"),
           HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "home", ".config"))

one = os.path.join(work, "one.qlp8")
rec = os.path.join(work, "recursion.qlp8")
project(one, OTHER)
project(rec, MAIN)

def median(argv, expect):
    times, out = [], ""
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(argv, env=env, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        out = done.stdout
        if done.returncode != expect:
            sys.exit(f"{' '.join(argv)} returned {done.returncode}, not {expect}:\n{done.stdout}{done.stderr}")
    return statistics.median(times), out

t_one, _ = median([qlrun, "--no-log", one], 0)
t_rec, out = median([qlrun, "--no-log", rec], 1)
if "Error: Call stack limit has been reached!" not in out:
    sys.exit("the recursion did not reach the call-stack limit:\n" + out)
levels = sum(1 for line in out.splitlines() if "Target started : " in line) - 1
t_sh, _ = median(["bash", "-c", f"f() {{ [ $1 -gt 0 ] && f $(($1 - 1)); return 1; }}; f {levels}"], 1)

print(f"one call     {t_one * 1000:9.1f} ms")
print(f"recursion    {t_rec * 1000:9.1f} ms   ({levels} levels)")
print(f"per level    {(t_rec - t_one) / levels * 1000:9.3f} ms")
print(f"bash floor   {t_sh * 1000:9.1f} ms   (a shell function {levels} levels deep, failing back)")
PY
