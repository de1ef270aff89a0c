#!/usr/bin/env bash
# Gathers the projects the e2e suites write and run into tests/corpus/e2e, one file per distinct
# text, for e2e.plainpaths (which runs the folder both ways). The suites make new ids each run, so
# a fresh collection replaces most files: run it after a change to the suites, not to refresh:
#   bash scripts/collect_corpus.sh [ctest -R regex]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/corpus/e2e"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build "$root/build" -j6
(cd "$root/build" && QL_E2E_CORPUS="$work" ctest -R "${1:-^e2e\.}" -E '^e2e\.plainpaths$' -j6 --output-on-failure) || true
rm -rf "$out"
mkdir -p "$out"
cp "$work"/* "$out"/
echo "$(ls "$out" | wc -l) projects in $out"
