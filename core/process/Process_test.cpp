/*
 * Runs real children, nearly all of them /bin/sh scripts, through TQLProcess and checks what the
 * caller gets back: the code returned by Execute, the state flags and the output. A test builds
 * the process with Shell, sets its options and a callback, and calls Execute, which delivers
 * output to the callback while it waits. The recorded output is compared after Execute has
 * returned. Tests that leave a sleeping child behind kill its process group themselves, using the
 * process ID as the group's ID.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/Exception.h"
#include "core/process/CommandLine.Builder.h"
#include "core/process/Impl.h"
#include "core/process/Logon.h"
#include "core/foundation/Utils.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

using testsupport::TTempFolder;

// Keeps each callback as one entry, so a test sees how lines were batched and not just their text.
// The lock is there because the two streams may be read by different threads; tests read Out and
// Err without it once the run is over.
class TRecorder : public IStdIOCallback {
 public:
  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess&, const String& data) override {
    std::lock_guard<std::mutex> guard(FLock);
    Out.push_back(data);
  }
  void OnStdErrData(IProcess&, const String& data) override {
    std::lock_guard<std::mutex> guard(FLock);
    Err.push_back(data);
  }
  std::vector<String> Out, Err;

 private:
  std::mutex FLock;
};

// A shell with one script: `sh -c "<script>" sh args...`.
std::shared_ptr<TQLProcess> Shell(const String& script, const std::vector<String>& args = {}) {
  auto process = std::make_shared<TQLProcess>();
  process->SetExecutable(u"/bin/sh");
  TCommandLine line;
  line.AddArgument(u"-c", script, TQuoted::qtDouble);
  // The shell takes the word after the script as $0, so the arguments added below begin at $1 and
  // "$@" holds exactly those.
  line.AddArgument(u"sh", u"", TQuoted::qtNone);
  // The argument is passed as the name with an empty value, so the name itself must be quoted to
  // keep blanks, or an empty argument, as one word.
  for (const String& arg : args) line.AddArgument(arg, u"", TQuoted::qtDouble)->SetQuoteName(true);
  process->SetParams(line.GetAsString());
  return process;
}

// True while the process exists and is not a zombie. A process that is gone has no stat file,
// which leaves the text empty and gives false.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold blanks or a ')', so the last one is
  // sought. In "123 (sh) S 1" the state letter is two characters after it.
  const size_t end = text.rfind(')');
  return end != std::string::npos && text.size() > end + 2 && text[end + 2] != 'Z';
}

TEST(Process, DeliversTenLinesAsBatchesOfOneEightAndOne) {
  auto process = Shell(u"for i in 1 2 3 4 5 6 7 8 9 10; do echo line$i; done");
  process->SetClock([] { return 100000u; });  // frozen: only the line count releases a batch
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 0u);
  // The first line goes out at once, the next eight are joined by CR LF into one callback, and the
  // tenth is released by the end of the run.
  EXPECT_EQ(recorder->Out,
            (std::vector<String>{u"line1", u"line2\r\nline3\r\nline4\r\nline5\r\nline6\r\nline7\r\nline8\r\nline9",
                                 u"line10"}));
}

TEST(Process, ReportsExitCodesAndKeepsStandardErrorApart) {
  auto process = Shell(u"echo out; echo err >&2; exit 3");
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 3u);
  EXPECT_EQ(process->GetLastReturn(), 3u);
  // A child that exits by itself, even with a code other than 0, does not count as terminated.
  EXPECT_FALSE(process->GetTerminated());
  EXPECT_EQ(recorder->Out, std::vector<String>{u"out"});
  EXPECT_EQ(recorder->Err, std::vector<String>{u"err"});
}

TEST(Process, TimeOutKillsTheWholeGroupWithTheGrandchild) {
  // $! is the ID of the background sleep, which the test needs to find the grandchild later; wait
  // keeps the shell itself alive past the timeout.
  auto process = Shell(u"sleep 30 & echo $!; wait");
  process->SetTimeout(300);
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), kProcessKilledReturnCode);
  EXPECT_TRUE(process->GetTimedOut());
  EXPECT_TRUE(process->GetTerminated());
  EXPECT_EQ(process->GetTerminateReturnCode(), kProcessKilledReturnCode);
  ASSERT_EQ(recorder->Out.size(), 1u);
  const pid_t grandchild = static_cast<pid_t>(std::stoi(ToUtf8(recorder->Out[0])));
  // Killing the shell alone would leave the sleep running for its 30 seconds, so both the
  // grandchild and the group are checked.
  EXPECT_FALSE(Alive(grandchild));
  EXPECT_FALSE(ProcessGroupHasMembers(static_cast<pid_t>(process->GetProcessID())));
}

TEST(Process, TimeOutWithoutTerminateLeavesTheChildRunning) {
  auto process = Shell(u"sleep 30");
  process->SetTimeout(50);
  process->SetTerminateOnTimeout(false);
  // There is no exit code yet, so the still-active code is returned although the timeout is
  // reported.
  EXPECT_EQ(process->Execute(), kProcessStillActive);
  EXPECT_TRUE(process->GetTimedOut());
  EXPECT_FALSE(process->GetTerminated());
  const pid_t pid = static_cast<pid_t>(process->GetProcessID());
  EXPECT_TRUE(Alive(pid));
  // The negative ID addresses the whole group; without this the sleep would outlive the test.
  kill(-pid, SIGKILL);
}

TEST(Process, TerminateEventAndTerminateFromAnotherThreadKillTheChild) {
  for (bool byEvent : {true, false}) {
    auto process = Shell(u"echo go; sleep 30");
    auto event = std::make_shared<TQLEvent>();
    process->SetTerminateEvent(event);
    // Runs OnFirst at the first output only. The exchange empties it before the call, so a later
    // batch cannot assign a new thread over one not yet joined, which would end the program.
    struct TStarter : TRecorder {
      std::function<void()> OnFirst;
      void OnStdOutData(IProcess& p, const String& data) override {
        TRecorder::OnStdOutData(p, data);
        if (OnFirst) std::exchange(OnFirst, nullptr)();
      }
    };
    auto recorder = std::make_shared<TStarter>();
    std::thread stopper;
    // The stop is asked for once "go" has arrived, which proves that the child is running. It
    // comes from a new thread, not from the handler, while Execute is still waiting.
    recorder->OnFirst = [&] {
      stopper = std::thread([&, byEvent] {
        if (byEvent)
          event->SetEvent();
        else
          process->Terminate();
      });
    };
    process->SetCallBack(recorder);
    EXPECT_EQ(process->Execute(), kProcessKilledReturnCode);
    // The thread refers to the process and the event of this round, so it must end before they go
    // out of scope.
    stopper.join();
    EXPECT_TRUE(process->GetTerminated());
    EXPECT_FALSE(process->GetTimedOut());
  }
}

TEST(Process, ArgumentsReachTheChildIntact) {
  TTempFolder folder;
  const std::string file = folder.Str() + "/argv";
  // Each one is a trap for quoting: blanks, quotes, a variable and a separator the shell must not
  // act on, a line break, a backslash at the end, an empty argument and a non-ASCII letter.
  const std::vector<String> args = {u"with blanks",  u"say \"hi\"", u"$HOME", u"a;b",
                                    u"line1\nline2", u"back\\",     u"",      u"\u00e9"};
  // printf repeats its format for each argument and ends each with a NUL. No argument can contain
  // that byte, so the file shows their borders even with line breaks or an empty argument.
  auto process = Shell(u"printf '%s\\0' \"$@\" > " + FromUtf8(file), args);
  EXPECT_EQ(process->Execute(), 0u);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const String& arg : args) expected += ToUtf8(arg) + '\0';
  EXPECT_EQ(bytes, expected);
}

TEST(Process, ADaemonHoldingStandardOutputOpenDoesNotHoldTheRun) {
  // The sleep inherits standard output and keeps the pipe open after the shell has ended, so end
  // of input cannot be what ends the run; the reader's bounded drain does.
  auto process = Shell(u"sleep 30 & echo started");
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 0u);
  EXPECT_EQ(recorder->Out, std::vector<String>{u"started"});
  // The shell is gone, but its ID still names the group as long as the sleep is in it.
  kill(-static_cast<pid_t>(process->GetProcessID()), SIGKILL);
}

TEST(Process, AppliesEnvironmentStartFolderAndInputFile) {
  TTempFolder folder;
  {
    // The inner block closes the stream, so the text is in the file before the child opens it.
    std::ofstream input(folder.Str() + "/in.txt");
    input << "from file\n";
  }
  // One output line for each setting: the variable, the start folder, and the input file copied by
  // cat.
  auto process = Shell(u"echo \"$QL_CHILD_VAR\"; pwd; cat");
  process->GetEnvironmentVariables().Add(u"QL_CHILD_VAR=set for the child");
  process->SetStartDir(FromUtf8(folder.Str()));
  process->SetInputFile(FromUtf8(folder.Str() + "/in.txt"));
  TStringList output;
  EXPECT_EQ(process->Execute(output), 0u);
  // The temporary folder may be reached through a symbolic link, so the expected path is the
  // resolved one.
  EXPECT_EQ(output.Text(), u"set for the child\r\n" + FromUtf8(std::filesystem::canonical(folder.Path()).string()) +
                               u"\r\nfrom file\r\n");
}

TEST(Process, WritesStandardInputThroughTheWriter) {
  auto process = Shell(u"read line; echo \"got $line\"");
  process->SetRedirectStdIn(true);
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  // Execute blocks this thread, so the input comes from another one. It starts before the child
  // does and repeats the call until WriteLn accepts the line.
  std::thread writer([&] {
    while (!process->WriteLn(u"hello")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(process->Execute(), 0u);
  writer.join();
  EXPECT_EQ(recorder->Out, std::vector<String>{u"got hello"});
}

TEST(Process, NotWaitingReturnsStillActiveWithAProcessID) {
  auto process = Shell(u"exit 0");
  process->SetWaitForCompletion(false);
  process->SetCallBack(std::make_shared<TRecorder>());
  // The script ends at once, yet its code 0 is not reported: a run that does not wait returns the
  // still-active code.
  EXPECT_EQ(process->Execute(), kProcessStillActive);
  EXPECT_NE(process->GetProcessID(), 0u);
}

TEST(Process, RefusesBadStartsWithClearErrors) {
  TTempFolder folder;
  const std::string plain = folder.Str() + "/not-executable";
  // The unnamed stream is closed at the end of the statement, so the file is complete before its
  // mode is set to one without any execute bit.
  std::ofstream(plain) << "echo no\n";
  chmod(plain.c_str(), 0644);
  struct Case {
    String executable;
    String startDir;
    bool impersonate;
    String message;
  };
  const Case cases[] = {
      {u"  ", u"", false, u"IProcess - Executable property not set"},
      {u"/no/such/tool", u"", false, u"Failed to execute program. Error : /no/such/tool: No such file or directory"},
      {u"no-such-tool-on-path", u"", false,
       u"Failed to execute program. Error : no-such-tool-on-path: No such file or directory"},
      {FromUtf8(plain), u"", false, u"Failed to execute program. Error : " + FromUtf8(plain) + u": Permission denied"},
      {u"/bin/true", u"/no/such/folder", false,
       u"Failed to execute program. Error : /bin/true: the working folder /no/such/folder does not exist"},
      // Refused before any start: without the privilege to change user, or for a user the system lacks.
      {u"/bin/true", u"", true,
       u"Failed to execute program /bin/true as user someone@DOMAIN. Error : " +
           (MissingUserChangePrivilege().empty() ? u"there is no user someone@DOMAIN on this system"
                                                 : MissingUserChangePrivilege())},
  };
  for (const Case& c : cases) {
    // Each refusal must read the same with and without a callback, that is, whether or not output
    // is captured.
    for (bool redirected : {false, true}) {
      TQLProcess process;
      process.SetExecutable(c.executable);
      process.SetStartDir(c.startDir);
      process.SetImpersonateUser(c.impersonate);
      // Set in every case but used only where impersonation is on; the messages give
      // DOMAIN\someone as someone@DOMAIN.
      process.SetImpersonateUserName(u"DOMAIN\\someone");
      if (redirected) process.SetCallBack(std::make_shared<TRecorder>());
      try {
        process.Execute();
        ADD_FAILURE() << "no error for " << ToUtf8(c.executable);
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
  }
}

TEST(Process, LargeOutputArrivesWhole) {
  // 4 MB without a line end: cut into bounded lines, counted, not kept.
  struct TCounter : IStdIOCallback {
    bool RequiresSync() override { return false; }
    void OnStdOutData(IProcess&, const String& data) override {
      Chars += static_cast<size_t>(std::count(data.begin(), data.end(), u'x'));
      // A callback may carry several lines joined by CR LF, so a text with n separators counts as
      // n + 1 lines.
      for (size_t at = data.find(u"\r\n"); at != String::npos; at = data.find(u"\r\n", at + 2)) ++Lines;
      ++Lines;
    }
    void OnStdErrData(IProcess&, const String&) override {}
    size_t Chars = 0;
    size_t Lines = 0;
  };
  auto process = Shell(u"head -c 4194304 /dev/zero | tr '\\0' 'x'");
  auto counter = std::make_shared<TCounter>();
  process->SetCallBack(counter);
  EXPECT_EQ(process->Execute(), 0u);
  EXPECT_EQ(counter->Chars, 4194304u);
  // 4194304 / 65536 = 64 pieces with nothing left over, so no shorter last line is added.
  EXPECT_EQ(counter->Lines, 4194304u / TOutputLineCutter::kMaxLine);
}

// The output pipes read by the waiting thread (the fast path) or by a thread per stream (the plain
// path) give the same lines, codes and states: interleaved streams, a last line without its end,
// more than a pipe holds, output written during a stop's grace period, and a stop asked for by
// the line handler itself (on the waiting thread, in the fast path).
TEST(Process, OutputServedByTheWaitingThreadMatchesReaderThreads) {
  struct TCase {
    const char16_t* Script;
    bool StopOnFirstLine;
  };
  // The trap scripts loop on shell builtins, so the shell can run its trap between two commands
  // without waiting for a foreground program to end.
  const TCase cases[] = {
      {u"echo out1; echo err1 >&2; echo out2; printf 'no end'; exit 4", false},
      {u"head -c 300000 /dev/zero | tr '\\0' 'y'; echo; echo tail >&2", false},
      {u"trap 'echo bye; echo gone >&2; exit 5' TERM; echo go; while :; do :; done", true},
      // More than a pipe holds, written after the stop: read while the kill waits for its end.
      {u"trap 'head -c 300000 /dev/zero | tr \"\\\\0\" z; exit 5' TERM; echo go; while :; do :; done", true},
  };
  // Asks for the stop inside the line handler, after recording the text, so "go" is kept. The
  // exchange clears the flag first: output that arrives during the stop does not ask again.
  struct TStopper : TRecorder {
    bool Stop = false;
    void OnStdOutData(IProcess& p, const String& data) override {
      TRecorder::OnStdOutData(p, data);
      if (std::exchange(Stop, false)) p.Terminate();
    }
  };
  struct TResult {
    uint32_t Code;
    bool Terminated;
    std::vector<String> Out, Err;
    // Compares the code, the flag and both lists, so a difference in how lines are batched fails
    // too.
    bool operator==(const TResult&) const = default;
  };
  auto run = [](const TCase& c, bool fast) {
    SetFastPathsOn(fast);
    auto process = Shell(c.Script);
    // With the clock frozen, elapsed time cannot release a batch; otherwise two equal runs could
    // group their lines differently.
    process->SetClock([] { return 100000u; });
    auto recorder = std::make_shared<TStopper>();
    recorder->Stop = c.StopOnFirstLine;
    process->SetCallBack(recorder);
    const uint32_t code = process->Execute();
    // The switch is not tied to this process object, so it is turned back on for the runs that
    // follow.
    SetFastPathsOn(true);
    return TResult{code, process->GetTerminated(), recorder->Out, recorder->Err};
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Script));
    const TResult fast = run(c, true);
    EXPECT_EQ(fast, run(c, false));
    EXPECT_EQ(fast.Terminated, c.StopOnFirstLine);
    // A stopped run gives the killed code even though its trap exits with 5. Of the others, the
    // script beginning with 'e' (echo) exits with 4 and the one beginning with 'h' (head) with 0.
    EXPECT_EQ(fast.Code, c.StopOnFirstLine ? kProcessKilledReturnCode : c.Script[0] == u'e' ? 4u : 0u);
  }
  const TResult first = run(cases[0], true);
  // "no end" has no LF and is delivered when the stream is completed, in the same batch as out2.
  EXPECT_EQ(first.Out, (std::vector<String>{u"out1", u"out2\r\nno end"}));
  EXPECT_EQ(first.Err, std::vector<String>{u"err1"});
  const TResult stopped = run(cases[2], true);
  // "bye" and "gone" are written by the trap after the stop was asked for, so both streams must
  // still be read during the grace period.
  EXPECT_EQ(stopped.Out, (std::vector<String>{u"go", u"bye"}));
  EXPECT_EQ(stopped.Err, std::vector<String>{u"gone"});
  const TResult flooded = run(cases[3], true);
  size_t zs = 0;
  // The cutter splits the run of 300000 into pieces, so the letters are summed over all entries. A
  // smaller sum would mean that output was lost while the kill waited.
  for (const String& text : flooded.Out) zs += static_cast<size_t>(std::count(text.begin(), text.end(), u'z'));
  EXPECT_EQ(zs, 300000u);
}

TEST(Process, NewProcessResolvesAFreshObjectEachTime) {
  IProcessPtr a = TProcess::NewProcess();
  IProcessPtr b = TProcess::NewProcess();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetTerminateReturnCode(), kProcessInitialTerminateCode);
  a->SetExecutable(u"\"/opt/my tools/x\"");
  // The quotes around the path are gone when it is read back, while the blank inside it stays.
  EXPECT_EQ(a->GetExecutable(), u"/opt/my tools/x");
}

TEST(DialogMonitor, TracksLivenessAndNeverReportsADialog) {
  auto process = Shell(u"exit 0");
  process->SetUseDialogMonitor(true);
  EXPECT_EQ(process->Execute(), 0u);
  IQLDialogMonitorPtr monitor = process->GetErrorDialogMonitor();
  ASSERT_TRUE(monitor);
  // Execute has waited for the child's end, so the monitor has nothing left to watch.
  EXPECT_FALSE(monitor->IsMonitoring());
  EXPECT_EQ(monitor->GetDialogState(), dsNoDialog);
  EXPECT_TRUE(monitor->GetDialogText().empty());
}

}  // namespace
}  // namespace ql
