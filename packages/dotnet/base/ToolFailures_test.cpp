// The ways an outside tool fails a .NET action, on the C# compiler: its program missing, a non-zero
// exit, killed by a signal, output cut off mid-line, and a disk full when the response file is
// written. Each fails the action with a message that names the program or file and the cause,
// shows what the tool printed, and leaves no half-written file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/actions/TestSupport.h"
#include "packages/dotnet/compilers/DirectCompilers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "tests/support/ActionHost.h"
#include "tests/support/FailureClasses.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

using testsupport::TFailureClass;

// One framework whose folder the test fills with tools.
class TFailureFrameworks final : public IDotNetFrameWorkInfoService {
 public:
  explicit TFailureFrameworks(const String& folder) {
    List.push_back(std::make_shared<TQLDotNetFrameWork>(u"v4.0", VersionToBigInt(u"v4.0"), folder, String(), String(),
                                                        String(), String(), u"v4.0", String(), this));
  }
  int GetInstalledFrameWorkCount() const override { return static_cast<int>(List.size()); }
  IQLDotNetFrameWorkPtr GetFrameWork(int index) const override { return List.at(static_cast<size_t>(index)); }
  IQLDotNetFrameWorkPtr GetFrameWorkByVersion(const String& version) const override {
    return SameText(version, u"v4.0") ? List[0] : nullptr;
  }
  IQLDotNetFrameWorkPtr GetHighestFramework() const override { return List[0]; }
  void Refresh() override {}
  std::vector<IQLDotNetFrameWorkPtr> List;
};

TEST(DotNetToolFailures, EachClassFailsTheActionAndSaysWhy) {
  for (const testsupport::TFailureCase& row : testsupport::FailureCases()) {
    SCOPED_TRACE(row.Name);
    testsupport::TTempFolder folder("dnfail");
    const std::string tools = folder.Str() + "/fw";
    std::filesystem::create_directories(tools);
    const std::string compiler = row.Class == TFailureClass::ProgramMissing
                                     ? tools + "/csc.exe"
                                     : testsupport::FakeTool(tools, "csc.exe", row.Steps);
    const auto frameworks = std::make_shared<TFailureFrameworks>(FromUtf8(tools + "/"));
    const IDotNetFrameWorkInfoServicePtr previous = ReplaceDotNetFrameWorkInfoService(frameworks);

    TFakeFileSystem fake;
    std::unique_ptr<TFileSystemOverride> useFake;
    const std::string project = row.Class == TFailureClass::DiskFull ? std::string("/p/") : folder.Str() + "/";
    if (row.Class == TFailureClass::DiskFull) {
      fake.AddDirectory("/p");
      fake.FailWrite();
      useFake = std::make_unique<TFileSystemOverride>(fake);
    }
    testsupport::TActionHost host;
    auto cs = std::make_shared<TQLCSharpCompilerAction>();
    cs->SetProjectDir(FromUtf8(project));
    cs->SetFiles(u"a.cs");
    cs->SetOutputFile(u"a.exe");
    const bool ok = host.Run(cs);
    useFake.reset();
    if (row.Class != TFailureClass::DiskFull) {
      // One that is not kept goes with its folder, whether or not the compiler ran.
      auto once = std::make_shared<TQLCSharpCompilerAction>();
      once->SetProjectDir(FromUtf8(project));
      once->SetFiles(u"a.cs");
      once->SetKeepResponseFile(false);
      testsupport::TActionHost other;
      other.Start(once);
      EXPECT_FALSE(once->DoExecute());
      ASSERT_FALSE(once->GetResponseFileName().empty());
      EXPECT_FALSE(std::filesystem::exists(winfiles::ExtractDir(ToUtf8(once->GetResponseFileName()))));
    }
    ReplaceDotNetFrameWorkInfoService(previous);

    EXPECT_FALSE(ok);
    const std::string sent = testsupport::SentTexts(*host.Context);
    std::vector<std::string> expected;
    switch (row.Class) {
      case TFailureClass::ProgramMissing: expected = {"Exe : " + compiler + " - does not exist!"}; break;
      case TFailureClass::ExitsNonZero:
        expected = {"working", "error: it broke", "Action Failed\r\n" + compiler + " returned : 3"};
        break;
      // A tool ended by a signal returns 128 + the signal, as a shell shows it, and its end is told.
      case TFailureClass::Killed:
        expected = {"working", compiler + " returned : 137", compiler + " was killed by signal 9 (Killed)"};
        break;
      case TFailureClass::OutputCut:
        expected = {"working", "[Warning] cut off mid", compiler + " returned : 143",
                    compiler + " was killed by signal 15 (Terminated)"};
        break;
      case TFailureClass::DiskFull:
        expected = {"Could not create the response file: /p/qlresp.rsp : Cannot write file \"/p/qlresp.rsp\". " +
                    ToUtf8(SysErrorMessage(ENOSPC))};
        break;
    }
    if (!row.Cause.empty()) expected.push_back(ToUtf8(row.Cause));
    for (const std::string& text : expected) EXPECT_NE(sent.find(text), std::string::npos) << text << "\n---\n" << sent;
    // The response file is all there or not there at all, and the compiler never runs without it.
    if (row.Class == TFailureClass::DiskFull) {
      EXPECT_EQ(fake.Files(), std::vector<std::string>{});
      EXPECT_FALSE(std::filesystem::exists(tools + "/calls.jsonl"));
    } else
      EXPECT_TRUE(std::filesystem::exists(folder.Str() + "/qlresp.rsp"));
  }
}

}  // namespace
}  // namespace ql::dotnetpack
