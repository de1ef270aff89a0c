// How a Subversion run goes wrong, one row a failure class: the client missing, exiting non-zero,
// killed, cut off mid-output, or the disk full under a file the action writes. The client is the
// fake tool under the name svn; the full disk is the fake file system. Each row checks what the
// user sees: the action fails, an error names what failed and why, and nothing is half-written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/variables/Namespace.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/SvnTestSetup.h"
#include "packages/subversion/actions/PinExternals.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql::svnpack {
namespace {

// The fake file system, with the folders of the files written in it taken as there: the action's
// private folder is made for real, where the fake cannot see it.
class TSvnFakeFileSystem final : public TFakeFileSystem {
 public:
  void ReplaceFile(const std::string& path, std::string_view bytes, const TReplaceOptions& options = {}) override {
    AddDirectory(path.substr(0, path.rfind('/')));
    TFakeFileSystem::ReplaceFile(path, bytes, options);
  }
};

enum class TRun { Info, PinExternals };

struct TFailureCase {
  const char* Name;
  TRun Action;
  bool ProgramMissing;
  bool DiskFull;
  const char* Scenario;             // the fake client's steps, one a line
  std::vector<const Char*> Errors;  // each is part of some error the action sent
};

constexpr char kPropget[] =
    "stdout <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "stdout <properties><target path=\"wc\"><property name=\"svn:externals\">-r5 http://h/r/lib lib</property>"
    "</target></properties>\n";

class SvnFailureTest : public ::testing::TestWithParam<TFailureCase> {
 protected:
  static void SetUpTestSuite() { StartSvnTestCore(); }
  void SetUp() override {
    FGlobal = SubversionOptions();
    ASSERT_TRUE(FGlobal);
    FSavedLocation = FGlobal->GetSubversionLocation();
    FNameSpace->AddVariable(u"Revision", String(), btString, String(), String(), false, false, false, String(),
                            String());
    FNameSpace->SetVariableValue(u"Revision", Variant(String(u"old")));
    FRoot->SetVariableNameSpace(FNameSpace);
  }
  void TearDown() override { FGlobal->SetSubversionLocation(FSavedLocation); }

  // The fake client as <folder>/svn, its scenario beside it; every call is recorded.
  void InstallClient(const std::string& scenario) {
    ASSERT_EQ(::symlink(QL_FAKETOOL_PATH, (FFolder.Str() + "/svn").c_str()), 0);
    std::ofstream(FFolder.Str() + "/svn.scenario") << "record calls.jsonl\n" << scenario;
  }
  std::string Calls() const {
    std::ifstream in(FFolder.Str() + "/calls.jsonl");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  String Errors() const {
    String all;
    for (const acttest::TSent& m : FContext->Messages)
      if (m.Tag == TStatusTag::Error) all += m.Text + u"\n";
    return all;
  }
  bool Run(const std::shared_ptr<TQLAction>& action) {
    action->SetParent(FRoot);
    action->StartAction(FContext);
    const bool result = action->DoExecute();
    action->EndAction(result);
    return result;
  }

  testsupport::TTempFolder FFolder{"svnfail"};
  IQLSubversionOptionsPtr FGlobal;
  String FSavedLocation;
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot = std::make_shared<TRootAction>();
  std::shared_ptr<acttest::TRecordingContext> FContext = std::make_shared<acttest::TRecordingContext>();
};

TEST_P(SvnFailureTest, FailsSaysWhyAndLeavesNothingHalfWritten) {
  const TFailureCase& c = GetParam();
  if (!c.ProgramMissing) InstallClient(c.Scenario);
  FGlobal->SetSubversionLocation(FromUtf8(FFolder.Str()));
  std::shared_ptr<TQLAction> action;
  if (c.Action == TRun::Info) {
    auto info = std::make_shared<TQLSubversionInfo>();
    info->SetRevisionTargetVariable(u"Revision");
    info->SetPath(u"wc");
    action = info;
  } else {
    auto pin = std::make_shared<TQLSubversionPinExternal>();
    pin->SetSource(u"wc");
    action = pin;
  }

  TSvnFakeFileSystem fs;
  bool result = true;
  if (c.DiskFull) {
    // The client is a real program: the fake only has to know it is there.
    fs.AddFile(FFolder.Str() + "/svn", std::string(), 0755);
    fs.FailWrite(1, ENOSPC);
    TFileSystemOverride use(fs);
    result = Run(action);
  } else {
    result = Run(action);
  }

  EXPECT_FALSE(result);
  EXPECT_EQ(action->GetActionStatus(), bsError);
  for (const acttest::TSent& m : FContext->Messages) EXPECT_NE(m.Tag, TStatusTag::Success) << ToUtf8(m.Text);
  const String errors = Errors();
  for (const Char* part : c.Errors)
    EXPECT_NE(errors.find(part), String::npos) << ToUtf8(part) << "\n" << ToUtf8(errors);
  // Nothing kept from a run that went wrong: the variable as it was, no property set from a
  // file that could not be written, no file left behind.
  EXPECT_EQ(FNameSpace->GetVariableValue(u"Revision").AsString(), u"old");
  EXPECT_EQ(Calls().find("propset"), std::string::npos) << Calls();
  for (const std::string& file : fs.Files()) EXPECT_EQ(file.find("externals.tmp"), std::string::npos) << file;
}

const TFailureCase kFailures[] = {
    {"InfoProgramMissing", TRun::Info, true, false, "", {u"svn - file does not exist!"}},
    {"InfoExitsNonZero",
     TRun::Info,
     false,
     false,
     "stderr svn: E155007: 'wc' is not a working copy\nexit 1\n",
     {u"is not a working copy", u"Subversion info failed with return code 1"}},
    {"InfoKilled",
     TRun::Info,
     false,
     false,
     "stdout <?xml version=\"1.0\"?>\nstdout <info><entry path=\"wc\" revision=\"5\">\\c\nsleep 20\nkill 9\n",
     {u"Subversion info failed with return code 137"}},
    {"InfoOutputCut",
     TRun::Info,
     false,
     false,
     "stdout <?xml version=\"1.0\"?>\nstdout <info><entry path=\"wc\" revision=\"5\"\\c\nexit 0\n",
     {u"Failed to load Subversion output as XML"}},
    {"PinProgramMissing", TRun::PinExternals, true, false, "", {u"svn - file does not exist!"}},
    {"PinExitsNonZero",
     TRun::PinExternals,
     false,
     false,
     "stderr svn: E155007: 'wc' is not a working copy\nexit 1\n",
     {u"is not a working copy", u"Subversion propget failed with return code 1"}},
    {"PinKilled",
     TRun::PinExternals,
     false,
     false,
     "stdout <?xml version=\"1.0\"?>\nstdout <properties>\\c\nsleep 20\nkill 9\n",
     {u"Subversion propget failed with return code 137"}},
    {"PinOutputCut",
     TRun::PinExternals,
     false,
     false,
     "stdout <?xml version=\"1.0\"?>\nstdout <properties><target path=\"wc\"><property\\c\nexit 0\n",
     {u"Failed to load externals output as XML"}},
    {"PinDiskFull",
     TRun::PinExternals,
     false,
     true,
     kPropget,
     {u"Cannot write file \"", u"/externals.tmp\". No space left on device"}},
};

INSTANTIATE_TEST_SUITE_P(ByClass, SvnFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace ql::svnpack
