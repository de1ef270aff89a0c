// The ways an outside tool fails a program action of the file package, on xcopy with an exclude
// list: its program missing, a non-zero exit, killed by a signal, output cut off mid-line, and a
// disk full when the exclude list is written. Each fails the action with a message that names the
// program or file and the cause, shows what the tool printed, and leaves no list behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/foundation/Files.h"
#include "packages/files/programs/XCopy.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/ActionHost.h"
#include "tests/support/FailureClasses.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql::filepack {
namespace {

using testsupport::TFailureClass;

// The exclude lists of xcopy runs still in the build's temporary folder.
std::vector<std::string> ExcludeListsLeft() {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ToUtf8(TBuildTempFolder::Path()), ec))
    if (entry.path().filename().string().starts_with("xcp")) left.push_back(entry.path().string());
  return left;
}

TEST(FileToolFailures, EachClassFailsTheActionAndSaysWhy) {
  for (const testsupport::TFailureCase& row : testsupport::FailureCases()) {
    SCOPED_TRACE(row.Name);
    testsupport::TTempFolder folder("fpfail");
    testsupport::TEnvironmentOverride env;
    const std::string tool = row.Class == TFailureClass::ProgramMissing
                                 ? folder.Str() + "/xcopy.exe"
                                 : testsupport::FakeTool(folder.Str(), "xcopy.exe", row.Steps);
    env.Set("QL_XCOPY", tool);
    std::filesystem::create_directories(folder.Str() + "/src");

    TFakeFileSystem fake;
    std::unique_ptr<TFileSystemOverride> useFake;
    if (row.Class == TFailureClass::DiskFull) {
      String temp = TBuildTempFolder::Path();
      temp.pop_back();
      fake.AddDirectory(ToUtf8(temp));
      fake.FailWrite();
      useFake = std::make_unique<TFileSystemOverride>(fake);
    }
    testsupport::TActionHost host;
    auto xcopy = std::make_shared<TQLXCopyAction>();
    xcopy->SetSource(FromUtf8(folder.Str() + "/src/*.txt"));
    xcopy->SetDestination(FromUtf8(folder.Str() + "/out"));
    xcopy->GetExcludeFiles().Add(u".bak");
    const bool ok = host.Run(xcopy);
    useFake.reset();

    EXPECT_FALSE(ok);
    const std::string sent = testsupport::SentTexts(*host.Context);
    std::vector<std::string> expected;
    switch (row.Class) {
      case TFailureClass::ProgramMissing: expected = {"Exe : " + tool + " - does not exist!"}; break;
      // xcopy's error output is not captured: it reaches the console's own.
      case TFailureClass::ExitsNonZero: expected = {"working", "Action Failed\r\n" + tool + " returned : 3"}; break;
      // A tool ended by a signal returns 128 + the signal, as a shell shows it, and its end is told.
      case TFailureClass::Killed:
        expected = {"working", tool + " returned : 137", tool + " was killed by signal 9 (Killed)"};
        break;
      case TFailureClass::OutputCut:
        expected = {"working", "[Warning] cut off mid", tool + " returned : 143",
                    tool + " was killed by signal 15 (Terminated)"};
        break;
      case TFailureClass::DiskFull:
        expected = {"Could not create temporary file for exclude list. Cannot write file \"",
                    "\". " + ToUtf8(SysErrorMessage(ENOSPC))};
        break;
    }
    if (!row.Cause.empty()) expected.push_back(ToUtf8(row.Cause));
    for (const std::string& text : expected) EXPECT_NE(sent.find(text), std::string::npos) << text << "\n---\n" << sent;
    EXPECT_EQ(ExcludeListsLeft(), std::vector<std::string>{});
    EXPECT_EQ(fake.Files(), std::vector<std::string>{});
    // xcopy never runs without its list.
    if (row.Class == TFailureClass::DiskFull) {
      EXPECT_FALSE(std::filesystem::exists(folder.Str() + "/calls.jsonl"));
    }
  }
}

}  // namespace
}  // namespace ql::filepack
