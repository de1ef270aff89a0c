#!/usr/bin/env bash
# Builds a libFuzzer target with clang and AddressSanitizer and runs it for a bounded time from
# its seed corpus. Usage: scripts/fuzz.sh [target] [seconds]   (default: expression_parser_fuzz 60)
# New inputs go to build-fuzz/corpus/<target>; crashes and hangs to build-fuzz/findings/<target>.
# A target may have fuzz/<target>.dict (a libFuzzer dictionary) and fuzz/<target>.options (more
# libFuzzer flags, which override the defaults below). QL_JOBS caps the build's jobs.
# Undefined behaviour stops a run like a crash, with the input saved: the build does not recover
# from it (-fno-sanitize-recover, checked before the run) and UBSAN_OPTIONS halts on what is left.
set -euo pipefail
target=${1:-expression_parser_fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seeds=$root/fuzz/corpus/${target%_fuzz}
seeds=${seeds/_parser/}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQL_FUZZ=ON -DQL_SANITIZE=address >/dev/null
cmake --build "$build" ${QL_JOBS:+-j"$QL_JOBS"} --target "$target" ubsan_halt_check
ctest --test-dir "$build" --no-tests=error -R '^fuzz\.UndefinedBehaviourHalts$' --output-on-failure >/dev/null ||
  { echo "the fuzz build does not stop at undefined behaviour" >&2; exit 1; }
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
[ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
extra=()
[ -f "$root/fuzz/$target.dict" ] && extra+=("-dict=$root/fuzz/$target.dict")
[ -f "$root/fuzz/$target.options" ] && read -r -a opts < "$root/fuzz/$target.options" && extra+=("${opts[@]}")
cd "$findings"
exec "$build/bin/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 "${extra[@]}"
