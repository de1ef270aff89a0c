// One credential request of git and its answer: read from standard input, filled from the
// encrypted details in the environment, written to standard output.
#pragma once

#include <memory>
#include <string>

#include "base/Exception.h"
#include "base/Text.h"
#include "gitcred/Log.h"

namespace ql::gitcred {

// The environment variable that holds the encrypted "user:password" details.
inline constexpr const char* kDetailsVariable = "*ql_git_details*";
// The same value under a name a shell keeps: git starts a helper with arguments through /bin/sh,
// and a shell such as dash drops the first name from the environment. Read when that is absent.
inline constexpr const char* kShellDetailsVariable = "QL_GIT_DETAILS";

// The details are there but do not decrypt with the key given.
QL_DECLARE_EXCEPTION(EDetailsError, Exception);
// Standard input could not be read, or held more than a request may.
QL_DECLARE_EXCEPTION(ERequestError, Exception);

// git's own requests are a few hundred bytes.
inline constexpr size_t kLongestRequest = 64 * 1024;

class TRemoteDetails {
 public:
  explicit TRemoteDetails(std::shared_ptr<ILogger> log) : FLog(std::move(log)) {}

  // Reads standard input to its end and takes the request's lines. Raises ERequestError when it
  // cannot be read or holds more than kLongestRequest bytes.
  void ReadStdIn();
  // Takes the request from a text (the lines up to the first empty one).
  void ReadRequest(StringView text);
  // Replaces the request's user name and password by the decrypted details; false, with the
  // request's values kept, when the variable is unset or empty or its text is too short to count.
  // Raises EDetailsError when the details do not decrypt with key.
  bool SetCredentials(const String& key);
  // The answer, each line ended by LF: the decrypted user name and password (none when nothing
  // was decrypted, never the request's own) and quit=true.
  String Answer() const;
  void WriteStdOut() const;

  const String& Username() const { return FUsername; }
  const String& Password() const { return FPassword; }

 private:
  String FQueryProtocol;
  String FQueryHost;
  String FQueryPath;
  String FUsername;
  String FPassword;
  bool FDecrypted = false;          // the user name is the decrypted one
  bool FPasswordDecrypted = false;  // and so is the password
  std::shared_ptr<ILogger> FLog;
};

}  // namespace ql::gitcred
