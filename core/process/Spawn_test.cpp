#include "core/process/Spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/process/Watchdog.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/WinFiles.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

bool GroupAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && text.size() > end + 2 && text[end + 2] != 'Z';
}

template <class TCondition>
bool Within(std::chrono::milliseconds limit, TCondition condition) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A child outlives the thread that started it: with a watchdog running, the end of this process
// (not of a thread) ends it, through the watchdog, together with what it started.
TEST(ChildProcess, OutlivesTheStartingThreadWithAWatchdog) {
  for (bool endWithParent : {true, false}) {
    TChildProcess child;
    pid_t starter = 0;
    std::thread([&] {
      starter = static_cast<pid_t>(syscall(SYS_gettid));
      TSpawnRequest request;
      request.Program = "sleep";  // found on PATH
      request.Arguments = {"30"};
      request.EndWithParent = endWithParent;
      ASSERT_EQ(child.Start(request), 0);
    }).join();
    ASSERT_TRUE(child.Started());
    ASSERT_GT(WatchdogPid(), 0);
    // Once the thread is gone from the task list, its exit has sent whatever it sends.
    const std::string task = "/proc/self/task/" + std::to_string(starter);
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] { return !std::filesystem::exists(task); }));
    EXPECT_FALSE(Within(std::chrono::milliseconds(200), [&] { return child.HasExited(); }));
    EXPECT_TRUE(GroupAlive(child.Pid()));
    child.KillGroup(0);
  }
}

TEST(ChildProcess, StartsWithEverySignalAtItsDefault) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  struct sigaction oldSize {};
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGXFSZ, &ignore, &oldSize);
  sigset_t blocked, oldMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);

  const std::string out = std::filesystem::temp_directory_path() / ("qlspawn-" + std::to_string(getpid()));
  TSpawnRequest request;
  request.Program = "/bin/sh";
  request.Arguments = {"-c", "grep -E '^Sig(Ign|Blk):' /proc/self/status > '" + out + "'"};
  TChildProcess child;
  const int rc = child.Start(request);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGXFSZ, &oldSize, nullptr);
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(child.Wait(-1, -1, -1), TChildProcess::wrExited);
  std::ifstream file(out);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  EXPECT_EQ(text, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// A NUL would cut a text short at the system call: the start is refused before any child exists.
TEST(ChildProcess, RefusesATextWithNul) {
  const std::string nul("a\0b", 3);
  const std::vector<std::string> env = {"X=" + nul};
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE(field);
    TSpawnRequest request;
    request.Program = field == 0 ? "/bin/true" + nul : "/bin/true";
    if (field == 1) request.Arguments = {"-c", nul};
    if (field == 2) request.WorkingDir = "/tmp" + nul;  // "/tmp" alone is a folder
    if (field == 3) request.Environment = &env;
    TChildProcess child;
    EXPECT_EQ(child.Start(request), EINVAL);
    EXPECT_FALSE(child.Started());
  }
}

// A program written through the file seam and run at once, while other threads start children
// all the time: a child cloned while the file was open holds a writer on it until its exec, and
// running the file then would fail with ETXTBSY.
TEST(ChildProcess, RunsAProgramJustWrittenWhileOtherThreadsStartChildren) {
  testsupport::TTempFolder folder;
  std::atomic<bool> done{false};
  std::vector<std::thread> starters;
  for (int i = 0; i < 3; ++i)
    starters.emplace_back([&done] {
      TSpawnRequest request;
      request.Program = "/bin/true";
      while (!done.load()) {
        TChildProcess child;
        if (child.Start(request) == 0) child.Wait(-1, -1, -1);
      }
    });
  int failures = 0;
  for (int round = 0; round < 300 && failures == 0; ++round) {
    // Written by the seam, or copied into place, as Copy File(s) does, in turn.
    const std::string script = folder.Str() + "/run" + std::to_string(round) + ".sh";
    if (round % 2 == 0) {
      RealFileSystem().ReplaceFile(script, "#!/bin/sh\nexit 0\n", TReplaceOptions{.NewMode = 0700});
    } else {
      int error = 0;
      ASSERT_TRUE(winfiles::CopyFileWithProgress(folder.Str() + "/run" + std::to_string(round - 1) + ".sh", script,
                                                 true, nullptr, nullptr, error))
          << std::strerror(error);
    }
    TSpawnRequest request;
    request.Program = script;
    TChildProcess child;
    const int rc = child.Start(request);
    if (rc != 0) {
      ADD_FAILURE() << "round " << round << ": " << std::strerror(rc);
      ++failures;
    } else {
      child.Wait(-1, -1, -1);
    }
  }
  done.store(true);
  for (std::thread& starter : starters) starter.join();
}

