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
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFailures.h"

namespace ql::filepack {
namespace {

using testsupport::TToolFailure;

// The exclude lists of xcopy runs still in the build's temporary folder.
std::vector<std::string> ExcludeListsLeft() {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ToUtf8(TBuildTempFolder::Path()), ec))
    if (entry.path().filename().string().starts_with("xcp")) left.push_back(entry.path().string());
  return left;
}

TEST(FileToolFailures, EachClassFailsTheActionAndSaysWhy) {
  for (const testsupport::TToolFailureCase& row : testsupport::ToolFailureCases()) {
    SCOPED_TRACE(row.Name);
    testsupport::TTempFolder folder("fpfail");
    testsupport::TEnvironmentOverride env;
    const std::string tool = folder.Str() + "/xcopy.exe";
    if (row.Scenario[0] != '\0') testsupport::PlaceFakeTool(tool, row.Scenario);
    env.Set("QL_XCOPY", tool);
    std::filesystem::create_directories(folder.Str() + "/src");

    TFakeFileSystem fake;
    std::unique_ptr<TFileSystemOverride> useFake;
    if (row.Failure == TToolFailure::DiskFull) {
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
    host.Start(xcopy);
    const bool ok = xcopy->DoExecute();
    xcopy->EndAction(ok);
    useFake.reset();

    EXPECT_FALSE(ok);
    const std::string sent = testsupport::SentTexts(*host.Context);
    std::vector<std::string> expected;
    switch (row.Failure) {
      case TToolFailure::Missing: expected = {"Exe : " + tool + " - does not exist!"}; break;
      // xcopy's error output is not captured: it reaches the console's own.
      case TToolFailure::NonZeroExit: expected = {"working", "Action Failed\r\n" + tool + " returned : 3"}; break;
      // A tool ended by a signal returns 128 + the signal, as a shell shows it.
      case TToolFailure::Killed: expected = {"working", tool + " returned : 137"}; break;
      case TToolFailure::OutputCut: expected = {"working", "half a li", tool + " returned : 143"}; break;
      case TToolFailure::DiskFull:
        expected = {"Could not create temporary file for exclude list. Cannot write file \"",
                    "\". " + ToUtf8(SysErrorMessage(ENOSPC))};
        break;
    }
    for (const std::string& text : expected) EXPECT_NE(sent.find(text), std::string::npos) << text << "\n---\n" << sent;
    EXPECT_EQ(ExcludeListsLeft(), std::vector<std::string>{});
    EXPECT_EQ(fake.Files(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ql::filepack
