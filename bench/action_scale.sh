#!/usr/bin/env bash
# Whether a build's cost per action stays the same as the project grows, run by hand (never by CI):
#   qlrun --quiet --no-log on projects of N Set Variable actions (the project of
#   bench/peer_set_variables.sh: V<n> = %V<n-1>%x, chains restarting every 64 steps), at two sizes.
# Per action = (run of N - run of one action) / N, for wall time, CPU time (user + system, all
# threads), system time and minor page faults; peak memory per action = (max RSS of the run of N -
# max RSS of the one-action run) / N. Medians of alternated runs. With BEFORE=<another qlrun> both
# binaries alternate run by run, so that a change of machine load falls on both alike.
# Usage: bench/action_scale.sh [SMALL] [LARGE] [RUNS]   (defaults 10000 100000 7)
#   QLRUN=path overrides build/bin/qlrun; CORES=a,b pins every run with taskset (default 4,5).
#   HEAPTRACK=1 adds one run of each binary under heaptrack at one action and at LARGE: the heap's
#   peak per action, without the allocator's headers and the pages around what is freed.
# Prerequisites: python3, taskset (heaptrack and heaptrack_print for HEAPTRACK=1).
set -euo pipefail

SMALL=${1:-10000}
LARGE=${2:-100000}
RUNS=${3:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
export PYTHONPATH="$ROOT/bench${PYTHONPATH:+:$PYTHONPATH}"

python3 - "$QLRUN" "${BEFORE:-}" "$SMALL" "$LARGE" "$RUNS" "$WORK" "${CORES:-4,5}" "${HEAPTRACK:-}" <<'PY'
import os, re, subprocess, sys

import abrun

qlrun, before, small, large, runs, work, cores, heaptrack = sys.argv[1:9]
small, large, runs = int(small), int(large), int(runs)

sizes = (1, small, large)
for n in sizes:
    abrun.write_set_variables_project(f"{work}/p{n}.qlp8", n, "Scale")

binaries = [("before", before), ("now", qlrun)] if before else [("now", qlrun)]
paths = dict(binaries)


def run(case):
    n, name = case
    binary = paths[name]
    return abrun.run(["taskset", "-c", cores, binary, "--quiet", "--no-log", f"{work}/p{n}.qlp8"],
                     what=f"{binary} on {n} actions")


results = abrun.alternate(runs, [(n, name) for n in sizes for name, _ in binaries], run)

fields = ("wall", "cpu", "system", "faults", "rss")
print(f"sizes {small} and {large}, runs: {runs}, alternated, pinned to cores {cores}; medians; "
      "per action = (run - one-action run) / N")
for name, _ in binaries:
    med = lambda n, k: abrun.median(results[(n, name)], fields[k])
    per = {}
    for n in (small, large):
        per[n] = [(med(n, k) - med(1, k)) / n for k in range(5)]
        wall, cpu, system, faults, rss = per[n]
        print(f"{name:7} N={n:7}: wall {wall * 1e6:6.2f} us  cpu {cpu * 1e6:6.2f} us  system {system * 1e6:6.2f} us"
              f"  faults {faults:6.3f}  peak memory {rss * 1024:6.0f} B  (per action; run of N:"
              f" {med(n, 0) * 1000:.0f} ms wall, {med(n, 4) / 1024:.0f} MiB max RSS)")
    ratio = lambda k: per[large][k] / per[small][k] if per[small][k] > 0 else float("nan")
    print(f"{name:7} per action at {large} / at {small}: wall {ratio(0):.2f}, cpu {ratio(1):.2f}, "
          f"peak memory {ratio(4):.2f}")

def heap_peak(binary, n):
    """The heap's peak in bytes of one run under heaptrack (heaptrack_print's units are powers of 1000)."""
    out = f"{work}/heap-{n}"
    subprocess.run(["taskset", "-c", cores, "heaptrack", "-o", out, binary, "--quiet", "--no-log", f"{work}/p{n}.qlp8"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    recorded = [f for f in os.listdir(work) if f.startswith(f"heap-{n}.")]
    text = subprocess.run(["heaptrack_print", "-f", f"{work}/{recorded[0]}"], capture_output=True, text=True).stdout
    for f in recorded:
        os.remove(f"{work}/{f}")
    value, unit = re.search(r"peak heap memory consumption: ([0-9.]+)([KMG]?)", text).groups()
    return float(value) * {"": 1, "K": 1e3, "M": 1e6, "G": 1e9}[unit]

if heaptrack:
    for name, binary in binaries:
        one, many = heap_peak(binary, 1), heap_peak(binary, large)
        print(f"{name:7} heap peak per action at {large}: {(many - one) / large:.0f} B (heaptrack)")
PY
