// The Delphi compile action by failure class: the compiler missing, failing, killed, dying
// mid-line, and the configuration file it is handed not written for want of space.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/actions/TestSupport.h"
#include "packages/delphi/actions/DelphiCompilerAction.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/ActionHost.h"
#include "tests/support/DelphiTestSupport.h"
#include "tests/support/FailureClasses.h"
#include "tests/support/FakeFileSystem.h"

namespace ql::delphipack {
namespace {

using testsupport::TFailureClass;

// Runs the Delphi 7 compile action once per failure class with a fake or absent compiler, and
// checks that the run fails with messages that say why. The fixture writes a minimal project and
// an empty compiler folder. Run configures an action, executes it in a fresh host and hands back
// the result with the message texts. The test builds the list of expected texts for each case and
// leaves the comparison to the shared helpers.
class DelphiFailures : public testing::TDelphiTest {
 protected:
  void SetUp() override {
    TDelphiTest::SetUp();
    WriteFile(Path("src/App.dpr"), "program App;\nbegin\nend.\n");
    RealFileSystem().MakeDirectory(PathUtf8("d7/bin"));
  }
  // Delphi 7, its compiler the one the release's variable names.
  bool Run(const std::string& compiler, std::vector<String>& messages) {
    testsupport::TActionHost host;
    // The variable holds the full path of the compiler program, so each case can give the same
    // release a different one.
    host.Define(CompilerVersionToVariablePrefix(TCompilerVersion::Delphi7), FromUtf8(compiler));
    auto action = std::make_shared<TDelphiCompilerAction>();
    action->SetDelphiVersion(TCompilerVersion::Delphi7);
    action->SetProjectFile(Path("src/App.dpr"));
    action->SetRegenerateResource(false);
    action->SetUseProjectSettings({});
    const bool ok = host.Run(action);
    // Messages are appended, also after a failed run, so the caller passes an empty vector for
    // each case.
    for (const auto& m : host.Context->Messages) messages.push_back(m.Text);
    return ok;
  }
};

TEST_F(DelphiFailures, EveryClassFailsAndSaysWhy) {
  const std::string cfg = PathUtf8("src/App.cfg");
  for (const testsupport::TFailureCase& c : testsupport::FailureCases()) {
    SCOPED_TRACE(c.Name);
    // The missing program sits in a folder that is not created here; the other classes get a fake
    // dcc32.exe driven by the case's steps.
    const std::string tool = c.Class == TFailureClass::ProgramMissing
                                 ? PathUtf8("d7/bin/missing/dcc32.exe")
                                 : testsupport::FakeTool(PathUtf8("d7/bin"), "dcc32.exe", c.Steps);
    std::vector<String> messages;
    std::vector<String> told = {c.Cause, u"Compiler selected is : " + FromUtf8(tool)};
    switch (c.Class) {
      case TFailureClass::ProgramMissing: told.push_back(u"Delphi compiler not found"); break;
      case TFailureClass::ExitsNonZero: told.push_back(FromUtf8(tool) + u" returned exit code 3"); break;
      case TFailureClass::Killed: told.push_back(FromUtf8(tool) + u" was killed by signal 9 (Killed)"); break;
      case TFailureClass::OutputCut: told.push_back(u"[Warning] cut off mid"); break;
      // Assigned, not appended: the run ends at the configuration file, so the "Compiler selected"
      // text is not asked for.
      case TFailureClass::DiskFull: told = {c.Cause, u"Error creating cfg file : " + FromUtf8(cfg)}; break;
    }
    if (c.Class == TFailureClass::DiskFull) {
      // The run goes in as a callable, so the helper decides when it happens.
      testsupport::ExpectDiskFullStopsTheRunBeforeTheTool(PathUtf8("src"), PathUtf8("d7/bin/calls.jsonl"), messages, told,
                                                          [&] { return Run(tool, messages); });
    } else {
      testsupport::ExpectFailureTold(Run(tool, messages), messages, told);
    }
    // The configuration file of the run goes with it, and no backup stays.
    struct stat st;
    // stat gives 0 for a path that exists, so any other result means the file is gone.
    EXPECT_NE(::stat(cfg.c_str(), &st), 0);
    EXPECT_NE(::stat(PathUtf8("src/App.cfb").c_str(), &st), 0);
  }
}

}  // namespace
}  // namespace ql::delphipack
