#!/usr/bin/env bash
# Peak memory of Text Find / Replace on one large file, run by hand (never by CI):
#   qlrun --quiet --no-log on a project whose one Text Find / Replace action replaces a regular
#   expression with a group ($1 substitution) in one SIZE_MB file of ASCII text lines, written
#   back to the file; beside it the same project with a file of one line, for the process's own
#   baseline. Prints the peak resident memory of each (the child's maxrss) and its ratio to the
#   file's size, then sed -i -E on the same file for comparison.
# Usage: bench/text_find_memory.sh [SIZE_MB]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

SIZE_MB=${1:-100}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
mkdir -p "$WORK/machine" "$WORK/user"
printf '[KnownPackages]\npackages/filepack.so=File actions\n' >"$WORK/machine/Quillon8.ini"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK" NO_COLOR=1

python3 - "$QLRUN" "$SIZE_MB" "$WORK" <<'PY'
import os, resource, subprocess, sys

qlrun, size_mb, work = sys.argv[1], float(sys.argv[2]), sys.argv[3]

def write_text(path, size):
    line_no, out = 0, []
    total = 0
    with open(path, "w") as f:
        while total < size or line_no == 0:
            line = (f"line {line_no:08d} of some ordinary text, version {line_no} here\n" if line_no % 4 == 0
                    else f"line {line_no:08d} of some ordinary text without the word\n")
            f.write(line)
            total += len(line)
            line_no += 1

def write_project(path, target):
    with open(path, "w") as f:
        f.write(f"""project
begin
  name = "Find memory"
  target
  begin
    name = Default
    rootaction
    begin
      action.text.findreplace
      begin
        sourcepath = "{target}"
        matchregexpr = true
        searchstring = "version ([0-9]\\+)"
        replacementmode = trOriginalFile
        replacementtext = "release $1"
        substitute = true
      end
    end
  end
end
""")

def peak_of(cmd):
    # A fresh process per run: RUSAGE_CHILDREN's maxrss is the largest child so far.
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True, "
             "stdout=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", probe] + cmd, check=True, capture_output=True,
                              text=True).stdout) / 1024

big, small = f"{work}/big.txt", f"{work}/small.txt"
write_text(big, int(size_mb * 1e6))
write_text(small, 0)
write_project(f"{work}/big.qlp8", big)
write_project(f"{work}/small.qlp8", small)
size = os.path.getsize(big) / 2**20
base = peak_of([qlrun, "--quiet", "--no-log", f"{work}/small.qlp8"])
peak = peak_of([qlrun, "--quiet", "--no-log", f"{work}/big.qlp8"])
with open(big) as f:
    if "release 4 here" not in f.read(1000):
        sys.exit("the file was not rewritten")
write_text(big, int(size_mb * 1e6))
sed = peak_of(["sed", "-i", "-E", r"s/version ([0-9]+)/release \1/g", big])
print(f"file {size:.1f} MiB: qlrun peak {peak:.0f} MiB = {peak / size:.2f}x the file "
      f"({(peak - base) / size:.2f}x above its one-line run's {base:.0f} MiB); sed -i -E {sed:.0f} MiB")
PY
