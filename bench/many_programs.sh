#!/usr/bin/env bash
# Starting programs against GNU make, run by hand (never by CI):
#   qlrun --quiet --no-log on a build of N Execute Program actions, each running /bin/true with its
#   output captured (the action's default), against make -s on a makefile of N chained goals whose
#   recipe is `@true` (g<n>: g<n-1>, all phony): one program started and waited for per step by
#   each tool. Both run under a limit of 256 open descriptors, so that a descriptor held per loaded
#   or finished action fails the build with "Too many open files".
# The two alternate run by run, pinned to two cores with taskset (CORES, default 6,7), so that a
# change of machine load falls on both alike; the whole-process wall times are compared, start-up
# included, as medians and as the median of the pairwise ratios. A shell loop of N /bin/true is
# printed beside them: the floor of N starts on this machine.
# PLAIN=1 adds qlrun with QL_PLAIN_PATHS=1 to the alternation: the fast paths' share.
# BEFORE=path (a copy of an older qlrun with its lib/ and packages/ folders beside it) adds it to
# the alternation, for figures of a change before and after.
# STRACE=1 adds one run of each under strace -c -f: system calls per program, by call (the
# children's own calls, from their exec on, included for both tools).
# CALLGRIND=1 adds one run of each under valgrind's callgrind: instructions per program in the
# starting process (not in the programs started), the figure this machine's load cannot blur.
# Usage: bench/many_programs.sh [N] [RUNS]   (defaults 1000 15; QLRUN=path overrides build/bin/qlrun)
# Prerequisites: python3, make, taskset; strace for STRACE=1, valgrind for CALLGRIND=1.
#
# Figures on this machine (16 cores shared with other work, load 7-25), N=1000, cores 6,7:
#   before (fa49776): 1.23 times make by the medians, 1.28 by the pairwise ratios (15 alternated
#     rounds: 0.902 s against 0.734 s; CPU 0.98 s against 0.73 s; 7,400 context switches against
#     4,000); 187 system calls a program against make's 188 (strace -c -f; qlrun's two reader
#     threads a program: clone3, rseq, set_robust_list, madvise, rt_sigprocmask, futex, eventfd2
#     and fcntl); 300,000 instructions a program in qlrun against 407,000 in make (callgrind; make's
#     count is blurred: under valgrind its vfork becomes a fork).
#   after: 1.08 times make by the medians, 1.12 by the pairwise ratios (the same 15 rounds:
#     0.793 s; CPU 0.76 s); 143 system calls a program (62 of them the child's reset of every
#     signal, which make's start makes 122 times); 96,000 instructions a program. With PLAIN=1
#     (QL_PLAIN_PATHS=1) in 13 rounds: 1.014 s plain against 0.915 s, 178 system calls, 103,000
#     instructions.
set -euo pipefail

N=${1:-1000}
RUNS=${2:-15}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
command -v make >/dev/null || { echo "make is needed" >&2; exit 1; }
command -v taskset >/dev/null || { echo "taskset is needed" >&2; exit 1; }
if [ "${STRACE:-0}" = 1 ] && ! command -v strace >/dev/null; then
  echo "STRACE=1 needs strace (apt-get install strace)" >&2
  exit 1
