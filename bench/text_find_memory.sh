#!/usr/bin/env bash
# Peak memory and wall time of Text Find / Replace on one large file, run by hand (never by CI):
#   qlrun --quiet --no-log on a project whose one Text Find / Replace action replaces a regular
#   expression with a group ($1 substitution) in one SIZE_MB file of ASCII text lines, written
#   back to the file; beside it the same project with a file of one line, for the process's own
#   baseline. Two patterns: one that keeps to a line (the file is searched a block of lines at a
#   time) and one that may take in a line break (searched as one whole text). Prints the peak
#   resident memory of each (the child's maxrss), its ratio to the file's size and the median wall
#   time of RUNS runs, then the same for sed -i -E on the same file (which edits line by line).
#   BASE=path/to/another/qlrun runs that one too, alternated with QLRUN, for a before/after.
# Usage: bench/text_find_memory.sh [SIZE_MB]   (QLRUN=path overrides build/bin/qlrun; RUNS=3)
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

python3 - "$QLRUN" "$SIZE_MB" "$WORK" "${BASE:-}" "${RUNS:-3}" <<'PY'
import os, statistics, subprocess, sys

qlrun, size_mb, work, base_qlrun, runs = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])

def write_text(path, size):
    line_no = 0
    total = 0
    with open(path, "w") as f:
        while total < size or line_no == 0:
            line = (f"line {line_no:08d} of some ordinary text, version {line_no} here\n" if line_no % 4 == 0
                    else f"line {line_no:08d} of some ordinary text without the word\n")
            f.write(line)
            total += len(line)
            line_no += 1

def quote(text):
    # The project language escapes \\ " + = > with a backslash.
    return '"' + "".join("\\" + c if c in '\\"+=>' else c for c in text) + '"'

def write_project(path, target, search, replacement):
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
        searchstring = {quote(search)}
        replacementmode = trOriginalFile
        replacementtext = {quote(replacement)}
        substitute = true
      end
    end
  end
end
""")

def run(cmd):
    # A fresh process per run: RUSAGE_CHILDREN's maxrss is the largest child so far.
    probe = ("import resource, subprocess, sys, time; t = time.perf_counter(); subprocess.run(sys.argv[1:], "
             "check=True, stdout=subprocess.DEVNULL); t = time.perf_counter() - t; "
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, t)")
    out = subprocess.run([sys.executable, "-c", probe] + cmd, check=True, capture_output=True, text=True).stdout
    kib, seconds = out.split()
    return int(kib) / 1024, float(seconds)

big, small = f"{work}/big.txt", f"{work}/small.txt"
write_text(small, 0)
size = None
cases = (("within lines", r"version ([0-9]+)", "release $1"),
         ("across lines", r"version ([0-9]+) here\s", "release $1 here "))
programs = [("qlrun", qlrun)] + ([("base", base_qlrun)] if base_qlrun else [])
for name, search, replacement in cases:
    write_project(f"{work}/big.qlp8", big, search, replacement)
    write_project(f"{work}/small.qlp8", small, search, replacement)
    results = {label: [] for label, _ in programs}
    for _ in range(runs):
        for label, program in programs:
            write_text(big, int(size_mb * 1e6))
            size = os.path.getsize(big) / 2**20
            results[label].append(run([program, "--quiet", "--no-log", f"{work}/big.qlp8"]))
            with open(big) as f:
                if "release 4 here" not in f.read(1000):
                    sys.exit("the file was not rewritten")
    for label, program in programs:
        one_line = run([program, "--quiet", "--no-log", f"{work}/small.qlp8"])[0]
        peak = max(p for p, _ in results[label])
        wall = statistics.median(t for _, t in results[label])
        print(f"{name}: file {size:.1f} MiB: {label} peak {peak:.0f} MiB = {peak / size:.2f}x the file "
              f"({(peak - one_line) / size:.2f}x above its one-line run's {one_line:.0f} MiB), "
              f"wall {wall:.2f} s (median of {runs})")
seds = []
for _ in range(runs):
    write_text(big, int(size_mb * 1e6))
    seds.append(run(["sed", "-i", "-E", r"s/version ([0-9]+)/release \1/g", big]))
print(f"sed -i -E: peak {max(p for p, _ in seds):.0f} MiB, wall {statistics.median(t for _, t in seds):.2f} s")
PY
