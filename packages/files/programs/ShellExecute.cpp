// The shell execute action. The opener gets the file as its one argument, without a shell, so no
// part of the file name or of a variable value is read as shell syntax.
#include "packages/files/programs/ShellExecute.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

extern "C" char** environ;  // as <unistd.h> declares it, which a batch build may include first

namespace ql::filepack {

namespace {

constexpr int kWaitMs = 60000;
constexpr const Char* kWildcardsRefused =
    u"Wildcards are not allowed.  Use with the FileIterator action to perform action on multiple files.";

// The verbs an opener of files performs; the others have no handler on this desktop.
bool OpenerVerb(const String& verb) {
  return verb.empty() || SameText(verb, u"open") || SameText(verb, u"edit") || SameText(verb, u"explore");
}

std::string Opener() {
  const char* value = std::getenv("QL_SHELL_OPENER");
  return value && *value ? value : "xdg-open";
}

}  // namespace

QL_DEFINE_CLASS(TQLShellExecute, TQLAction) {
  using T = TQLShellExecute;
  b.SerializeAs(u"action.shell.execute");
  b.String(u"FileSpec", &T::GetFileSpec, &T::SetFileSpec);
  b.String(u"Action", &T::GetAction, &T::SetAction);
  b.String(u"Parameters", &T::GetParameters, &T::SetParameters);
  b.String(u"WorkingDir", &T::GetWorkingDir, &T::SetWorkingDir);
  b.Bool(u"WaitForCompletion", &T::GetWaitForCompletion, &T::SetWaitForCompletion).Default(false);
}

const TQLActionTypeInfo& TQLShellExecute::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Shell Execute", u"", false};
  return info;
}

String TQLShellExecute::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + FAction + u" " + FFileSpec + u" ]";
}

bool TQLShellExecute::ValidateFileSpec(const String& text) { return text.find_first_of(u"*?") == String::npos; }

bool TQLShellExecute::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FWildcardsRefused) {
    error->AddError(u"Filename", kWildcardsRefused, nullptr);
    return false;
  }
  if (!FFileSpec.empty()) return true;
  error->AddError(u"Filename", u"A filename has not been specified", nullptr);
  return false;
}

bool TQLShellExecute::Execute() {
  if (FWildcardsRefused) {
    LogError(kWildcardsRefused);
    return false;
  }
  const String file = ExpandExpression(FFileSpec, true);
  const String parameters = Trim(ExpandExpression(FParameters, true));
  const String workingDir = ExpandExpression(FWorkingDir, true);
  if (!winfiles::FileExists(ToUtf8(file))) {
    LogError(u"File does not exist: " + FFileSpec);
    return false;
  }
  if (!OpenerVerb(FAction)) {
    LogError(u"ShellExecute Failed with error: the verb \"" + FAction +
             u"\" has no handler on Linux; only \"open\", \"edit\" and \"explore\" are performed (they open the file)");
    return false;
  }
  // The opener takes a file only: parameters would be read as more files.
  if (!parameters.empty()) LogWarning(u"Parameters are not passed to the opener: " + parameters);

  const std::string opener = Opener();
  const std::string path = ToUtf8(file);
  const std::string dir = ToUtf8(workingDir);
  char* argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    LogError(u"ShellExecute Failed with error: " + FromUtf8(opener) + u": " + FromUtf8(std::strerror(rc)));
    return false;
  }
  if (!FWaitForCompletion) {
    // Reaped when it ends, so that no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (pidfd >= 0) {
    // Short slices, so that a stop of the build is noticed while waiting.
    ended = false;
    for (int waited = 0; !ended && waited < kWaitMs && !GetTerminated(); waited += 100) {
      pollfd p{pidfd, POLLIN, 0};
      ended = poll(&p, 1, 100) > 0;
    }
    close(pidfd);
  }
  if (!ended) {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    LogError(u"Timed Out waiting to " + FAction + u" " + file);
    return false;
  }
  waitpid(pid, nullptr, 0);
  return true;
}

}  // namespace ql::filepack
