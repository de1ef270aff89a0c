/*
 * Runs real programs through RunProcess and checks the returned code together with the text left
 * in the list. The fixture makes its own temporary folder the TMPDIR, so capture files left behind
 * can be counted there by their qlo prefix. The cases cover a captured run, a path with a blank, a
 * stop, a failed start and a run without waiting.
 */
#include "core/process/RunProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql {
namespace {

using testsupport::TTempFolder;

size_t QloFiles(const std::filesystem::path& folder) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("qlo", 0) == 0) ++n;
  return n;
}

// The temporary folder of the helper is the test's own, so that left-over capture files show.
class RunProcessTest : public testsupport::TTempFolderTest {
 protected:
  void SetUp() override { env_.Set("TMPDIR", dir_); }
  const TTempFolder& FTemp = folder_;
};

TEST_F(RunProcessTest, CapturesBothStreamsAndLeavesNoTemporaryFile) {
  TStringList output;
  EXPECT_EQ(RunProcess(u"/bin/sh", u"-c \"echo out; echo err >&2; exit 4\"", true, true, u"", &output, nullptr), 4u);
  EXPECT_EQ(output.Text(), u"out\r\nerr\r\n");
  EXPECT_EQ(QloFiles(FTemp.Path()), 0u);
}

TEST_F(RunProcessTest, QuotesAProgramPathWithABlank) {
  const std::filesystem::path folder = FTemp.Path() / "my tools";
  std::filesystem::create_directories(folder);
  const std::string tool = (folder / "tool").string();
  std::ofstream(tool) << "#!/bin/sh\necho \"ran $1\"\n";
  chmod(tool.c_str(), 0755);
  TStringList output;
  // The path goes in unquoted; split at its blank, it would name a program ending in "my", which
  // does not exist.
  EXPECT_EQ(RunProcess(FromUtf8(tool), u"arg", true, true, FromUtf8(FTemp.Str()), &output, nullptr), 0u);
  EXPECT_EQ(output.Text(), u"ran arg\r\n");
}

TEST_F(RunProcessTest, AStopEventEndsTheRunAsTerminated) {
  auto stop = std::make_shared<TQLEvent>();
  // Set before the start, the event ends the wait long before the 30 second sleep is over.
  stop->SetEvent();
  TStringList output;
  EXPECT_EQ(RunProcess(u"/bin/sh", u"-c \"echo never seen; sleep 30\"", true, true, u"", &output, stop), 999u);
  EXPECT_EQ(output.Text(), u"Process Terminated!\r\n");
}

TEST_F(RunProcessTest, AMissingProgramReturnsItsErrorAndSaysSo) {
  TStringList output;
  // 2 is ENOENT, which comes back from the child's failed exec.
  EXPECT_EQ(RunProcess(u"/no/such/program", u"", true, true, u"", &output, nullptr), 2u);
  EXPECT_EQ(output.Text(), u"Failed to execute program. Error : /no/such/program: No such file or directory\r\n");
  EXPECT_EQ(QloFiles(FTemp.Path()), 0u);
}

TEST_F(RunProcessTest, WithoutWaitingNothingIsCaptured) {
  TStringList output;
  output.Add(u"kept");
  // Without waiting, 0 says only that the program started, and the list keeps its earlier line.
  EXPECT_EQ(RunProcess(u"/bin/true", u"", true, false, u"", &output, nullptr), 0u);
  EXPECT_EQ(output.Text(), u"kept\r\n");
  EXPECT_EQ(QloFiles(FTemp.Path()), 0u);
}

}  // namespace
}  // namespace ql
