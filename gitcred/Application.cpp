// The credential helper's flow and its exit codes.
#include "gitcred/Application.h"

#include <unistd.h>

#include <string>

#include "core/appservices/commandline/Options.h"
#include "gitcred/Optons.h"
#include "gitcred/RemoteDetails.h"

namespace ql::gitcred {

namespace {

// Sent straight to the descriptor in one call. The result is dropped because there is nowhere left
// to report to; the exit code still tells the caller.
void WriteError(const String& line) {
  std::string bytes = ToUtf8(line);
  bytes += '\n';
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, bytes.data(), bytes.size());
}

// The parser's error text ends every line in CR LF; one line each on standard error.
String WithoutTrailingLineEnd(String text) {
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

}  // namespace

// The details come after the request because they overwrite the user name it brought. A false from
// SetCredentials is no error here: the answer is then just quit=true, with kExitAnswered.
int HandleGitRequest(const std::shared_ptr<ILogger>& log, const String& key) {
  TRemoteDetails details(log);
  details.ReadStdIn();
  details.SetCredentials(key);
  details.WriteStdOut();
  return kExitAnswered;
}

int TApplication::Run(const std::vector<String>& arguments) {
  auto log = std::make_shared<TDefaultLogger>();
  RegisterCommandLineOptions();
  auto result = TOptionsRegistry::Parse(arguments);
  String errors = result->GetHasErrors() ? WithoutTrailingLineEnd(result->GetErrorText()) : String();
  // Only when the parser itself had no complaint, so its text is not replaced.
  if (errors.empty() && !KeyGiven()) errors = u"Required option [key] was not specified";
  if (!errors.empty()) {
    WriteError(u"CommandLine : " + errors);
    return kExitCommandLine;
  }
  // An exact match: any other operation leaves before the key is resolved or standard input read.
  if (GitOperation != u"get") return kExitNotGet;
  try {
    // The key is resolved first, so an unusable key source ends with kExitFailed before the
    // request is read.
    return HandleGitRequest(log, ResolveDetailsKey());
  } catch (const ERequestError& e) {
    WriteError(u"qlgitcred: " + e.Message());
    return kExitBadRequest;
  } catch (const Exception& e) {
    WriteError(u"qlgitcred: " + e.Message());
    return kExitFailed;
  }
}

}  // namespace ql::gitcred
