#!/usr/bin/env bash
# One Java compiler action that compiles N small classes (default 200), run by hand (never by CI),
# beside the same compiler run directly on the same files with the same arguments: the direct run
# takes the command line that the action printed on its first run. The runs alternate, each into an
# emptied destination folder; medians and the action's share above the direct run are printed.
# Usage: bench/java_compile.sh [N]   (RUNS=9; QLRUN=path overrides build/bin/qlrun;
#                                      JDK_HOME=path overrides /usr/lib/jvm/default-java)
set -euo pipefail

N=${1:-200}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
RUNS=${RUNS:-9}
JDK_HOME=$(realpath "${JDK_HOME:-/usr/lib/jvm/default-java}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
[ -x "$JDK_HOME/bin/javac" ] || { echo "no compiler at $JDK_HOME/bin/javac" >&2; exit 1; }
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
unset JAVA_HOME

python3 - "$QLRUN" "$N" "$RUNS" "$WORK" "$JDK_HOME" <<'PY'
import os, shlex, shutil, statistics, subprocess, sys, time, uuid

qlrun, n, runs, work, jdk = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
src, out = f"{work}/src", f"{work}/out"
os.makedirs(src)
names = []
for i in range(n):
    name = f"C{i:04d}"
    with open(f"{src}/{name}.java", "w") as f:
        f.write(f"public class {name} {{\n  private int value = {i};\n"
                f"  public int next(int step) {{ return value += step; }}\n"
                f"  public static String label() {{ return \"{name}:\" + {i}; }}\n}}\n")
    names.append(f"{name}.java")

with open(f"{os.environ['QL_MACHINE_DIR']}/Quillon8.ini", "w") as f:
    f.write("[KnownPackages]\npackages/javapack.so=Java Compiler Support\n")
    f.write(f"[JDK]\nName0=Bench\nHome0={jdk}\nClassPath0=\nCompilerType0=Oracle Javac 1.8\nIsDefault0=1\n")

def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"

project = f"{work}/compile.qlp8"
with open(project, "w") as f:
    f.write(f'project\nbegin\n  name = "Java compile"\n  projectid = {gid()}\n'
            f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n"
            f"      action.java.compile\n      begin\n        id = {gid()}\n        jdk = Bench\n        target = jt18\n"
            f'        basedirectory = "{src}"\n        destdirectory = "{out}"\n'
            f'        sourcefiles = "{" ".join(names)}"\n      end\n    end\n  end\nend\n')

def fresh_out():
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

def timed(cmd, cwd=None):
    fresh_out()
    start = time.perf_counter()
    done = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"run failed ({done.returncode}): {(done.stdout + done.stderr).strip()[:800]}")
    if len(os.listdir(out)) != n:
        sys.exit(f"expected {n} classes in {out}, found {len(os.listdir(out))}")
    return seconds, done.stdout + done.stderr

action_cmd = [qlrun, "--no-log", project]
_, printed = timed(action_cmd)
marker = "with command line  : "
line = next((l.split(marker, 1)[1] for l in printed.splitlines() if marker in l), None)
if line is None:
    sys.exit("the action printed no command line:\n" + printed[:800])
direct_cmd = [f"{jdk}/bin/javac"] + shlex.split(line)
timed(direct_cmd, cwd=src)  # a warm-up of each before the measured runs

action_times, direct_times = [], []
for _ in range(runs):
    action_times.append(timed(action_cmd)[0])
    direct_times.append(timed(direct_cmd, cwd=src)[0])
a, d = statistics.median(action_times), statistics.median(direct_times)
print(f"{n} classes, {runs} alternated runs each, medians; compiler {jdk}/bin/javac")
print(f"{'compiler run directly':<32} {d:7.3f} s")
print(f"{'qlrun, one compiler action':<32} {a:7.3f} s  ({(a - d) / d * 100:+.1f} %)")
PY
