// How a child program starts and ends on this platform: the one rule that splits a command line
// into argv, the start without a shell into a process group of its own, the wait on a pidfd
// beside a stop event, and the kill of the whole group.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Text.h"

namespace ql {

struct TUserIdentity;
class TQLPipeReader;

// Splits a command line the way the tools' own start-up code does on the platform that the
// projects come from: arguments are separated by blanks or tabs outside double quotes; a double
// quote toggles quoting and is dropped; 2n backslashes before a double quote give n backslashes
// and the quote toggles, 2n+1 give n backslashes and a literal quote; inside quotes a doubled
// double quote is one literal quote; other backslashes are literal. A newline is an ordinary
// character. `QuoteArgument` is the inverse for one argument.
std::vector<String> SplitCommandLine(StringView commandLine);
// The argument in double quotes with embedded quotes and the backslashes before them escaped, so
// that SplitCommandLine gives it back unchanged whatever it holds.
String QuoteArgument(StringView argument);
// The argument as one piece of a command line: bare when SplitCommandLine gives it back as it is,
// else QuoteArgument's form. An empty argument stays one (as "").
String ArgumentText(StringView argument);

// Operands (files, folders, URLs) that a tool must never take as options. Tools with an
// end-of-options marker get kEndOfOptions before their operands; for the others a relative path
// that begins with "-" gets "./" in front, which names the same file. Anything else is returned
// unchanged.
inline constexpr const Char* kEndOfOptions = u"--";
String OperandPath(StringView path);
// True when a value would be read as an option: it begins with "-".
bool LooksLikeOption(StringView value);

// The full name of the program `name` in the first folder of this process's PATH that holds it as
// an executable regular file; empty when none does. Only absolute folders are searched: a relative
// entry would find a program in the working folder.
String FindProgramOnPath(StringView name);

// What one start needs. Descriptors of -1 are inherited from this process.
struct TSpawnRequest {
  std::string Program;                                    // a path, or a bare name looked up on PATH
  std::vector<std::string> Arguments;                     // argv[1...]
  std::string WorkingDir;                                 // empty: this process's
  const std::vector<std::string>* Environment = nullptr;  // nullptr: this process's
  int StdIn = -1;
  int StdOut = -1;
  int StdErr = -1;
  uint64_t Affinity = 0;  // 0: inherited
  // The child ends when this process dies, even by SIGKILL: the watchdog ends it with whatever it
  // started. Where no watchdog could be started, the child is killed when the thread that starts
  // it ends. Only for a child that the starting thread waits for.
  bool EndWithParent = false;
  // Another user's ids, groups first, taken by the child before its exec (the start then forks
  // rather than sharing this process's memory); nullptr: this process's. Needs the privilege
  // that MissingUserChangePrivilege (core/process/Logon.h) checks.
  const TUserIdentity* User = nullptr;
};

// One started child, the leader of its own process group. Thread-safety: one thread drives it;
// KillGroup may also be called from another thread while Wait runs.
class TChildProcess {
 public:
  enum TWaitResult { wrExited, wrEvent, wrTimeout };

  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // 0, or the errno of the failed start. The child starts with every signal at its default and
  // none blocked, whatever this process ignores or handles.
  int Start(const TSpawnRequest& request);
  pid_t Pid() const { return FPid; }
  bool Started() const { return FPid > 0; }

  // Waits for the child's end, one of the two event descriptors becoming readable (-1: none) or
  // the time-out (a negative time-out: none). Meanwhile the readers without a thread of their
  // own among outputs (nullptr entries allowed) are served as their pipes become readable.
  TWaitResult Wait(int eventHandle, int otherEventHandle, int64_t timeoutMs, TQLPipeReader* const* outputs = nullptr,
                   size_t outputCount = 0);
  // Non-blocking: true when the child has ended (and is reaped).
  bool HasExited();
  // The exit status; a child ended by a signal reports 128 + the signal number.
  int ExitCode() const { return FExitCode; }
  // The signal that ended the child; 0 when it exited.
  int TermSignal() const { return FTermSignal; }

  // SIGTERM to the group, up to graceMs for it to empty, then SIGKILL until it is empty (bounded).
  void KillGroup(int graceMs);
  // Leaves a running child to itself; it is reaped later, at a following start.
  void Detach();

 private:
  void Reap(bool block);

  pid_t FPid = -1;
  int FPidFd = -1;
  bool FReaped = false;
  int FExitCode = 0;
  int FTermSignal = 0;
};

// True while any process of the group, zombies aside, is alive.
bool ProcessGroupHasMembers(pid_t pgid);

}  // namespace ql
