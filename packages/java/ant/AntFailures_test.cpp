// The Ant action by failure class: Ant missing, failing, killed, dying mid-line, and its wrapper
// script not written for want of space.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/appservices/options/Options.h"
#include "core/appservices/options/TestSupport.h"
#include "core/foundation/Files.h"
#include "packages/java/ant/AntAction.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/ActionHost.h"
#include "tests/support/FailureClasses.h"
#include "tests/support/FakeFileSystem.h"

namespace ql::javapack {
namespace {

using testsupport::TFailureClass;

// Runs the whole action through a host, with the Ant location pointing at a fake tool, so the real
// wrapper script is written, started and removed.
class AntFailures : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    // AntOptions() gets its object from the options service, so the class must be registered
    // before Run sets the location.
    OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLAntOptions>(), u"ANTICON");
    std::ofstream(dir_ + "/build.xml") << "<project/>";
    RealFileSystem().MakeDirectory(dir_ + "/bin");
  }
  bool Run(const std::string& location, std::vector<String>& messages) {
    // With a location set, the search on PATH is not used; with both homes defined below, neither
    // has to be derived.
    AntOptions()->SetAntLocation(FromUtf8(location));
    testsupport::TActionHost host;
    host.Define(u"ANT_HOME", FromUtf8(dir_));
    host.Define(u"JAVA_HOME", u"/jdk");
    auto action = std::make_shared<TAntAction>();
    action->SetBuildFile(FromUtf8(dir_ + "/build.xml"));
    const bool ok = host.Run(action);
    for (const auto& m : host.Context->Messages) messages.push_back(m.Text);
    return ok;
  }
  // The wrapper scripts left in the build's temporary folder.
  static int Wrappers() {
    // Counts by the name prefix Execute gives the temporary file; the two must change together.
    TDirectoryListing listing;
    RealFileSystem().ListDirectory(ToUtf8(TBuildTempFolder::Path()), listing, false);
    int n = 0;
    for (const auto& e : listing.Entries) n += listing.Name(e).rfind("QLAntWrapper", 0) == 0;
    return n;
  }
};

TEST_F(AntFailures, EveryClassFailsAndSaysWhy) {
  for (const testsupport::TFailureCase& c : testsupport::FailureCases()) {
    SCOPED_TRACE(c.Name);
    const std::string tool = c.Class == TFailureClass::ProgramMissing ? dir_ + "/missing/bin/ant"
                                                                       : testsupport::FakeTool(dir_ + "/bin", "ant", c.Steps);
    std::vector<String> messages;
    std::vector<String> told = {c.Cause};
    switch (c.Class) {
      // Replaces the general cause instead of adding to it: the wrapper itself starts, and it is
      // the shell that misses the tool and ends with 127.
      case TFailureClass::ProgramMissing: told = {FromUtf8(tool), u"not found", u"ant returned exit code 127"}; break;
      case TFailureClass::ExitsNonZero: told.push_back(u"ant returned exit code 3"); break;
      // The shell reports 137 for a child ended by signal 9, and the wrapper subtracts 128.
      case TFailureClass::Killed: told.push_back(u"ant was killed by signal 9"); break;
      case TFailureClass::OutputCut: told.push_back(u"[Warning] cut off mid"); break;
      case TFailureClass::DiskFull: told.push_back(u"Failed to write out Ant.bat wrapper batch file"); break;
    }
    if (c.Class == TFailureClass::DiskFull) {
      const std::string temp = ToUtf8(TBuildTempFolder::Path());
      // The wrapper is written before anything starts, so a full disk must end the run with the
      // tool never called. The last character of the folder path is cut off first.
      testsupport::ExpectDiskFullStopsTheRunBeforeTheTool(temp.substr(0, temp.size() - 1), dir_ + "/bin/calls.jsonl", messages, told,
                                                          [&] { return Run(tool, messages); });
    } else {
      testsupport::ExpectFailureTold(Run(tool, messages), messages, told);
    }
    // Checked after each class, because Execute has to remove the file whether the run returns or
    // throws.
    EXPECT_EQ(Wrappers(), 0) << "a wrapper left behind";
  }
}

}  // namespace
}  // namespace ql::javapack
