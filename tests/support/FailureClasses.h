// Test support for a tool package's failure-class test: each way a run of an outside tool goes
// wrong, played by the fake tool of tests/faketools (FakeTool.cpp says what its steps do), and
// what the user must see of it. Disk full is the fake file system (tests/support/FakeFileSystem.h)
// failing the action's own write before the tool would run: a real process cannot see the fake's
// files.
//
//   for (const TFailureCase& c : FailureCases()) {
//     SCOPED_TRACE(c.Name);
//     ... point the action at c.Class == TFailureClass::ProgramMissing ? missing : FakeTool(dir, "x", c.Steps) ...
//     ExpectFailureTold(ok, texts, {program, c.Cause});
//   }
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "tests/support/FakeFileSystem.h"
#include "core/actions/TestSupport.h"

namespace ql::testsupport {

enum class TFailureClass { ProgramMissing, ExitsNonZero, Killed, OutputCut, DiskFull };

struct TFailureCase {
  TFailureClass Class;
  const char* Name;
  // The tool's scenario; for DiskFull one that would succeed, since the run must not get so far (a
  // tool whose success needs more, such as output to parse, puts its own).
  std::vector<std::string> Steps;
  // What the messages tell of the cause, beside the program's or the file's name; empty where the
  // package's own message says it (the exit code's text, "does not exist").
  String Cause;
};

// The fake tool of the build, beside the test program in the build's bin folder.
inline std::string FakeToolProgram() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + "faketool";
}

// A tool `name` in `folder` (which must exist): a link to the fake tool, with its scenario beside
// it. Answers the tool's path.
inline std::string FakeTool(const std::string& folder, const std::string& name, const std::vector<std::string>& steps) {
  const std::string path = folder + "/" + name;
  ::unlink(path.c_str());
  EXPECT_EQ(::symlink(FakeToolProgram().c_str(), path.c_str()), 0) << path;
  std::ofstream scenario(path + ".scenario", std::ios::trunc);
  for (const std::string& step : steps) scenario << step << "\n";
  return path;
}

// The rows every tool package runs. What a failing tool printed, on either stream, is shown where
// the action captures it. The cut output stops mid-line as the tool dies: what came is still
// shown, and the death is told.
inline std::vector<TFailureCase> FailureCases() {
  return {
      {TFailureClass::ProgramMissing, "program missing", {}, String()},
      {TFailureClass::ExitsNonZero, "exits non-zero", {"stdout working", "stderr error: it broke", "exit 3"}, String()},
      {TFailureClass::Killed, "killed", {"stdout working", "kill 9"}, u"was killed by signal 9"},
      {TFailureClass::OutputCut, "output cut", {"stdout working", "stdout [Warning] cut off mid\\c", "kill 15"},
       u"was killed by signal 15"},
      {TFailureClass::DiskFull, "disk full", {"record calls.jsonl", "exit 0"}, u"No space left on device"},
  };
}

// The run failed, and its messages together hold every one of `told` (the program or the file,
// the cause).
inline void ExpectFailureTold(bool succeeded, const std::vector<String>& messages, const std::vector<String>& told) {
  EXPECT_FALSE(succeeded) << "a failed run reported a success";
  String all;
  for (const String& m : messages) all += m + u"\n";
  for (const String& t : told) {
    if (t.empty()) continue;
    EXPECT_NE(all.find(t), String::npos) << "not told: " << ToUtf8(t) << "\nin:\n" << ToUtf8(all);
  }
}

// Every text the action sent, each on a line of its own.
inline std::string SentTexts(const acttest::TRecordingContext& context) {
  std::string all;
  for (const acttest::TSent& m : context.Messages) all += ToUtf8(m.Text) + "\n";
  return all;
}

// The disk-full row: the action's first write fails on a fake file system that holds only
// `folder`; `run` (which gathers the messages) must fail and tell it, leave nothing written, and
// never start the tool, which records each call it gets in `calls`.
template <class Run>
void ExpectDiskFullStopsTheRunBeforeTheTool(const std::string& folder, const std::string& calls,
                                            std::vector<String>& messages, const std::vector<String>& told, Run run) {
  TFakeFileSystem disk;
  disk.AddDirectory(folder);
  disk.FailWrite(1);
  TFileSystemOverride use(disk);
  ExpectFailureTold(run(), messages, told);
  EXPECT_TRUE(disk.Files().empty()) << "a half-written file";
  struct stat st;
  EXPECT_NE(::stat(calls.c_str(), &st), 0) << "the tool ran without the file";
}

}  // namespace ql::testsupport
