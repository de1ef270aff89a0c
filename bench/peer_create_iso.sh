#!/usr/bin/env bash
# An ISO image of 10,000 files (1 GB) against xorriso, run by hand (never by CI):
#   qlrun --quiet --no-log iso.qlp8   one Create ISO Image action over a folder selection of the
#                                     whole tree (recursive, "*.*"): ISO 9660 level 3 and Joliet,
#                                     written to a temporary file that is synced and renamed into place;
#   xorriso -as mkisofs -J -iso-level 3 -o peer.iso TREE
#                                     the same image from the same tree: ISO 9660 and Joliet,
#                                     no Rock Ridge;
#   the same xorriso run followed by an fsync of its image, as qlrun syncs its image before the
#                                     rename (xorriso does not sync, though ext4 flushes a file
#                                     that was cut to nothing and written anew when it is closed).
# Each run writes its image anew into the same folder; the commands alternate run by run
# (A B C A B C ...), so that a change of machine load falls on all; the medians of wall time and of
# the pairwise ratios are printed. The tree is made once: 100 folders of 100 files of 100 KiB
# (random bytes, so that nothing is sparse).
# Usage: bench/peer_create_iso.sh [RUNS]   (QLRUN=path overrides build/bin/qlrun)
# Prerequisites: python3, xorriso; the disc package built.
set -euo pipefail

RUNS=${1:-7}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
command -v xorriso >/dev/null || { echo "xorriso is needed" >&2; exit 1; }

export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" HOME="$WORK/home" NO_COLOR=1
mkdir -p "$QL_MACHINE_DIR" "$QL_USER_DIR" "$HOME"
printf '[KnownPackages]\npackages/discpack.so=Disc burning actions\n' >"$QL_MACHINE_DIR/Quillon8.ini"

python3 - "$QLRUN" "$RUNS" "$WORK" "$ROOT" <<'PY'
import os, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(sys.argv[4], "tests", "e2e"))
import e2e  # the project-text helpers of the end-to-end tests

qlrun, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
tree = f"{work}/tree"
for d in range(100):
    os.makedirs(f"{tree}/d{d:03}")
    for i in range(100):
        with open(f"{tree}/d{d:03}/f{i:03}.bin", "wb") as f:
            f.write(os.urandom(100 * 1024))

selection = '"FOLDER","","%s","*.*","YES","\\","NO"' % tree
project = f"{work}/iso.qlp8"
with open(project, "w") as f:
    f.write(e2e.project_text([e2e.action("action.iso.create", isofile=f"{work}/ours.iso",
                                         volumelabel="BENCH", fileliststr=selection)], name="Iso"))

ours = [qlrun, "--quiet", "--no-log", project]
peer = ["xorriso", "-as", "mkisofs", "-quiet", "-J", "-iso-level", "3", "-V", "BENCH", "-o", f"{work}/peer.iso", tree]

def wall_ms(cmd, synced=None):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode == 0 and synced:
        fd = os.open(synced, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
    ms = (time.perf_counter() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"{cmd[0]} failed: {done.stderr.decode()}")
    return ms

a, b, c = [], [], []
for _ in range(runs):
    a.append(wall_ms(ours))
    b.append(wall_ms(peer))
    c.append(wall_ms(peer, f"{work}/peer.iso"))
sizes = os.path.getsize(f"{work}/ours.iso"), os.path.getsize(f"{work}/peer.iso")
print(f"image bytes: qlrun {sizes[0]}, xorriso {sizes[1]}")
for name, times in (("qlrun", a), ("xorriso", b), ("xorriso+fsync", c)):
    print(f"{name:14} median {statistics.median(times):8.0f} ms  {sorted(round(x) for x in times)}")
print(f"ratio to xorriso        median {statistics.median(x / y for x, y in zip(a, b)):.2f}")
print(f"ratio to xorriso+fsync  median {statistics.median(x / y for x, y in zip(a, c)):.2f}")
PY
