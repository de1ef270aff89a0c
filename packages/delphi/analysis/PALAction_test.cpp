// The Pascal Analyzer compiler table and options.
#include "packages/delphi/analysis/PALAction.h"

#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/appservices/options/Def.h"
#include "core/process/CommandLine.Builder.h"
#include "core/variables/Namespace.h"
#include "packages/delphi/analysis/PALOptions.h"
#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

// Pins down the compiler table, the options object and the command line that an action builds from
// both. The first two tests call the code directly. The command line tests go through Line, which
// seeds the stored settings, registers and loads the options, and only then creates the action and
// asks it for its command line.
TEST(PALCompilers, SwitchNamesAndDisplayNames) {
  const std::pair<int, const Char*> switches[] = {
      {0, u"CBP"},    {1, u"CD1"},       {7, u"CD7"},        {8, u"CD7"},      {9, u"CD9W"},           {12, u"CD10N"},
      {13, u"CD11W"}, {18, u"CDXE2W32"}, {23, u"CXDXE3OSX"}, {96, u"CD11W32"}, {106, u"CD11OSXARM64"}, {107, u""},
      {-1, u""},
  };
  // Ordinals 7 and 8 share one switch name, while 107 and -1 lie just outside the table on either
  // side and must give an empty string.
  for (const auto& [value, name] : switches) EXPECT_EQ(PalCompilerToString(value), name) << value;
  EXPECT_EQ(PalCompilerDisplayName(0), u"Borland Pascal 7 (or earlier)");
  EXPECT_EQ(PalCompilerDisplayName(8), u"Delphi 8 for .NET");
  EXPECT_EQ(PalCompilerDisplayName(106), u"Delphi 11 for OSX ARM 64-bits");
  EXPECT_EQ(QlEnumTypeInfo(static_cast<TPALCompilerVersion*>(nullptr)).Count(), 107);
}

TEST(PALOptionsObject, DefaultsAndModifiedOnlyOnChange) {
  TPALOptions options;
  EXPECT_TRUE(options.GetPALDebugLogging());
  EXPECT_EQ(options.GetPALVersion(), 9);
  EXPECT_EQ(options.GetDefaultCompiler(), CD11W32);
  // Writing the value already held must leave the object unmodified; the later change from 9 to 2
  // must mark it.
  options.SetPALVersion(9);
  EXPECT_FALSE(options.IsModified());
  options.SetPALVersion(2);
  EXPECT_TRUE(options.IsModified());
}

class PALCommandLine : public testing::TDelphiTest {
 protected:
  void SetUp() override {
    TDelphiTest::SetUp();
    FRoot->SetVariableNameSpace(FNameSpace);
  }
  String Line(int palVersion, const std::function<void(TQLPALAction&)>& set) {
    // A version other than 2 is seeded as 9, so callers choose between just these two.
    Seed(ktMachine, u"PAL", {{u"PALPath", u"/opt/pal"}, {u"PALVersion", palVersion == 2 ? u"2" : u"9"}});
    RegisterPALOptions();
    OptionsList()->LoadOptions();  // a page already registered keeps what it holds until loaded again
    auto action = std::make_shared<TQLPALAction>();
    action->SetParent(FRoot);
    // Set before the callback runs, so a test can still replace the project file.
    action->SetProjectFile(u"/p/app.pap");
    set(*action);
    auto builder = TCommandLine::Create();
    EXPECT_TRUE(action->GetCommandLine(builder));
    return builder->GetAsString();
  }
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot = std::make_shared<TRootAction>();
};

TEST_F(PALCommandLine, SwitchesInOrder) {
  EXPECT_EQ(Line(9, [](TQLPALAction& a) { a.SetCompiler(CD11W32); }), u"\"/p/app.pap\" /A- /FA /CD11W32");
  // Quoting differs by switch: the report root stays bare here, while the limits file and the
  // search folders are quoted, the folders even without a space in them.
  EXPECT_EQ(Line(2,
                 [](TQLPALAction& a) {
                   a.SetParseFiles(poMain);
                   a.SetIncludeFormFiles(true);
                   a.SetQuiet(true);
                   a.SetCompiler(cvD8);
                   a.SetReportRoot(u"/r");
                   a.SetReportFormat(XML);
                   a.SetLimitsFile(u"/l l.txt");
                   a.SetSearchFolders(u"/s;/t");
                 }),
            u"\"/p/app.pap\" /A+ /F- /Q /CD7 /R=/r /F=X /L=\"/l l.txt\" /S=\"/s;/t\"");
  // With version 2, poUsed gives /F+ and poMain above gives /F-, whereas version 9 writes poAll as
  // /FA.
  EXPECT_EQ(Line(2,
                 [](TQLPALAction& a) {
                   a.SetParseFiles(poUsed);
                   a.SetCompiler(cvBP);
                   a.SetExcludeFolders(u"/x");
                 }),
            u"\"/p/app.pap\" /A- /F+ /CBP /X=\"/x\"");
}

}  // namespace
}  // namespace ql::delphipack
