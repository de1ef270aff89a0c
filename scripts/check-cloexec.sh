#!/usr/bin/env bash
# Every descriptor the product opens must be close-on-exec: the engine spawns children, and they
# inherit every other one. Lists each call in core/ and platform/ (tests left out) that opens a
# descriptor without saying so, and each whole-file writer of projects, side files, registry
# hives and INI files that rewrites in place instead of going through the file-system seam.
# Exits 1 when it finds any.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(find base core platform \( -name '*.cpp' -o -name '*.h' \) \
  ! -name '*_test.cpp' ! -name '*TestSupport.h' | sort)

status=0
awk '
  function report(what) { printf "%s:%d: %s\n", FILENAME, start, what; bad = 1 }
  # A call statement runs from its name to the first ";" (comments dropped).
  {
    line = $0
    sub(/\/\/.*$/, "", line)
    if (pending != "") {
      pending = pending " " line
      if (index(line, ";")) { check(pending); pending = "" }
      next
    }
    if (match(line, /(^|[^A-Za-z0-9_.>])(::)?(open|openat|mkostemp|mkostemps|socket|socketpair|accept4|pipe2|dup3|fopen|fdopen|freopen|memfd_create|eventfd|epoll_create1|inotify_init1|signalfd|timerfd_create)[ \t]*\(/)) {
      start = FNR
      pending = substr(line, RSTART)
      if (index(pending, ";")) { check(pending); pending = "" }
    }
    if (match(line, /(^|[^A-Za-z0-9_.>])(::)?(mkstemp|mkstemps|opendir|pipe|dup|dup2|accept|creat|tmpfile|popen|epoll_create|inotify_init)[ \t]*\(|std::(i|o)?fstream/)) {
      start = FNR
      report("opens a descriptor that cannot be made close-on-exec")
    }
  }
  function check(stmt) {
    if (stmt ~ /(^|[^A-Za-z0-9_])(::)?(fopen|fdopen|freopen)[ \t]*\(/) {
      if (stmt !~ /"[rwa+bx]*e[rwa+bxe]*"/) report("fopen mode without \"e\"")
    } else if (stmt !~ /CLOEXEC/) {
      report("no close-on-exec flag")
    }
  }
  END { exit bad }
' "${sources[@]}" || status=1

# Files of projects, side files, registry hives and INI files are replaced whole by the seam.
writers=(core/project platform/win/Registry.cpp platform/win/PrivateProfile.cpp
         core/foundation/IniFile.cpp core/foundation/XML.cpp core/foundation/XML.Document.cpp
         core/foundation/XML.Routines.cpp core/foundation/XML.XSLT.cpp)
if grep -rnE 'O_TRUNC|fmCreate|"wb?e?"|TFileWriter|mkstemp' "${writers[@]}" \
     --include='*.cpp' --include='*.h' --exclude='*_test.cpp' --exclude='*TestSupport.h'; then
  echo "a whole-file writer above rewrites in place instead of replacing through the file system"
  status=1
fi
exit $status
