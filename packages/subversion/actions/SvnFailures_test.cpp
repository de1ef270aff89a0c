// How a Subversion run goes wrong, the failure classes of every tool package on info and on
// pinning externals: the client missing, exiting non-zero, killed, cut off mid-output, or the disk
// full under a file the action writes. The client is the fake tool under the name svn; the full
// disk is the fake file system. Each row checks what the user sees: the action fails, an error
// names what failed and why, and nothing is half-written.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/variables/Namespace.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/SvnTestSetup.h"
#include "packages/subversion/actions/PinExternals.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "tests/support/FailureClasses.h"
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

using testsupport::TFailureClass;

enum class TRun { Info, PinExternals };

// A failure class on one action, and what its errors must hold beside the class's cause.
struct TSvnFailure {
  TRun Action;
  testsupport::TFailureCase Case;
  std::vector<String> Errors;
};

// The start of the client's answer, printed before each failure: nothing the action keeps may come
// of a part.
std::vector<std::string> AnswerStart(TRun run) {
  if (run == TRun::Info)
    return {"stdout <?xml version=\"1.0\"?>", "stdout <info><entry path=\"wc\" revision=\"5\">"};
  return {"stdout <?xml version=\"1.0\"?>", "stdout <properties>"};
}

// The whole answer to propget, on which pinning goes on to write its file.
const std::vector<std::string> kPropget = {
    "stdout <?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "stdout <properties><target path=\"wc\"><property name=\"svn:externals\">-r5 http://h/r/lib lib</property>"
    "</target></properties>",
    "exit 0"};

// The shared rows on both actions (info writes no file: no disk full), with the client's answer
// before the failure, then the answers cut short with a clean exit, which only the parse sees.
std::vector<TSvnFailure> SvnFailures() {
  std::vector<TSvnFailure> rows;
  for (const TRun run : {TRun::Info, TRun::PinExternals}) {
    const String command = run == TRun::Info ? u"Subversion info" : u"Subversion propget";
    for (testsupport::TFailureCase c : testsupport::FailureCases()) {
      if (run == TRun::Info && c.Class == TFailureClass::DiskFull) continue;
      std::vector<String> errors;
      switch (c.Class) {
        case TFailureClass::ProgramMissing: errors = {u"svn - file does not exist!"}; break;
        case TFailureClass::ExitsNonZero: errors = {u"error: it broke", command + u" failed with return code 3"}; break;
        case TFailureClass::Killed: errors = {u"/svn was killed by signal 9 (Killed)"}; break;
        case TFailureClass::OutputCut: errors = {u"/svn was killed by signal 15 (Terminated)"}; break;
        case TFailureClass::DiskFull: errors = {u"Cannot write file \"", u"/externals.tmp\". No space left on device"};
      }
      // Info's own code line stays beside the kill; pinning's run is broken off before one is read.
      if (run == TRun::Info && c.Class == TFailureClass::Killed) errors.push_back(command + u" failed with return code 137");
      if (run == TRun::Info && c.Class == TFailureClass::OutputCut) errors.push_back(command + u" failed with return code 143");
      if (c.Class == TFailureClass::DiskFull) {
        c.Steps = kPropget;
      } else if (c.Class != TFailureClass::ProgramMissing) {
        std::vector<std::string> steps = AnswerStart(run);
        steps.insert(steps.end(), c.Steps.begin(), c.Steps.end());
        c.Steps = steps;
      }
      rows.push_back({run, c, errors});
    }
  }
  rows.push_back({TRun::Info,
                  {TFailureClass::OutputCut, "answer cut, clean exit",
                   {"stdout <?xml version=\"1.0\"?>", "stdout <info><entry path=\"wc\" revision=\"5\"\\c", "exit 0"}, String()},
                  {u"Failed to load Subversion output as XML"}});
  rows.push_back({TRun::PinExternals,
                  {TFailureClass::OutputCut, "answer cut, clean exit",
                   {"stdout <?xml version=\"1.0\"?>", "stdout <properties><target path=\"wc\"><property\\c", "exit 0"}, String()},
                  {u"Failed to load externals output as XML"}});
  return rows;
}

// "Info" and "program missing" make "InfoProgramMissing".
std::string RowName(const ::testing::TestParamInfo<TSvnFailure>& info) {
  std::string name = info.param.Action == TRun::Info ? "Info" : "Pin";
  bool upper = true;
  for (const char ch : std::string(info.param.Case.Name)) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    upper = false;
  }
  return name;
}

class SvnFailureTest : public ::testing::TestWithParam<TSvnFailure> {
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
  void InstallClient(const std::vector<std::string>& steps) {
    std::vector<std::string> recorded = {"record calls.jsonl"};
    recorded.insert(recorded.end(), steps.begin(), steps.end());
    testsupport::FakeTool(FFolder.Str(), "svn", recorded);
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
  const TSvnFailure& row = GetParam();
  const testsupport::TFailureCase& c = row.Case;
  if (c.Class != TFailureClass::ProgramMissing) InstallClient(c.Steps);
  FGlobal->SetSubversionLocation(FromUtf8(FFolder.Str()));
  std::shared_ptr<TQLAction> action;
  if (row.Action == TRun::Info) {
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
  if (c.Class == TFailureClass::DiskFull) {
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
  std::vector<String> told = row.Errors;
  if (!c.Cause.empty()) told.push_back(c.Cause);
  for (const String& part : told)
    EXPECT_NE(errors.find(part), String::npos) << ToUtf8(part) << "\n" << ToUtf8(errors);
  // Nothing kept from a run that went wrong: the variable as it was, no property set from a
  // file that could not be written, no file left behind.
  EXPECT_EQ(FNameSpace->GetVariableValue(u"Revision").AsString(), u"old");
  EXPECT_EQ(Calls().find("propset"), std::string::npos) << Calls();
  for (const std::string& file : fs.Files()) EXPECT_EQ(file.find("externals.tmp"), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(ByClass, SvnFailureTest, ::testing::ValuesIn(SvnFailures()), RowName);

}  // namespace
}  // namespace ql::svnpack
