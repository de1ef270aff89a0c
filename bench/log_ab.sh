#!/usr/bin/env bash
# Two builds of qlrun side by side on the log's work, run by hand (never by CI): the project of
# bench/peer_set_variables.sh (N Set Variable actions), run without the log (--no-log) and with an
# archive in its steady state: 25 builds kept, aged by RUNS_TO_AGE runs of that same qlrun, and
# then written by every timed run in turn, as repeated builds of a project do: each run drops an
# old build's rows, at its end or (where the qlrun defers it) in the writer's idle moments, so
# that a deferred deletion is paid for in the runs that follow rather than left out.
# The two qlruns alternate run by run (A no log, B no log, A aged, B aged, ...), on the project and
# on a one-step project, so that a change of machine load falls on both alike; per step = (run -
# one-step run) / N. Medians of wall time, CPU time (user + system, all threads) and of voluntary
# and involuntary context switches are printed, and each qlrun's log / no-log ratio per step.
# FRESH=1 starts every run with the log from no archive at all instead (no build to drop: the same
# work run after run, for comparing what the writer does per row).
# CALLGRIND=1 adds one run of each with the aged archive under valgrind's callgrind: instructions
# per step of the whole process and of the log writer's thread.
# Usage: bench/log_ab.sh QLRUN_A QLRUN_B [N] [RUNS]   (pin it: taskset -c 2,3 bench/log_ab.sh ...)
set -euo pipefail

A=$1
B=$2
N=${3:-10000}
RUNS=${4:-7}
RUNS_TO_AGE=${RUNS_TO_AGE:-30}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"

python3 - "$A" "$B" "$N" "$RUNS" "$WORK" "$RUNS_TO_AGE" "${CALLGRIND:-0}" "${FRESH:-0}" <<'PY'
import os, sys

import abrun

qlruns = {"A": sys.argv[1], "B": sys.argv[2]}
n, runs, work, to_age = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
callgrind = sys.argv[7] == "1"
fresh = sys.argv[8] == "1"
if fresh:
    to_age = 0

# One folder per qlrun and project size, so that each archive is only ever written by its qlrun.
for who in qlruns:
    for name, count in (("peer", n), ("empty", 1)):
        os.makedirs(f"{work}/{who}-{name}")
        abrun.write_set_variables_project(f"{work}/{who}-{name}/p.qlp8", count, "Peer comparison")

def archive(folder):
    return f"{work}/{folder}/p.qll8"

def clear(folder):
    for suffix in ("", "-wal", "-shm"):
        try:
            os.remove(archive(folder) + suffix)
        except FileNotFoundError:
            pass

def ql(who, folder, log):
    return [qlruns[who], "--quiet"] + ([] if log else ["--no-log"]) + [f"{work}/{folder}/p.qlp8"]

for who in qlruns:
    for name in ("peer", "empty"):
        folder = f"{who}-{name}"
        clear(folder)
        for _ in range(to_age):
            abrun.run(ql(who, folder, True))

def aged(folder):
    if fresh:
        clear(folder)
    # else the archive goes on from the run before

cases = [(who, log) for log in (False, True) for who in qlruns]

def run(case):
    name, who, log = case
    folder = f"{who}-{name}"
    if log:
        aged(folder)
    return abrun.run(ql(who, folder, log))

results = abrun.alternate(runs, [(name, who, log) for name in ("empty", "peer") for who, log in cases], run)
fields = ("wall", "cpu", "voluntary", "involuntary")

def med(who, log, name, k):
    value = abrun.median(results[(name, who, log)], fields[k])
    return value * 1000 if k < 2 else value

state = "fresh archive" if fresh else f"archive aged by {to_age} runs and kept"
print(f"steps: {n}, runs: {runs}, alternated; medians; {state}; A = {qlruns['A']}, B = {qlruns['B']}")
print(f"{'':22} {'wall ms':>8} {'us/step':>8} {'cpu ms':>8} {'us/step':>8} {'vol.sw':>7} {'invol.sw':>8}")
per = {}
for who, log in cases:
    label = f"{who} " + (("fresh archive" if fresh else "archive of 25") if log else "--no-log")
    row = [f"{label:22}"]
    for k in (0, 1):
        full, empty = med(who, log, "peer", k), med(who, log, "empty", k)
        per[(who, log, k)] = (full - empty) * 1000 / n
        row.append(f"{full:8.0f} {per[(who, log, k)]:8.2f}")
    row.append(f"{med(who, log, 'peer', 2):7.0f} {med(who, log, 'peer', 3):8.0f}")
    print(" ".join(row))
for who in qlruns:
    print(f"{who}: per step, with the log / --no-log: {per[(who, True, 0)] / per[(who, False, 0)]:.2f} wall, "
          f"{per[(who, True, 1)] / per[(who, False, 1)]:.2f} cpu")
print(f"B / A with the log, per step: {per[('B', True, 0)] / per[('A', True, 0)]:.2f} wall, "
      f"{per[('B', True, 1)] / per[('A', True, 1)]:.2f} cpu")

if callgrind:
    def instructions(cmd):
        files = abrun.callgrind(cmd, f"{work}/cg.out", separate_threads=True)
        total = sum(count for count, _ in files)
        writer = sum(count for count, text in files if "TQLLogReceiver::DispatchBatch" in text)
        return total, writer
    print("instructions per step (callgrind, one run each with the log; (run - one-step run) / N): all, log writer")
    for who in qlruns:
        counts = []
        for name in ("peer", "empty"):
            aged(f"{who}-{name}")
            counts.append(instructions(ql(who, f"{who}-{name}", True)))
        print(f"  {who}: {(counts[0][0] - counts[1][0]) / n:9.0f} {(counts[0][1] - counts[1][1]) / n:9.0f}")
PY