fi
if [ "${CALLGRIND:-0}" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "CALLGRIND=1 needs valgrind (apt-get install valgrind)" >&2
  exit 1
fi

export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" TMPDIR="$WORK/temp"
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$TMPDIR"
export PYTHONPATH="$ROOT/bench${PYTHONPATH:+:$PYTHONPATH}"

python3 - "$QLRUN" "${BEFORE:-}" "$N" "$RUNS" "$WORK" "${CORES:-6,7}" "${STRACE:-0}" "${CALLGRIND:-0}" "${PLAIN:-0}" <<'PY'
import os, re, resource, statistics, subprocess, sys

import abrun

qlrun, before, n, runs, work, cores, strace, callgrind, plain = sys.argv[1:10]
plain = plain == "1"
n, runs = int(n), int(runs)

with open(f"{work}/many.qlp8", "w", encoding="utf-8-sig", newline="\n") as f:
    f.write(f'project\nbegin\n  name = "Many programs"\n  projectid = {abrun.gid()}\n')
    f.write(f"  target\n  begin\n    name = Default\n    targetid = {abrun.gid()}\n    rootaction\n    begin\n")
    for i in range(n):
        f.write(f'      action.process.execute\n      begin\n        description = "True {i}"\n'
                f"        id = {abrun.gid()}\n        programname = /bin/true\n      end\n")
    f.write("    end\n  end\nend\n")
with open(f"{work}/Makefile", "w") as f:
    f.write(".PHONY: " + " ".join(f"g{i}" for i in range(n + 1)) + "\n")
    f.write(f"all: g{n}\ng0: ;\n")
    for i in range(1, n + 1):
        f.write(f"g{i}: g{i - 1}\n\t@true\n")

pin = ["taskset", "-c", cores]
tools = [("qlrun", [qlrun, "--quiet", "--no-log", f"{work}/many.qlp8"])]
if plain:
    tools.append(("qlrun plain", [qlrun, "--quiet", "--no-log", f"{work}/many.qlp8"]))
if before:
    tools.append(("qlrun before", [before, "--quiet", "--no-log", f"{work}/many.qlp8"]))
tools.append(("make", ["make", "-s", "-C", work, "-f", "Makefile"]))
tools.append(("shell loop", ["sh", "-c", f"i=0; while [ $i -lt {n} ]; do /bin/true; i=$((i+1)); done"]))

def plain_paths(tool):
    """QL_PLAIN_PATHS=1 for the row that runs the plain paths, unset for the others."""
    os.environ.pop("QL_PLAIN_PATHS", None)
    if tool == "qlrun plain":
        os.environ["QL_PLAIN_PATHS"] = "1"

def run_one(tool):
    plain_paths(tool)
    return abrun.run(pin + dict(tools)[tool], what=tool)

resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))  # inherited by every run
results = abrun.alternate(runs, [t for t, _ in tools], run_one)

print(f"{n} programs, {runs} runs alternated on cores {cores}, descriptor limit 256; medians")
print(f"{'':16} {'wall ms':>9} {'cpu ms':>9} {'sys ms':>9} {'us/program':>11} {'switches':>9}")
for tool, _ in tools:
    wall = abrun.median(results[tool], "wall")
    switches = statistics.median(r.voluntary + r.involuntary for r in results[tool])
    print(f"{tool:16} {wall * 1e3:9.1f} {abrun.median(results[tool], 'cpu') * 1e3:9.1f} "
          f"{abrun.median(results[tool], 'system') * 1e3:9.1f} {wall * 1e6 / n:11.1f} {switches:9.0f}")
for a in [t for t, _ in tools if t.startswith("qlrun")]:
    pairs = [x.wall / y.wall for x, y in zip(results[a], results["make"])]
    print(f"{a} / make, wall: {abrun.median(results[a], 'wall') / abrun.median(results['make'], 'wall'):.3f} "
          f"(medians), {statistics.median(pairs):.3f} (median of pairwise ratios)")

if strace == "1":
    print("system calls per program (strace -c -f, one run each):")
    for tool, cmd in tools:
        if tool == "shell loop":
            continue
        out = f"{work}/strace.txt"
        plain_paths(tool)
        subprocess.run(["strace", "-c", "-f", "-o", out] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        calls = {}
        with open(out) as f:
            for line in f:
                m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", line)
                if m and m.group(2) != "total":
                    calls[m.group(2)] = int(m.group(1))
        total = sum(calls.values())
        top = ", ".join(f"{k} {v / n:.1f}" for k, v in sorted(calls.items(), key=lambda kv: -kv[1]) if v >= n / 2)
        print(f"  {tool:14} {total / n:6.1f}   ({top})")

if callgrind == "1":
    print("instructions per program in the starting process (callgrind, one run each):")
    for tool, cmd in tools:
        if tool == "shell loop":
            continue
        # Under valgrind a child runs as a fork until its exec and gets a file of its own: the
        # starting process is the largest.
        plain_paths(tool)
        files = abrun.callgrind(cmd, f"{work}/cg")
        print(f"  {tool:14} {max(total for total, _ in files) / n:10.0f}")
PY
