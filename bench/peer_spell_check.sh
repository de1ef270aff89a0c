#!/usr/bin/env bash
# Whole-process comparison of a spell check, run by hand (never by CI):
#   qlrun on a project with one Spelling Check action over a text file (en_US, the default ignore
#   rules, the unknown words written to a words file), against `hunspell -d en_US -l` on the same
#   file, which prints every unknown word. Both read the whole file, split it into words and ask
#   hunspell about each; the action asks once per distinct word and keeps each unknown word once.
# The text: SIZE_MB megabytes of words drawn from the en_US dictionary, one in a hundred with two
# letters swapped. The sides run alternately RUNS times each; the medians and the ratio of the
# throughputs are printed, with the number of distinct unknown words each found.
# Usage: bench/peer_spell_check.sh [SIZE_MB] [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

SIZE_MB=${1:-10}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }
command -v hunspell >/dev/null || { echo "no hunspell: run scripts/setup.sh first" >&2; exit 1; }

mkdir -p "$WORK/machine" "$WORK/user"
printf '[KnownPackages]\npackages/propack.so=Professional actions\n' >"$WORK/machine/Quillon8.ini"
export QL_MACHINE_DIR="$WORK/machine" QL_USER_DIR="$WORK/user" LANG=C.UTF-8

python3 - "$SIZE_MB" "$WORK" <<'PY'
import random, sys
size, work = int(sys.argv[1]) * 1024 * 1024, sys.argv[2]
with open("/usr/share/hunspell/en_US.dic", encoding="utf-8") as f:
    words = [line.split("/")[0].strip() for line in list(f)[1:]]
words = [w for w in words if w.isalpha() and w.islower()]
rng = random.Random(8)
out, length, n = [], 0, 0
while length < size:
    w = rng.choice(words)
    if n % 100 == 99 and len(w) > 3:
        i = rng.randrange(len(w) - 1)
        w = w[:i] + w[i + 1] + w[i] + w[i + 2:]
    out.append(w)
    length += len(w) + 1
    n += 1
    if n % 12 == 0:
        out.append(".\n")
with open(work + "/text.txt", "w", encoding="utf-8") as f:
    f.write(" ".join(out))
with open(work + "/spell.qlp8", "w") as f:
    f.write("""project
begin
  name = "Spell bench"
  projectid = {7D2E1F30-4B5C-4D6E-9F70-8B9CAD0E1F31}
  target
  begin
    name = Default
    targetid = {7D2E1F30-4B5C-4D6E-9F70-8B9CAD0E1F32}
    rootaction
    begin
      action.spellcheck
      begin
        source = scFile
        sourcefile = "%s/text.txt"
        failifunknownwordsfound = false
        writeunknownwordstofile = true
        unknownwordfile = "%s/unknown.txt"
        id = {7D2E1F30-4B5C-4D6E-9F70-8B9CAD0E1F33}
      end
    end
  end
end
""" % (work, work))
PY

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
run_hunspell() { hunspell -d en_US -l "$WORK/text.txt" >"$WORK/hunspell.txt"; }

: >"$WORK/q.times"
: >"$WORK/h.times"
for ((i = 0; i < RUNS; i++)); do
  rm -f "$WORK/unknown.txt"
  seconds "$QLRUN" --no-log --quiet "$WORK/spell.qlp8" >>"$WORK/q.times"
  seconds run_hunspell >>"$WORK/h.times"
done
q=$(median <"$WORK/q.times")
h=$(median <"$WORK/h.times")
found_q=$(tail -c +4 "$WORK/unknown.txt" | tr -d '\r' | sort -u | wc -l)
found_h=$(sort -u "$WORK/hunspell.txt" | wc -l)
printf '%d MB: qlrun %7.3fs (%d distinct unknown words)   hunspell -l %7.3fs (%d)   throughput qlrun/hunspell %5.2f\n' \
  "$SIZE_MB" "$q" "$found_q" "$h" "$found_h" "$(echo "$h / $q" | bc -l)"
