// The run-process helper.
#include "core/process/RunProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/Exception.h"
#include "base/Format.h"
#include "core/process/Spawn.h"
#include "core/foundation/Files.h"

namespace ql {

namespace {
constexpr uint32_t kStoppedCode = 999;
constexpr int kKillGraceMs = 2000;
}  // namespace

uint32_t RunProcess(const String& programPath, const String& params, bool /*hideWindow*/, bool waitForProgram,
                    const String& startDir, TStringList* output, const TQLEventPtr& stopEvent) {
  const bool capture = output && waitForProgram;
  String tempFile;
  int outFd = -1;
  int nullFd = -1;
  // Runs after a failed start as well as after a finished run; descriptors already closed are -1
  // and so are skipped.
  auto cleanUp = [&] {
    if (outFd >= 0) close(outFd);
    if (nullFd >= 0) close(nullFd);
    outFd = nullFd = -1;
    if (!tempFile.empty()) unlink(ToUtf8(tempFile).c_str());
  };

  String line = programPath;
  // Quotes keep a path such as /opt/my tool one word when the line is split; a path that brings
  // its own quotes is split as given.
  if (programPath.find(u' ') != String::npos && programPath.find_first_of(u"\"'") == String::npos)
    line = u"\"" + programPath + u"\"";
  line += u" " + params;
  const std::vector<String> words = SplitCommandLine(line);

  TChildProcess child;
  // A blank line gives no words, so the start is skipped and ENOENT returned.
  int rc = words.empty() ? ENOENT : 0;
  try {
    if (capture) {
      tempFile = TFileInfo::GetTemporaryFileName(u"qlo", String());
      outFd = open(ToUtf8(tempFile).c_str(), O_WRONLY | O_CLOEXEC);
      nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (outFd < 0 || nullFd < 0) rc = errno;
    }
    if (rc == 0) {
      TSpawnRequest request;
      request.Program = ToUtf8(words[0]);
      for (size_t i = 1; i < words.size(); ++i) request.Arguments.push_back(ToUtf8(words[i]));
      request.WorkingDir = ToUtf8(startDir);
      request.EndWithParent = waitForProgram;
      if (capture) {
        // Reading /dev/null, the program meets end of input at once. Output and errors share one
        // descriptor, hence one file offset, so neither overwrites the other.
        request.StdIn = nullFd;
        request.StdOut = outFd;
        request.StdErr = outFd;
      }
      rc = child.Start(request);
    }
  } catch (const std::exception&) {
    // An exception must not pass for a successful start; an errno already found is kept.
    if (rc == 0) rc = EIO;
  }
  if (rc != 0) {
    cleanUp();
    if (output)
      output->Add(Format(u"Failed to execute program. Error : %s",
                         (words.empty() ? programPath : words[0]) + u": " + SysErrorMessage(rc)));
    return static_cast<uint32_t>(rc);
  }

  uint32_t result = 0;
  bool stopped = false;
  if (waitForProgram) {
    const TChildProcess::TWaitResult r = child.Wait(stopEvent ? stopEvent->Handle() : -1, -1, -1);
    if (r == TChildProcess::wrEvent) {
      // SIGTERM goes to the whole group, then SIGKILL if members remain after 2000 ms, so that
      // children in the program's group end too.
      child.KillGroup(kKillGraceMs);
      stopped = true;
      result = kStoppedCode;
    } else {
      result = static_cast<uint32_t>(child.ExitCode());
    }
  } else {
    // Takes the group off the watchdog, so that the program may outlive this process, and leaves
    // its pid to be reaped at later starts.
    child.Detach();
  }
  if (capture) {
    close(outFd);
    outFd = -1;
    // Whether the run was stopped is known from the stop, not from the code the program gave.
    if (stopped) {
      output->Add(u"Process Terminated!");
    } else {
      // A file that cannot be read does not change the result: the exit code is still returned.
      try {
        const String text = TFileReader::LoadFromFile(tempFile);
        output->SetText(text);
      } catch (const std::exception&) {
      }
    }
  }
  cleanUp();
  return result;
}

}  // namespace ql
