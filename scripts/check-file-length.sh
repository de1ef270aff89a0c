#!/usr/bin/env bash
# No source or script of the tree grows past 1,000 lines: a file that long is split along its seams
# (CONTRIBUTING.md, "Names and format"). Generated pages and fuzz corpora are not sources. Exits 1
# naming each file.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
while IFS= read -r -d '' file; do
  lines=$(wc -l < "$file")
  if (( lines > 1000 )); then
    echo "$file: $lines lines; split it along its seams"
    status=1
  fi
done < <(git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' '*.py' '*.sh' '*CMakeLists.txt' ':!fuzz/corpus')
exit $status
