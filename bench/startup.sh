#!/usr/bin/env bash
# Whole-process start-up and per-action cost, run by hand (never by CI). Each line is the median
# wall time of RUNS runs of one command, started from the same Python driver (its own fork/exec
# cost is in every figure, so /bin/true shows the floor):
#   /bin/true                 the process floor
#   java -version             the start-up any Java build tool pays before reading a build file
#   qlrun --version           core library loaded, arguments parsed, no core start-up
#   qlrun --no-log empty.qlp8 core start-up, packages, options, a target of one Set Variable, shut-down
#   qlrun empty.qlp8          the same, with the build recorded in the log archive beside the project
#   qlrun comments.qlp8       the same target with N comment actions before the Set Variable
# The cost per trivial action is (comments - empty) / N. qlrun runs with private machine, user and
# home folders, so no settings of the person running it are read.
# Usage: bench/startup.sh [N] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-10000}
RUNS=${2:-11}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }

python3 - "$QLRUN" "$N" "$RUNS" "$WORK" <<'PY'
import os, shutil, statistics, subprocess, sys, time, uuid

qlrun, n, runs, work = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

def project(path, actions):
    with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(f'project\nbegin\n  name = "Start-up"\n  projectid = {gid()}\n')
        f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
        for i in range(actions):
            f.write(f'      action.comment\n      begin\n        description = "Comment {i}"\n'
                    f"        id = {gid()}\n      end\n")
        # A target holding only comments has no first action to run: both projects end with one
        # Set Variable, so the difference is the comments alone.
        f.write(f'      action.variable.set\n      begin\n        id = {gid()}\n        newvalue = x\n'
                "        variablename = V\n      end\n")
        f.write("    end\n  end\n  variable\n  begin\n    name = V\n    variabletype = btString\n  end\nend\n")

empty, comments = f"{work}/empty.qlp8", f"{work}/comments.qlp8"
project(empty, 0)
project(comments, n)
env = dict(os.environ)
for var, sub in (("QL_MACHINE_DIR", "machine"), ("QL_USER_DIR", "user"), ("HOME", "home"),
                 ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state"), ("TMPDIR", "temp")):
    os.makedirs(f"{work}/{sub}", exist_ok=True)
    env[var] = f"{work}/{sub}"
env["NO_COLOR"] = "1"

def median_ms(cmd, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        rc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env).returncode
        times.append((time.perf_counter() - start) * 1000)
        if rc != 0:
            sys.exit(f"run failed ({rc}): {' '.join(cmd)}")
    return statistics.median(times)

rows = [("/bin/true", ["/bin/true"])]
if shutil.which("java"):
    rows.append(("java -version", ["java", "-version"]))
rows += [("qlrun --version", [qlrun, "--version"]),
         ("qlrun empty, no log", [qlrun, "--quiet", "--no-log", empty]),
         ("qlrun empty project", [qlrun, "--quiet", empty])]
print(f"runs: {runs} (medians of whole-process wall time)")
results = {}
for label, cmd in rows:
    results[label] = median_ms(cmd, runs)
    print(f"{label:<24} {results[label]:8.2f} ms")
if "java -version" not in results:
    print("java -version           (no java on PATH)")
with_actions = median_ms([qlrun, "--quiet", comments], max(3, runs // 2))
per_action_us = (with_actions - results["qlrun empty project"]) * 1000 / n
print(f"{'qlrun ' + str(n) + ' comments':<24} {with_actions:8.2f} ms  ({per_action_us:.2f} us per action)")
PY
