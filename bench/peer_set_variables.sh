#!/usr/bin/env bash
# Whole-process comparison with a peer build tool, run by hand (never by CI):
#   qlrun on a project of N Set Variable actions, each V<n> = %V<n-1>%x, run without a log archive
#   (--no-log), with a fresh archive (removed before every run), and with an archive that already
#   holds 25 builds of the same project (copied into place before every run);
#   GNU make on a makefile of N chained goals with empty recipes (g<n>: g<n-1>, g<n-1> phony), the
#   least a make-like tool does per step: it reads the rule, walks to its prerequisite, runs nothing.
# The value chains restart every 64 steps (V<n> = x), so no value grows past 64 characters.
# The tools alternate run by run (qlrun --no-log, qlrun fresh log, qlrun 25 builds, make, ...), so
# that a change of machine load falls on all of them alike. Per step, each tool's start-up is
# taken off: its run on a file of one such step, alternated in the same way. Medians are printed,
# of wall time, of CPU time (user + system, all threads) and of context switches.
# CALLGRIND=1 adds one run of each under valgrind's callgrind and prints instructions per step,
# the figure this machine's load cannot blur (the log writer's thread counts in qlrun's figure), and
# the same split by thread (main, runner, log writer, console).
# DOUBLE=1 takes the start-up off with a run of N steps instead of one: per step is then the run of
# 2N steps less the run of N, over N, so that what a run pays once for a large project falls out too.
# BEFORE=path adds that qlrun's run without a log archive, alternated with the others, to compare two
# builds; CORES=a,b pins every run to those cores (taskset).
# Usage: bench/peer_set_variables.sh [N] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
# Prerequisites: python3, make; valgrind for CALLGRIND=1.
set -euo pipefail

