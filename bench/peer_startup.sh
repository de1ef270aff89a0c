#!/usr/bin/env bash
# Whole-process start-up against GNU make, run by hand (never by CI):
#   qlrun --version                     against make -v: the program and its libraries loaded,
#                                       arguments read, nothing started;
#   qlrun --quiet --no-log empty.qlp8   against make -f empty.mk: the core started, the file package
#                                       loaded, a project of one Set Variable read and run, shut down;
#                                       make reads a makefile of one phony goal with an empty recipe;
#   qlrun --quiet empty.qlp8            the same, the build recorded in a fresh log archive;
#   the same run without packages       qlrun and the core copied beside an empty packages folder:
#                                       the share of the shipped packages' loading and registration;
#   a C++ floor against make -v         a program of one line built with c++ -O2 that prints its
#                                       version through std::cout: what any program on the C++
#                                       runtime pays to start (its loader work included).
# The commands alternate run by run (A B A B ...), so that a change of machine load falls on both;
# the medians of wall time, of the pairwise ratios and of the minor page faults of each side are
# printed (a fault is mostly a page of relocated data the loader writes). CALLGRIND=1 adds one run of each
# under valgrind's callgrind and prints the instructions, the figure this machine's load cannot
# blur.
# QLRUN_BEFORE=path (a copy of an older qlrun with its lib/ and packages/ folders beside it) adds
# two rows that alternate it with this qlrun, for figures of a change before and after.
# Usage: bench/peer_startup.sh [RUNS]   (QLRUN=path overrides build/bin/qlrun)
# Prerequisites: python3, make; valgrind for CALLGRIND=1.
set -euo pipefail

RUNS=${1:-41}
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

# Private settings folders; the file package installed, as users have it.
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
LIBDIR=$(dirname "$(dirname "$QLRUN")")
if [ -f "$LIBDIR/packages/filepack.so" ]; then
  printf '[KnownPackages]\npackages/filepack.so=File actions\n' >"$QL_MACHINE_DIR/Quillon8.ini"
fi
# The shipped packages load from the folder beside the core's (its real path): a copy of the program
# and its libraries (hard links where the file system allows) has none.
mkdir -p "$WORK/bare/bin" "$WORK/bare/lib"
for file in "$QLRUN" "$LIBDIR"/lib/*.so*; do
  case "$file" in "$QLRUN") dest="$WORK/bare/bin/" ;; *) dest="$WORK/bare/lib/" ;; esac
  ln "$file" "$dest" 2>/dev/null || cp "$file" "$dest"
done
command -v c++ >/dev/null || { echo "c++ is needed for the floor row" >&2; exit 1; }
printf '#include <iostream>\nint main() { std::cout << "floor 8.0.0.0\\n"; }\n' >"$WORK/floor.cpp"
c++ -O2 -o "$WORK/floor" "$WORK/floor.cpp"

python3 - "$QLRUN" "$RUNS" "$WORK" "${CALLGRIND:-0}" "$ROOT" "${QLRUN_BEFORE:-}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

qlrun, runs, work, callgrind, root = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4] == "1", sys.argv[5]
older = sys.argv[6]

project = f"{work}/empty.qlp8"  # a copy: the run with its log writes the archive beside it
shutil.copyfile(f"{root}/tests/e2e/projects/one_action.qlp8", project)
makefile = f"{work}/empty.mk"
with open(makefile, "w") as f:
    f.write(".PHONY: all\nall: ;\n")
archive = f"{work}/empty.qll8"

def no_archive():
    for suffix in ("", "-wal", "-shm"):
        try:
            os.remove(archive + suffix)
        except FileNotFoundError:
            pass

# The run without packages has settings folders of its own: the package list names filepack, which
# it cannot find, and a package that fails to load is turned off in the user's settings.
bare_env = dict(os.environ, QL_MACHINE_DIR=f"{work}/bare/machine", QL_USER_DIR=f"{work}/bare/user")
os.makedirs(bare_env["QL_MACHINE_DIR"]), os.makedirs(bare_env["QL_USER_DIR"])

def env_of(cmd):
    return bare_env if cmd[0].startswith(f"{work}/bare/") else None

faults = {}  # command label -> minor page faults of each run

def wall_ms(cmd, before=None):
    if before:
        before()
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=work, env=env_of(cmd))
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = (time.perf_counter() - start) * 1000
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"run failed ({child.returncode}): {' '.join(cmd)}\n{err.decode(errors='replace')}")
    faults.setdefault(" ".join(cmd), []).append(usage.ru_minflt)
    return elapsed

pairs = [
    ("qlrun --version", [qlrun, "--version"], None, "make -v", ["make", "-v"]),
    ("qlrun empty project, no log", [qlrun, "--quiet", "--no-log", project], None,
     "make, one empty goal", ["make", "-s", "-f", makefile]),
    ("qlrun empty project, log", [qlrun, "--quiet", project], no_archive,
     "make, one empty goal", ["make", "-s", "-f", makefile]),
    ("the same, no packages", [f"{work}/bare/bin/qlrun", "--quiet", "--no-log", project], None,
     "make, one empty goal", ["make", "-s", "-f", makefile]),
    ("C++ floor (std::cout)", [f"{work}/floor"], None, "make -v", ["make", "-v"]),
]
if older:
    pairs += [("qlrun --version", [qlrun, "--version"], None, "before: --version", [older, "--version"]),
              ("qlrun empty project, no log", [qlrun, "--quiet", "--no-log", project], None,
               "before: the same", [older, "--quiet", "--no-log", project])]
print(f"runs: {runs} of each, alternated (medians of whole-process wall time)")
for label, cmd, before, peer_label, peer in pairs:
    for _ in range(3):  # warm the page cache
        wall_ms(cmd, before), wall_ms(peer)
    ours, theirs, ratios = [], [], []
    for _ in range(runs):
        a = wall_ms(cmd, before)
        b = wall_ms(peer)
        ours.append(a), theirs.append(b), ratios.append(a / b)
    print(f"{label:<30} {statistics.median(ours):7.2f} ms   {peer_label:<22} {statistics.median(theirs):7.2f} ms"
          f"   ratio {statistics.median(ratios):5.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})"
          f"   page faults {statistics.median(faults[' '.join(cmd)]):.0f} against {statistics.median(faults[' '.join(peer)]):.0f}")

if callgrind:
    def instructions(cmd, before=None):
        if before:
            before()
        out = f"{work}/callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *cmd],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work, env=env_of(cmd))
        with open(out) as f:
            total = next(int(line.split()[1]) for line in f if line.startswith("summary:"))
        os.remove(out)
        return total
    print("instructions (callgrind):")
    for label, cmd, before, peer_label, peer in pairs:
        a, b = instructions(cmd, before), instructions(peer)
        print(f"{label:<30} {a / 1e6:8.2f} M   {peer_label:<22} {b / 1e6:8.2f} M   ratio {a / b:5.2f}")
PY
