// The credential helper's flow: parse the command line, answer a "get", return the exit code.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"
#include "gitcred/Log.h"

namespace ql::gitcred {

// Exit codes. git takes the answer from standard output only when the helper exits with 0.
enum : int {
  kExitAnswered = 0,     // "get" answered, with or without credentials
  kExitCommandLine = 1,  // the command line did not parse
  kExitBadRequest = 1,   // standard input could not be read or held more than a request may
  kExitNotGet = 2,       // an operation other than "get": nothing read or written
  kExitFailed = 3,       // the key or the details could not be used, or anything else failed
};

class TApplication {
 public:
  TApplication() = delete;
  // Runs the helper on the given arguments (without the program name). Every diagnostic goes to
  // standard error: git parses standard output.
  static int Run(const std::vector<String>& arguments);
};

int HandleGitRequest(const std::shared_ptr<ILogger>& log, const String& key);

}  // namespace ql::gitcred