N=${1:-10000}
RUNS=${2:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
command -v make >/dev/null || { echo "make is needed" >&2; exit 1; }
if [ "${CALLGRIND:-0}" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "CALLGRIND=1 needs valgrind (apt-get install valgrind)" >&2
  exit 1
fi

# make walks a chain of goals recursively: 100,000 of them need more than the usual 8 MiB of stack.
ulimit -s unlimited 2>/dev/null || ulimit -s 1048576 2>/dev/null || true

export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"

if [ -n "${BEFORE:-}" ] && [ ! -x "$BEFORE" ]; then echo "no qlrun at BEFORE=$BEFORE" >&2; exit 1; fi
if [ -n "${CORES:-}" ] && ! command -v taskset >/dev/null; then echo "CORES needs taskset" >&2; exit 1; fi

python3 - "$QLRUN" "$N" "$RUNS" "$WORK" "${CALLGRIND:-0}" "${DOUBLE:-0}" "${BEFORE:-}" "${CORES:-}" <<'PY'
import glob, os, re, resource, shutil, statistics, subprocess, sys, time, uuid

qlrun, n, runs, work, callgrind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5] == "1"
double, earlier, cores = sys.argv[6] == "1", sys.argv[7], sys.argv[8]
pin = ["taskset", "-c", cores] if cores else []
base_label = "N-step" if double else "one-step"

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

def value(i):
    return "x" if i % 64 == 1 else f"%V{i - 1}%x"

def write_project(path, count):
    with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(f'project\nbegin\n  name = "Peer comparison"\n  projectid = {gid()}\n')
        f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
        for i in range(1, count + 1):
            f.write(f'      action.variable.set\n      begin\n        id = {gid()}\n'
                    f'        newvalue = "{value(i)}"\n        variablename = V{i}\n      end\n')
        f.write("    end\n  end\n")
        for i in range(count + 1):
            f.write(f"  variable\n  begin\n    name = V{i}\n    variabletype = btString\n  end\n")
        f.write("end\n")

def write_makefile(path, count):
    with open(path, "w") as f:
        f.write(".PHONY: " + " ".join(f"g{i}" for i in range(count + 1)) + "\n")
        f.write(f"all: g{count}\ng0: ;\n")
        for i in range(1, count + 1):
            f.write(f"g{i}: g{i - 1} ;\n")

for name, count in (("peer", 2 * n), ("empty", n)) if double else (("peer", n), ("empty", 1)):
    os.makedirs(f"{work}/{name}")
    write_project(f"{work}/{name}/p.qlp8", count)
    write_makefile(f"{work}/{name}/Makefile", count)

def archive_of(name):
    return f"{work}/{name}/p.qll8"

def clear_archive(name):
    for suffix in ("", "-wal", "-shm"):
        try:
            os.remove(archive_of(name) + suffix)
        except FileNotFoundError:
            pass

def ql(name, log, program=qlrun):
    return [program, "--quiet"] + ([] if log else ["--no-log"]) + [f"{work}/{name}/p.qlp8"]

def run(cmd):
    """Wall and CPU (user + system of the child and its threads) of one run, in ms."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(pin + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"run failed ({done.returncode}): {' '.join(cmd)}\n{done.stderr.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    switches = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw)
    return wall * 1000, cpu * 1000, switches

# Archives of 25 builds, made once and copied into place before each run that starts from one.
for name in ("peer", "empty"):
    clear_archive(name)
    for _ in range(25):
        run(ql(name, True))
    shutil.copyfile(archive_of(name), f"{work}/{name}/aged.qll8")
    clear_archive(name)

def fresh(name):
    clear_archive(name)

def aged(name):
    clear_archive(name)
    shutil.copyfile(f"{work}/{name}/aged.qll8", archive_of(name))

def nothing(name):
    pass

tools = [
    ("qlrun --no-log", lambda name: ql(name, False), nothing),
    ("qlrun, fresh archive", lambda name: ql(name, True), fresh),
    ("qlrun, archive of 25 builds", lambda name: ql(name, True), aged),
    ("make", lambda name: ["make", "-s", "-C", f"{work}/{name}", "-f", "Makefile"], nothing),
]
if earlier:
    tools.insert(1, ("qlrun before --no-log", lambda name: ql(name, False, earlier), nothing))
times = {(tool, name): [] for tool, _, _ in tools for name in ("peer", "empty")}
for r in range(runs):
    for name in ("empty", "peer"):
        for tool, cmd, prepare in tools:
            prepare(name)
            times[(tool, name)].append(run(cmd(name)))

def med(tool, name, k):
    return statistics.median(t[k] for t in times[(tool, name)])

print(f"steps: {n}, runs: {runs}, alternated; medians; per step = (run - {base_label} run) / N"
      + (f"; pinned to cores {cores}" if cores else ""))
print(f"{'':30} {'wall ms':>9} {base_label:>9} {'us/step':>8} {'cpu ms':>9} {base_label:>9} {'us/step':>8}")
per = {}
for tool, _, _ in tools:
    row = [f"{tool:30}"]
    for k in (0, 1):
        full, empty = med(tool, "peer", k), med(tool, "empty", k)
        per[(tool, k)] = (full - empty) * 1000 / n
        row.append(f"{full:9.0f} {empty:9.0f} {per[(tool, k)]:8.2f}")
    print(" ".join(row))

def ratio(a, b):
    div = lambda x, y: x / y if y > 0 else float("nan")
    return div(per[(a, 0)], per[(b, 0)]), div(per[(a, 1)], per[(b, 1)])

print("context switches per run (voluntary + involuntary, all threads; medians):")
for tool, _, _ in tools:
    print(f"  {tool:30} {med(tool, 'peer', 2):9.0f}   {base_label} run {med(tool, 'empty', 2):6.0f}")

pairs = [("qlrun, fresh archive", "qlrun --no-log"), ("qlrun, archive of 25 builds", "qlrun --no-log"),
         ("qlrun --no-log", "make")]
if earlier:
    pairs += [("qlrun before --no-log", "make"), ("qlrun --no-log", "qlrun before --no-log")]
for a, b in pairs:
    w, c = ratio(a, b)
    print(f"per step, {a} / {b}: {w:.2f} wall, {c:.2f} cpu")

if callgrind:
    # Each thread's count comes in a file of its own; a thread is named by what it runs.
    roles = (("TQLLogReceiver::DispatchBatch", "log writer"), ("TTargetRunner::", "runner"),
             ("TConsoleOutput", "console"))

    def instructions(cmd):
        out = f"{work}/cg.out"
        subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=yes", f"--callgrind-out-file={out}"] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        counts = {}
        for path in sorted(glob.glob(out + "*")):
            with open(path) as f:
                text = f.read()
            os.remove(path)
            m = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
            if not m:
                continue
            role = "main" if path.endswith("-01") or path == out else "other"
            for mark, name in roles:
                if role == "other" and mark in text:
                    role = name
            counts[role] = counts.get(role, 0) + int(m.group(1))
        counts["all"] = sum(counts.values())
        return counts

    print(f"instructions per step (callgrind, one run each; (run - {base_label} run) / N), whole process and by thread:")
    ir = {}
    for tool, cmd, prepare in tools:
        counts = []
        for name in ("peer", "empty"):
            prepare(name)
            counts.append(instructions(cmd(name)))
        per = {k: (counts[0].get(k, 0) - counts[1].get(k, 0)) / n for k in counts[0]}
        ir[tool] = per["all"]
        threads = ", ".join(f"{k} {v:.0f}" for k, v in sorted(per.items(), key=lambda kv: -kv[1]) if k != "all")
        print(f"  {tool:30} {ir[tool]:12.0f}   ({threads})")
    print(f"  with a fresh archive / without: {ir['qlrun, fresh archive'] / ir['qlrun --no-log']:.2f}; "
          f"25 builds / without: {ir['qlrun, archive of 25 builds'] / ir['qlrun --no-log']:.2f}; "
          f"qlrun --no-log / make: {ir['qlrun --no-log'] / ir['make']:.2f}")
    if earlier:
        print(f"  qlrun before --no-log / make: {ir['qlrun before --no-log'] / ir['make']:.2f}; "
              f"qlrun --no-log / qlrun before --no-log: {ir['qlrun --no-log'] / ir['qlrun before --no-log']:.2f}")
PY
