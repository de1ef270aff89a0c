#!/usr/bin/env bash
# Whether loading and running a project costs the same per level of nesting at every depth, run
# by hand (never by CI): qlrun --no-log on a target of N action groups each inside the one before,
# with one Set Variable at the bottom, for a table of depths, under callgrind (instructions of the
# whole process, which the load of a shared machine cannot blur). Per level = (instructions at N -
# instructions at the smallest N) / (N - smallest N); the last column is that figure against the
# one between the two smallest depths: about 1 when the cost is linear in the depth, and growing
# with the depth where a part of the run costs its square.
# Usage: bench/run_depth.sh [DEPTH ...]   (default 100 250 500 990; the format takes 1,000 levels)
#   QLRUN=path overrides build/bin/qlrun.
# Prerequisites: python3, valgrind.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
[ $# -gt 0 ] || set -- 100 250 500 990

python3 - "$QLRUN" "$WORK" "$@" <<'PY'
import re, subprocess, sys

qlrun, work, depths = sys.argv[1], sys.argv[2], [int(d) for d in sys.argv[3:]]

def gid(n):
    return "{%08X-0000-4000-8000-%012X}" % (n, n)

def write(depth):
    # The project, its target and the root action are three of the format's levels.
    groups = depth - 3
    t = ['project', 'begin', 'name = "Depth"', 'projectid = ' + gid(1), 'target', 'begin', 'name = Default',
         'targetid = ' + gid(2), 'rootaction', 'begin']
    for g in range(groups):
        t += ['action.group', 'begin', 'description = "Level %d"' % g, 'id = ' + gid(10 + g)]
    t += ['action.variable.set', 'begin', 'id = ' + gid(5), 'newvalue = done', 'variablename = Out', 'end']
    t += ['end'] * groups
    t += ['end', 'end', 'variable', 'begin', 'name = Out', 'variabletype = btString', 'end', 'end']
    path = "%s/d%d.qlp8" % (work, depth)
    with open(path, "w") as f:
        f.write("\n".join(t) + "\n")
    return path

def instructions(path):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=%s/cg.out" % work, qlrun, "--no-log",
                          path], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("qlrun failed on %s:\n%s" % (path, out.stdout + out.stderr))
    return int(re.search(r"Collected : (\d+)", out.stderr).group(1))

counts = {d: instructions(write(d)) for d in depths}
first = depths[0]
base = None
print("%6s %14s %12s %8s" % ("depth", "instructions", "per level", "ratio"))
for d in depths:
    per = (counts[d] - counts[first]) / (d - first) if d != first else float("nan")
    if base is None and d != first:
        base = per
    print("%6d %14d %12.0f %8.2f" % (d, counts[d], per, per / base if base else float("nan")))
PY
