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

python3 - "$A" "$B" "$N" "$RUNS" "$WORK" "${CALLGRIND:-0}" <<'PY'
import os, re, resource, statistics, subprocess, sys, time, uuid

a, b, n, runs, work, callgrind = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6] == "1"

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

project = f"{work}/p.qlp8"
with open(project, "w", encoding="utf-8-sig", newline="\n") as f:
    f.write(f'project\nbegin\n  name = "Console A/B"\n  projectid = {gid()}\n')
    f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
    for i in range(1, n + 1):
        value = "x" if i % 64 == 1 else f"%V{i - 1}%x"
        f.write(f'      action.variable.set\n      begin\n        id = {gid()}\n'
                f'        newvalue = "{value}"\n        variablename = V{i}\n      end\n')
    f.write("    end\n  end\n")
    for i in range(n + 1):
        f.write(f"  variable\n  begin\n    name = V{i}\n    variabletype = btString\n  end\n")
    f.write("end\n")

def run(qlrun, prefix=()):
    with open(f"{work}/out.txt", "w") as out:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run([*prefix, qlrun, "--no-log", project], stdout=out, stderr=subprocess.DEVNULL, check=True)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu

times = {a: [], b: []}
for _ in range(runs):
    for qlrun in (a, b):
        times[qlrun].append(run(qlrun))
for name, qlrun in (("A", a), ("B", b)):
    wall = statistics.median(t[0] for t in times[qlrun])
    cpu = statistics.median(t[1] for t in times[qlrun])
    print(f"{name} {qlrun}: wall {wall * 1000:.0f} ms, cpu {cpu * 1000:.0f} ms (medians of {runs}), "
          f"{wall / n * 1e6:.1f} us wall per action")
if callgrind:
    for name, qlrun in (("A", a), ("B", b)):
        out = f"{work}/cg.{name}"
        run(qlrun, ("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}.%p"))
        total = 0
        for file in os.listdir(work):
            if file.startswith(f"cg.{name}."):
                with open(f"{work}/{file}") as f:
                    for line in f:
                        m = re.match(r"summary: (\d+)", line) or re.match(r"totals: (\d+)", line)
                        if m:
                            total += int(m.group(1))
                            break
        print(f"{name}: {total / 1e6:.1f} million instructions, {total / n:.0f} per action")
PY
