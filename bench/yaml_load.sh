#!/usr/bin/env bash
# Whole-process YAML load, run by hand (never by CI): build/bin/yaml_load reads a file of
# SIZE_MB megabytes (records of scalars, a flow list, a quoted text and a nested mapping, the data
# of bench/yaml_parse_bench.cpp) into its tree and frees it. LIBS names folders that each hold
# another build of libqlcore.so (the form of the library to compare, e.g. with a fast path taken
# out); the runs of each, the build's own first, alternate, and the median wall and CPU time of
# each are printed. CALLGRIND=1 adds the instructions of one run of each; RESERVE_HEAP=1 has the
# program set the C heap up as qlrun does first.
# Usage: bench/yaml_load.sh [SIZE_MB...]   (default 2 50; RUNS=9; LIBS="dir1 dir2"; CORES=2,3)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=${PROGRAM:-$ROOT/build/bin/yaml_load}
RUNS=${RUNS:-9}
CORES=${CORES:-2,3}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM: build the target yaml_load" >&2; exit 1; }

python3 - "$PROGRAM" "$RUNS" "$WORK" "$CORES" "${CALLGRIND:-0}" "${LIBS:-}" "${RESERVE_HEAP:-0}" "${@:-2 50}" <<'PY'
import os, re, resource, statistics, subprocess, sys, time

program, runs, work, cores, callgrind, libs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5] == "1", sys.argv[6].split()
options = ["--reserve-heap"] if sys.argv[7] == "1" else []
sizes = [float(s) for arg in sys.argv[8:] for s in arg.split()]
forms = [("this build", None)] + [(d, d) for d in libs]

def write(path, size_mb):
    goal, parts, total, i = int(size_mb * 1e6), [], 0, 0
    while total < goal:
        n = str(i)
        r = (f"- id: {n}\n  name: item {n}\n  price: {n}.25\n  tags: [red, green, blue]\n"
             f"  active: true\n  note: \"a quoted text for {n}\"\n  size:\n    w: 10\n    h: 20\n")
        parts.append(r)
        total += len(r)
        i += 1
    with open(path, "w") as f:
        f.writelines(parts)
    return total

def env(lib):
    e = dict(os.environ)
    if lib:
        e["LD_LIBRARY_PATH"] = lib + (":" + e["LD_LIBRARY_PATH"] if e.get("LD_LIBRARY_PATH") else "")
    return e

def run(lib, path):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", cores, program] + options + [path], stdout=subprocess.DEVNULL, env=env(lib), check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

def instructions(lib, path):
    out = f"{work}/callgrind.out"
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", program] + options + [path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env(lib), check=True)
    with open(out) as f:
        total = max(int(m.group(1)) for m in (re.match(r"(?:summary|totals): (\d+)", l) for l in f) if m)
    os.remove(out)
    return total

for size in sizes:
    path = f"{work}/data{size}.yaml"
    nbytes = write(path, size)
    walls, cpus = [[] for _ in forms], [[] for _ in forms]
    for _ in range(runs):
        for k, (_, lib) in enumerate(forms):
            w, c = run(lib, path)
            walls[k].append(w)
            cpus[k].append(c)
    for k, (label, lib) in enumerate(forms):
        line = (f"{nbytes / 1e6:6.1f} MB, {label}: wall {statistics.median(walls[k]) * 1000:8.1f} ms, "
                f"cpu {statistics.median(cpus[k]) * 1000:8.1f} ms")
        if callgrind:
            line += f", {instructions(lib, path) / 1e6:.1f} million instructions"
        print(line)
PY
