#!/usr/bin/env bash
# Files are opened, replaced, renamed and removed through the file-system seam
# (platform/rtl/FileSystem.h), which replaces whole files atomically, never follows a link where
# it must not, and makes every descriptor close-on-exec. Lists each raw open, fopen, file stream,
# rename or unlink in core/, packages/, hosts/ and gitcred/ (tests left out) that the list below
# does not allow, and each entry of the list that no longer matches anything. Exits 1 when it
# finds any.
set -euo pipefail
cd "$(dirname "$0")/.."

# file|call|why it stays raw
allowed='
core/process/RunProcess.cpp|open|a child'"'"'s standard output and input: descriptors handed to the spawned program
core/process/RunProcess.cpp|unlink|the captured-output file of a child, made by the build temporary folder
core/process/Spawn.cpp|open|the program file checked on its descriptor before it is spawned
core/process/Impl.cpp|open|a child'"'"'s standard input file: a descriptor handed to the spawned program
core/process/WatchdogProgram.cpp|open|/proc reads of the processes the watchdog guards (a program of its own, without the core)
hosts/qlrun/ConsoleWriter.cpp|open|a non-blocking description of qlrun'"'"'s own console through /proc/self/fd
core/scripting/ShellObject.cpp|open|/dev/null, a device, as a child'"'"'s standard streams
core/foundation/BuildTempFolder.cpp|open|/proc/<pid>/stat, read to tell a live owner from a reused process id
core/foundation/Files.cpp|open|a unique temporary file claimed with O_EXCL and left for the caller to fill
core/foundation/FileDate.cpp|open|a descriptor only for the file times, read (statx) or set (futimens) on it, never its bytes
core/foundation/BufferedFileStream.cpp|open|the run-time library'"'"'s file stream: a descriptor opened in the mode its caller names
core/foundation/Utils.cpp|open|asks whether the INI file may be written, without writing it
packages/disc/media/IsoBurn.cpp|open|the file behind the stdio pseudo-drive, read block by block and erased in place as a medium is; /dev/null and an unnamed file as the standard streams of the image tool
packages/files/locks/RandomMutex.cpp|open|a lock file: the lock lives on the descriptor
packages/files/locks/RandomMutex.cpp|unlink|the lock file removed while its lock is held, checked to be the same file
hosts/qlrun/ActionsDoc.cpp|ofstream|the reference tool'"'"'s private INI file in a folder of its own, not the product'"'"'s
hosts/qlrun/Main.cpp|ifstream|a line of the reference text the program shows, read-only
gitcred/Optons.cpp|open|the key file, opened without following a link and checked on its descriptor; qlgitcred does not load the core
'

mapfile -t sources < <(find core packages hosts gitcred \( -name '*.cpp' -o -name '*.h' \) \
  ! -name '*_test.cpp' ! -name '*TestSupport.h' ! -path '*/bench/*' | sort)

awk -v allowed="$allowed" '
  BEGIN {
    n = split(allowed, rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] == "") continue
      split(rows[i], f, "|")
      if (f[3] == "") { printf "allow-list entry without a reason: %s\n", rows[i]; bad = 1 }
      allow[f[1] "|" f[2]] = 1
    }
  }
  {
    line = $0
    gsub(/"([^"\\]|\\.)*"/, "\"\"", line)  # texts hold no calls
    sub(/\/\/.*$/, "", line)
    # A member'"'"'s or another namespace'"'"'s open (Exiv2::ImageFactory::open) is not the system'"'"'s.
    while (match(line, /(^|[^A-Za-z0-9_.>:])(::|std::)?(open|openat|fopen|fdopen|freopen|creat|mkstemp|mkostemp|mkstemps|rename|renameat|renameat2|unlink|unlinkat|remove)[ \t]*\(|std::(i|o)?fstream|std::filebuf/)) {
      call = substr(line, RSTART, RLENGTH)
      rest = substr(line, RSTART + RLENGTH)
      line = rest
      sub(/^[^A-Za-z:]*/, "", call); sub(/^(::|std::)/, "", call); sub(/[ \t]*\($/, "", call)
      # std::remove(first, last, value) is the algorithm, not the file call.
      if (call == "remove" && rest ~ /,/) continue
      key = FILENAME "|" call
      if (key in allow) { used[key] = 1; continue }
      printf "%s:%d: raw %s outside the file seam\n", FILENAME, FNR, call
      bad = 1
    }
  }
  END {
    for (key in allow) if (!(key in used)) { printf "allow-list entry that matches nothing: %s\n", key; bad = 1 }
    exit bad
  }
' "${sources[@]}"
