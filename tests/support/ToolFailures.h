// Test support for the ways an outside program fails an action: the fake tool (tests/faketools)
// placed under a tool's name with the scenario of each failure class, and the texts the action sent.
//
// A test binary that uses it is built with QL_FAKETOOL set to the fake tool's path. Disk full has
// no scenario: the action's own write fails on the fake file system (tests/support/FakeFileSystem.h)
// before any tool runs, since a real process cannot see the fake's files.
#pragma once

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/actions/TestSupport.h"

#ifndef QL_FAKETOOL
#error "QL_FAKETOOL names the fake tool for the tests of tool failures"
#endif

namespace ql::testsupport {

enum class TToolFailure { Missing, NonZeroExit, Killed, OutputCut, DiskFull };

struct TToolFailureCase {
  TToolFailure Failure;
  const char* Name;
  // The fake tool's steps; empty for Missing (no tool is placed) and DiskFull (none runs).
  const char* Scenario;
};

// One scenario per class; each prints a line the test can look for before it fails.
inline const std::vector<TToolFailureCase>& ToolFailureCases() {
  static const std::vector<TToolFailureCase> cases = {
      {TToolFailure::Missing, "program missing", ""},
      {TToolFailure::NonZeroExit, "exits non-zero", "stdout working\nstderr error: it broke\nexit 3\n"},
      {TToolFailure::Killed, "killed", "stdout working\nkill 9\n"},
      {TToolFailure::OutputCut, "output cut", "stdout working\nstdout half a li\\c\nkill 15\n"},
      {TToolFailure::DiskFull, "disk full", ""},
  };
  return cases;
}

// Links the fake tool at `path` with its scenario beside it ("<path>.scenario").
inline void PlaceFakeTool(const std::string& path, const std::string& scenario) {
  ::unlink(path.c_str());
  if (::symlink(QL_FAKETOOL, path.c_str()) != 0) throw std::runtime_error("cannot link the fake tool at " + path);
  std::ofstream(path + ".scenario") << scenario;
}

// Every text the action sent, each on a line of its own.
inline std::string SentTexts(const acttest::TRecordingContext& context) {
  std::string all;
  for (const auto& m : context.Messages) all += ToUtf8(m.Text) + "\n";
  return all;
}

}  // namespace ql::testsupport
