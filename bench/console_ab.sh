#!/usr/bin/env bash
# Whole-process A/B of two qlrun builds on the console's work, run by hand (never by CI):
#   both run a project of N Set Variable actions (V<n> = %V<n-1>%x, the chain restarting every 64
#   steps, as bench/peer_set_variables.sh writes it) without the log archive (--no-log), with the
#   console at its normal verbosity writing every line ("Running", "Done", ...) to a file.
# The two alternate run by run (A B A B ...), so that a change of machine load falls on both alike;
# medians of wall time and of CPU time (user + system, all threads) are printed. CALLGRIND=1 adds
# one run of each under valgrind's callgrind and prints its instructions per action.
# Usage: bench/console_ab.sh QLRUN_A QLRUN_B [N] [RUNS]   (pin it: taskset -c 6,7 bench/console_ab.sh ...)
set -euo pipefail

A=$1
B=$2
N=${3:-10000}
RUNS=${4:-11}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"

python3 - "$A" "$B" "$N" "$RUNS" "$WORK" "${CALLGRIND:-0}" <<'PY'
import sys

import abrun

a, b, n, runs, work, callgrind = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6] == "1"

project = f"{work}/p.qlp8"
abrun.write_set_variables_project(project, n, "Console A/B")

def run(qlrun):
    with open(f"{work}/out.txt", "w") as out:
        return abrun.run([qlrun, "--no-log", project], stdout=out)

times = abrun.alternate(runs, [a, b], run)
for name, qlrun in (("A", a), ("B", b)):
    wall = abrun.median(times[qlrun], "wall")
    cpu = abrun.median(times[qlrun], "cpu")
    print(f"{name} {qlrun}: wall {wall * 1000:.0f} ms, cpu {cpu * 1000:.0f} ms (medians of {runs}), "
          f"{wall / n * 1e6:.1f} us wall per action")
if callgrind:
    for name, qlrun in (("A", a), ("B", b)):
        with open(f"{work}/out.txt", "w") as out:
            files = abrun.callgrind([qlrun, "--no-log", project], f"{work}/cg.{name}", stdout=out)
        total = sum(count for count, _ in files)
        print(f"{name}: {total / 1e6:.1f} million instructions, {total / n:.0f} per action")
PY
