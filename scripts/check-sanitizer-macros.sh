#!/usr/bin/env bash
# Sanitizer builds are told apart through base/Sanitizers.h alone: it must answer under gcc and
# clang alike (clang defines no __SANITIZE_*__), and no other source may test those macros itself.
# Exits 1 on any fault.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
if git ls-files -z '*.cpp' '*.h' ':!base/Sanitizers.h' \
     | xargs -0 grep -nE '__SANITIZE_(ADDRESS|THREAD)__|__has_feature\((address|thread)_sanitizer'; then
  echo "test QL_ASAN / QL_TSAN from base/Sanitizers.h instead"
  status=1
fi

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include "base/Sanitizers.h"\nstatic_assert(QL_ASAN == WANT_ASAN && QL_TSAN == WANT_TSAN);\n' > "$probe/p.cpp"
for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null || continue
  for mode in "0 0" "1 0:-fsanitize=address" "0 1:-fsanitize=thread"; do
    want=${mode%%:*}
    flags=; [[ $mode == *:* ]] && flags=${mode#*:}
    if ! "$cxx" -std=c++20 -fsyntax-only -I. -DWANT_ASAN="${want% *}" -DWANT_TSAN="${want#* }" $flags \
         "$probe/p.cpp" 2>/dev/null; then
      echo "base/Sanitizers.h answers wrongly under $cxx ${flags:-without a sanitizer}"
      status=1
    fi
  done
done
exit $status
