#!/usr/bin/env bash
# A build of N Execute Program actions, each running /bin/true with its output captured, under a
# limit of 256 open descriptors, run by hand (never by CI). Prints the whole-process wall time of
# qlrun and, beside it, of a shell loop that starts /bin/true N times (the floor of N starts), so
# that the cost per action above a bare start shows. A descriptor held per loaded or finished
# action fails the build with "Too many open files".
# Usage: bench/many_programs.sh [N]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

N=${1:-10000}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }

python3 - "$QLRUN" "$N" "$WORK" <<'PY'
import os, resource, subprocess, sys, time, uuid

qlrun, n, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

path = f"{work}/many.qlp8"
with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
    f.write(f'project\nbegin\n  name = "Many programs"\n  projectid = {gid()}\n')
    f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
    for i in range(n):
        f.write(f'      action.process.execute\n      begin\n        description = "True {i}"\n'
                f"        id = {gid()}\n        programname = /bin/true\n      end\n")
    f.write("    end\n  end\nend\n")

env = dict(os.environ)
for var, sub in (("QL_MACHINE_DIR", "machine"), ("QL_USER_DIR", "user"), ("HOME", "home"),
                 ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state"), ("TMPDIR", "temp")):
    os.makedirs(f"{work}/{sub}", exist_ok=True)
    env[var] = f"{work}/{sub}"

def limited():
    resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))

def timed(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, capture_output=True, text=True, preexec_fn=limited)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"run failed ({done.returncode}): {done.stderr.strip()[:500]}")
    return seconds

floor = timed(["sh", "-c", f"i=0; while [ $i -lt {n} ]; do /bin/true; i=$((i+1)); done"])
build = timed([qlrun, "--quiet", "--no-log", path])
print(f"descriptor limit 256, {n} programs")
print(f"{'shell loop of /bin/true':<28} {floor:8.2f} s")
print(f"{'qlrun, one action each':<28} {build:8.2f} s  ({(build - floor) * 1e6 / n:.0f} us per action above the floor)")
PY
