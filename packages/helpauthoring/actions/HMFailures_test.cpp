// The help compiler action by failure class: the compiler missing, failing, killed, dying mid-line,
// and its parameters file not written for want of space.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/appservices/options/Options.h"
#include "core/appservices/options/TestSupport.h"
#include "packages/helpauthoring/actions/HMActions.h"
#include "packages/helpauthoring/options/HM3Options.h"
#include "tests/support/ActionHost.h"
#include "tests/support/FailureClasses.h"
#include "tests/support/FakeFileSystem.h"

namespace ql::helpauthpack {
namespace {

using testsupport::TFailureClass;

// Checks that the help compiler action fails, and says why, for each shared failure case. The
// fixture registers the option page, and Run stores a compiler path in it, runs an action on the
// test project and hands back the result and the messages. The test adds the texts expected of
// this action to the cause that each case brings along.
class HMFailures : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    // HMOptions returns null while no page is registered, and Run dereferences its result without
    // a test.
    OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLHM3Options>(), u"HM3");
  }
  // Runs the version 7 compiler (its output captured) at `location` on a project of the folder.
  bool Run(const std::string& location, std::vector<String>& messages) {
    // The 7 here and hm7 below belong together: the action looks up the location stored under the
    // major version of its own setting.
    HMOptions()->GetImplementation()->SetLocation(7, FromUtf8(location));
    testsupport::TActionHost host;
    auto action = std::make_shared<TQLHM4Action>();
    action->SetHMVersion(hm7);
    action->SetCompileHTMLHelp(true);
    action->SetProjectFile(FromUtf8(Project()));
    const bool ok = host.Run(action);
    for (const auto& m : host.Context->Messages) messages.push_back(m.Text);
    return ok;
  }
  std::string Project() const { return dir_ + "/Manual.hmxz"; }
};

TEST_F(HMFailures, EveryClassFailsAndSaysWhy) {
  // The project has to exist, or Execute would stop at its own file check before reaching the
  // later failures.
  std::ofstream(Project()) << "<project/>";
  // This is the name ParametersFileOf derives from "Manual.hmxz".
  const std::string parameters = dir_ + "/ManualQL.ini";
  for (const testsupport::TFailureCase& c : testsupport::FailureCases()) {
    SCOPED_TRACE(c.Name);
    ::unlink(parameters.c_str());
    // The missing program lies in a folder of its own, so the file test in Execute fails and no
    // process is started.
    const std::string tool = c.Class == TFailureClass::ProgramMissing ? dir_ + "/missing/HelpMan"
                                                                       : testsupport::FakeTool(dir_, "HelpMan", c.Steps);
    std::vector<String> messages;
    std::vector<String> told = {c.Cause};
    switch (c.Class) {
      case TFailureClass::ProgramMissing: told.push_back(u"HM location not set, please check options."); break;
      // This is the start of the message Execute logs for exit code 3.
      case TFailureClass::ExitsNonZero: told.push_back(u"An error occurred, compilation could be completed"); break;
      case TFailureClass::Killed: told.push_back(FromUtf8(tool) + u" was killed by signal 9 (Killed)"); break;
      case TFailureClass::OutputCut:
        told.push_back(FromUtf8(tool));
        told.push_back(u"[Warning] cut off mid");  // what came before the end is shown
        break;
      case TFailureClass::DiskFull: told.push_back(FromUtf8(parameters)); break;
    }
    // Execute writes the parameters file before it starts the compiler, so a full disk has to end
    // the run without a call of the tool.
    if (c.Class == TFailureClass::DiskFull) {
      testsupport::ExpectDiskFullStopsTheRunBeforeTheTool(dir_, dir_ + "/calls.jsonl", messages, told,
                                                          [&] { return Run(tool, messages); });
    } else {
      testsupport::ExpectFailureTold(Run(tool, messages), messages, told);
    }
  }
}

}  // namespace
}  // namespace ql::helpauthpack
