#!/usr/bin/env bash
# Whole-process load rate of a project text, run by hand (never by CI):
#   qlrun --quiet --no-log on a project of Set Variable actions (the layout of
#   bench/peer_set_variables.sh) grown to SIZE_MB megabytes, whose actions sit in a target that is
#   not run: the build runs an empty target, so the run is start-up, the load and the build's
#   frame. The same run on a project of one action is taken off; what is left, over the file's
#   size, is the load rate. Runs alternate between the two files; medians are printed.
# Where deferral cannot hide the load: WHERE=run runs the target that holds the actions (the load
# plus the run of every action), WHERE=list runs --list-targets (which makes every tree); the
# default, WHERE=empty, runs the empty target.
# CALLGRIND=1 adds one run of each under valgrind's callgrind: instructions per byte.
# BEFORE=path names a second qlrun (an older build): its runs alternate with those of QLRUN on the
# same files, and a line for each is printed.
# Usage: bench/project_load.sh [SIZE_MB...]   (default 1.4 14; RUNS=7; QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
RUNS=${RUNS:-7}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
BEFORE=${BEFORE:-}
[ -z "$BEFORE" ] || [ -x "$BEFORE" ] || { echo "no qlrun at $BEFORE" >&2; exit 1; }
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"

WHERE=${WHERE:-empty}
case "$WHERE" in empty | run | list) ;; *) echo "WHERE is empty, run or list, not $WHERE" >&2; exit 1 ;; esac

python3 - "$QLRUN" "$BEFORE" "$RUNS" "$WORK" "${CALLGRIND:-0}" "$WHERE" "${@:-1.4 14}" <<'PY'
import os, re, statistics, subprocess, sys, time, uuid

programs = [("", sys.argv[1])] + ([("before: ", sys.argv[2])] if sys.argv[2] else [])
runs, work, callgrind, where = int(sys.argv[3]), sys.argv[4], sys.argv[5] == "1", sys.argv[6]
sizes = [float(s) for arg in sys.argv[7:] for s in arg.split()]

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

def write_project(path, size_mb):
    """Actions until the file holds size_mb megabytes (at least one)."""
    goal = int(size_mb * 1e6)
    actions, variables, i = [], [], 0
    total = 200
    while i == 0 or total < goal:
        i += 1
        value = "x" if i % 64 == 1 else f"%V{i - 1}%x"
        a = (f'      action.variable.set\n      begin\n        id = {gid()}\n'
             f'        newvalue = "{value}"\n        variablename = V{i}\n      end\n')
        v = f"  variable\n  begin\n    name = V{i}\n    variabletype = btString\n  end\n"
        actions.append(a)
        variables.append(v)
        total += len(a) + len(v)
    with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(f'project\nbegin\n  name = "Load rate"\n  projectid = {gid()}\n')
        f.write(f"  target\n  begin\n    name = Empty\n    targetid = {gid()}\n  end\n")
        f.write(f"  target\n  begin\n    name = Loaded\n    targetid = {gid()}\n    rootaction\n    begin\n")
        f.writelines(actions)
        f.write("    end\n  end\n")
        f.writelines(variables)
        f.write("end\n")
    return os.path.getsize(path), i

def cmd(qlrun, path):
    if where == "list":
        return [qlrun, "--list-targets", path]
    return [qlrun, "--quiet", "--no-log", "--target", "Loaded" if where == "run" else "Empty", path]

def run(qlrun, path):
    start = time.perf_counter()
    done = subprocess.run(cmd(qlrun, path), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"qlrun failed ({done.returncode}) on {path}: {done.stderr.decode(errors='replace')}")
    return time.perf_counter() - start

def instructions(qlrun, path):
    out = f"{work}/callgrind.out"
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + cmd(qlrun, path),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    total = 0
    with open(out) as f:
        for line in f:
            m = re.match(r"(?:summary|totals): (\d+)", line)
            if m:
                total = int(m.group(1))
    os.remove(out)
    return total

small = f"{work}/one.qlp8"
small_bytes, _ = write_project(small, 0)
for size in sizes:
    path = f"{work}/p{size}.qlp8"
    nbytes, n = write_project(path, size)
    times = [([], []) for _ in programs]
    for _ in range(runs):
        for (_, qlrun), (big_t, small_t) in zip(programs, times):
            big_t.append(run(qlrun, path))
            small_t.append(run(qlrun, small))
    for (label, qlrun), (big_t, small_t) in zip(programs, times):
        load = statistics.median(big_t) - statistics.median(small_t)
        line = (f"{label}{nbytes / 1e6:6.1f} MB ({n} actions): run {statistics.median(big_t) * 1000:7.1f} ms, "
                f"one-action run {statistics.median(small_t) * 1000:6.1f} ms, load {load * 1000:7.1f} ms = "
                f"{(nbytes - small_bytes) / 1e6 / load:6.1f} MB/s, {load / n * 1e6:.2f} us per action ({where})")
        if callgrind:
            ir = (instructions(qlrun, path) - instructions(qlrun, small)) / (nbytes - small_bytes)
            line += f", {ir:.1f} instructions per byte"
        print(line)
PY
