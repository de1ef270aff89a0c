#!/usr/bin/env bash
# A plug-in (an action package, a package's part, a test package) exports its extern "C" entry
# points and nothing else (cmake/plugin-exports.map). Lists each library given that defines a
# dynamic symbol of C++ or one of the linker's own data markers. Exits 1 when it finds any.
set -euo pipefail
status=0
for library in "$@"; do
  while read -r name; do
    case "$name" in
      _Z* | __bss_start | _edata | _end)
        echo "$library: exports $name"
        status=1
        ;;
    esac
  done < <(nm -D --defined-only --format=posix "$library" | cut -d' ' -f1)
done
exit $status