TEST(SplitCommandLine, FollowsTheQuotingRule) {
  struct Case {
    const Char* line;
    std::vector<String> args;
  };
  const Case cases[] = {
      {u"", {}},
      {u"  a\tb  c ", {u"a", u"b", u"c"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"\"\" x", {u"", u"x"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\\\\server\\share x", {u"\\\\server\\share", u"x"}},  // backslashes without a quote are literal
      {u"a\\\"b", {u"a\"b"}},                                  // 2n+1 backslashes: a literal quote
      {u"\"a\\\\\" b", {u"a\\", u"b"}},                        // 2n backslashes: n, and the quote closes
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},                // a doubled quote inside quotes
      {u"a\nb c", {u"a\nb", u"c"}},                            // a newline is no separator
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << ToUtf8(c.line);
}

TEST(QuoteArgument, SurvivesTheSplitWhateverItHolds) {
  const Char* values[] = {u"",     u"plain",           u"a b",          u"say \"hi\"", u"ends\\",  u"ends\\\\",
                          u"\\\"", u"$HOME; rm -rf /", u"line1\nline2", u"tab\there",  u"'single'"};
  for (const Char* value : values) {
    const std::vector<String> back = SplitCommandLine(u"x " + QuoteArgument(value) + u" y");
    ASSERT_EQ(back.size(), 3u) << ToUtf8(value);
    EXPECT_EQ(back[1], value);
    EXPECT_EQ(SplitCommandLine(u"x " + ArgumentText(value) + u" y"), back) << ToUtf8(value);
  }
  EXPECT_EQ(ArgumentText(u"plain"), u"plain");
}

TEST(OperandPath, AnOperandNeverReadsAsAnOption) {
  struct Case {
    const Char* operand;
    const Char* passed;
  } cases[] = {
      {u"-x.cs", u"./-x.cs"},
      {u"--config-option=a:b:c=d", u"./--config-option=a:b:c=d"},
      {u"-", u"./-"},
      {u"a-b", u"a-b"},
      {u"/abs/-x", u"/abs/-x"},
      {u"svn://host/-repo", u"svn://host/-repo"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(OperandPath(c.operand), c.passed) << ToUtf8(c.operand);
}

// Only absolute folders count, and only an executable regular file in them.
TEST(FindProgramOnPath, TakesTheFirstAbsoluteFolderWithAnExecutableFile) {
  testsupport::TTempFolder dir("path");
  namespace fs = std::filesystem;
  const auto make = [&](const std::string& folder, fs::perms perms) {
    fs::create_directories(dir.Path() / folder);
    std::ofstream(dir.Path() / folder / "tool") << "#!/bin/sh\n";
    fs::permissions(dir.Path() / folder / "tool", perms);
  };
  make("plain", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir.Path() / "folder" / "tool");
  make("run", fs::perms::owner_all);
  make("later", fs::perms::owner_all);
  const char* old = getenv("PATH");
  const std::string saved = old ? old : "";
  // A relative entry that would hold the program in the working folder comes first.
  const std::string rel = fs::relative(dir.Path() / "run", fs::current_path()).string();
  const std::string path = rel + "::" + dir.Str() + "/missing:" + dir.Str() + "/plain:" + dir.Str() +
                           "/folder:" + dir.Str() + "/run:" + dir.Str() + "/later";
  setenv("PATH", path.c_str(), 1);
  const String found = FindProgramOnPath(u"tool");
  const String none = FindProgramOnPath(u"absent");
  const String empty = FindProgramOnPath(u"");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(found, FromUtf8(dir.Str() + "/run/tool"));
  EXPECT_EQ(none, u"");
  EXPECT_EQ(empty, u"");
}

}  // namespace
}  // namespace ql
