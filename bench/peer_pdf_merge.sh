#!/usr/bin/env bash
# Whole-process PDF merge against the qpdf program, run by hand (never by CI). The inputs are 100
# small PDF files of 10 pages each; the Merge PDF action takes two files, so its two inputs are the
# halves (files 1-50 and 51-100, joined by qpdf beforehand) and both sides read the same pages and
# write one file of 1000 pages:
#   qlrun --quiet --no-log merge.qlp8       a project of one Merge PDF action: the core started, the
#                                           packages loaded, the PDF kit opened, the merge, shut down;
#   qpdf --empty --pages a.pdf b.pdf -- out the same merge by the qpdf program;
#   qpdf --empty --pages <100 files> -- out the 100 files themselves (the reference of the goal);
# and the same for two files of one page, where starting is all there is. QLRUN_BEFORE=path adds a
# second qlrun (an older build) to the same rotation. The commands alternate run by run (A B C A B
# C ...), so that a change of machine load falls on all; the medians of wall time and of the ratios
# to qpdf are printed. Pin it to two cores on a busy machine: taskset -c 6,7 bench/peer_pdf_merge.sh.
# CALLGRIND=1 adds one run of each under valgrind's callgrind and prints the instructions.
# Usage: bench/peer_pdf_merge.sh [RUNS]   (QLRUN=path overrides build/bin/qlrun)
# Prerequisites: python3, qpdf; valgrind for CALLGRIND=1.
set -euo pipefail

RUNS=${1:-31}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
command -v qpdf >/dev/null || { echo "qpdf is needed (apt-get install qpdf)" >&2; exit 1; }
if [ "${CALLGRIND:-0}" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "CALLGRIND=1 needs valgrind (apt-get install valgrind)" >&2
  exit 1
fi

# Private settings folders; the PDF package installed.
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
printf '[KnownPackages]\npackages/pdfpack.so=PDF actions\n' >"$QL_MACHINE_DIR/Quillon8.ini"

python3 - "$WORK" "$RUNS" "${CALLGRIND:-0}" "$QLRUN" ${QLRUN_BEFORE:+"$QLRUN_BEFORE"} <<'PY'
import os, statistics, subprocess, sys, time

work, runs, callgrind, qlruns = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4:]

def pdf(path, pages, seed):
    """A PDF of `pages` pages of text with a correct cross-reference table."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for p in range(pages):
        text = "BT /F1 24 Tf 72 700 Td (File %d page %d) Tj ET" % (seed, p + 1)
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       "/Resources << /Font << /F1 3 0 R >> >> >>" % len(objects))
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), pages)
    out, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    out += "".join("%010d 00000 n \n" % o for o in offsets).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)
    return path

files = [pdf(f"{work}/in{i}.pdf", 10, i) for i in range(100)]
halves = [f"{work}/a.pdf", f"{work}/b.pdf"]
for half, part in zip(halves, (files[:50], files[50:])):
    subprocess.run(["qpdf", "--empty", "--pages", *part, "--", half], check=True)
small = [pdf(f"{work}/s1.pdf", 1, 1), pdf(f"{work}/s2.pdf", 1, 2)]

def project(name, inputs):
    path = f"{work}/{name}.qlp8"
    with open(path, "w") as f:
        f.write(f"""project
begin
  name = "PDF merge bench"
  projectid = {{6A1D2C3B-4E5F-4A61-8B72-9C0D1E2F3A40}}
  target
  begin
    name = Default
    targetid = {{6A1D2C3B-4E5F-4A61-8B72-9C0D1E2F3A41}}
    rootaction
    begin
      action.pdf.merge
      begin
        pdffile1 = "{inputs[0]}"
        pdffile2 = "{inputs[1]}"
        outputpdffile = "{work}/{name}-out.pdf"
        id = {{6A1D2C3B-4E5F-4A61-8B72-9C0D1E2F3A42}}
      end
    end
  end
end
""")
    return path

def qpdf(inputs, out):
    return ["qpdf", "--empty", "--pages", *inputs, "--", f"{work}/{out}.pdf"]

def wall_ms(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=work)
    elapsed = (time.perf_counter() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"run failed ({done.returncode}): {' '.join(cmd)}\n{done.stdout.decode(errors='replace')}")
    return elapsed

labels = ["qlrun" if i == 0 else "qlrun (QLRUN_BEFORE)" for i in range(len(qlruns))]
cases = [("1000 pages: the 100 files as two halves", halves, files), ("two files of one page", small, None)]
print(f"runs: {runs} of each, alternated (medians of whole-process wall time)")
for title, inputs, hundred in cases:
    name = "big" if hundred else "small"
    sides = [(label, [q, "--quiet", "--no-log", project(name, inputs)]) for label, q in zip(labels, qlruns)]
    sides.append(("qpdf, the same two files", qpdf(inputs, name + "-qpdf")))
    if hundred:
        sides.append(("qpdf, the 100 files", qpdf(hundred, name + "-qpdf100")))
    for _ in range(2):  # warm the page cache
        for _, cmd in sides:
            wall_ms(cmd)
    times = {label: [] for label, _ in sides}
    ratios = {label: [] for label, _ in sides}
    for _ in range(runs):
        row = {label: wall_ms(cmd) for label, cmd in sides}
        for label in row:
            times[label].append(row[label])
            ratios[label].append(row[label] / row["qpdf, the same two files"])
    print(title + ":")
    for label, _ in sides:
        r = ratios[label]
        print(f"  {label:<24} {statistics.median(times[label]):8.2f} ms   to qpdf {statistics.median(r):5.2f}"
              f" (min {min(r):.2f}, max {max(r):.2f})")
    if callgrind:
        for label, cmd in sides:
            out = f"{work}/callgrind.out"
            subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *cmd],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work, check=True)
            with open(out) as f:
                total = next(int(line.split()[1]) for line in f if line.startswith("summary:"))
            os.remove(out)
            print(f"  {label:<24} {total / 1e6:8.1f} M instructions (callgrind)")
PY
