#!/usr/bin/env bash
# No source or script of the tree grows past 1,000 lines: a file that long is split along its seams
# (CONTRIBUTING.md, "Names and format"). Generated pages and fuzz corpora are not sources. Exits 1
# naming each file.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' '*.py' '*.sh' '*CMakeLists.txt' \
    ':!fuzz/corpus' |
  xargs -0 wc -l |
  awk '$2 != "total" && $1 > 1000 { print $2 ": " $1 " lines; split it along its seams"; bad = 1 }
       END { exit bad }'
