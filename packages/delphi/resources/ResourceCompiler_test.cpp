// The resource compiler's program choice and command lines.
#include "packages/delphi/resources/ResourceCompiler.h"

#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/variables/Namespace.h"

namespace ql::delphipack {
namespace {

// These tests check the choice of program and the argument text without starting a compiler.
// GetProgram works on a bare action, while GetCommandLine expands variables and so uses a fixture
// that places the action under a root with a namespace. Releases are given as plain ordinals,
// chosen on both sides of the limits: 13 and 14 around Delphi 2010, 29 and 30 around Delphi 13.
TEST(ResourceCompiler, ProgramByReleaseAndChoice) {
  struct TCase {
    int Version;
    TResCompiler Compiler;
    const Char* Program;
  };
  const TCase cases[] = {
      {4, resinator, u"/r/bin/brcc32.exe"},  // before Delphi 2010 only brcc32
      {13, rc, u"/r/bin/brcc32.exe"},
      {14, rc, u"/r/bin/rc.exe"},
      {26, cgrc, u"/r/bin/cgrc.exe"},
      {26, resinator, u"/r/bin64/resinator.exe"},
      {26, static_cast<TResCompiler>(9), u"/r/bin/brcc32.exe"},
  };
  for (const TCase& c : cases) {
    TBorlandResourceCompilerAction action;
    action.SetCompilerVersion(c.Version);
    action.SetResCompiler(c.Compiler);
    EXPECT_EQ(action.GetProgram(u"/r/"), c.Program) << c.Version;
  }
}

// The ordinals run from 0 to 30, which is 31 releases, and leaving out one gives the 30 expected.
// Names map to ordinals and not to list positions: "C++ Builder 6" is last in the list yet stores
// 8. "C++ Builder 7" is not offered, so it falls back to 2.
TEST(ResourceCompiler, VersionEditorUsesTheReleaseTableByOrdinal) {
  const auto versions = TResourceCompilerVersionEditor::Versions();
  ASSERT_EQ(versions.size(), 30u);  // every release but C++ Builder 7
  EXPECT_EQ(versions[5], TCompilerVersion::Delphi2005);
  EXPECT_EQ(versions.back(), TCompilerVersion::BCB6);
  EXPECT_EQ(TResourceCompilerVersionEditor::GetValue(5), u"C++ Builder 3");
  EXPECT_EQ(TResourceCompilerVersionEditor::GetValue(10), u"Delphi 2005");
  EXPECT_EQ(TResourceCompilerVersionEditor::GetValue(31), u"");
  EXPECT_EQ(TResourceCompilerVersionEditor::SetValue(u"C++ Builder 6"), 8);
  EXPECT_EQ(TResourceCompilerVersionEditor::SetValue(u"Delphi 10.3 Rio"), 26);
  EXPECT_EQ(TResourceCompilerVersionEditor::SetValue(u"C++ Builder 7"), 2);
}

// Expansion needs the variables of a root.
class ResourceCompilerLines : public ::testing::Test {
 protected:
  void SetUp() override { FRoot->SetVariableNameSpace(FNameSpace); }
  // The action is attached to FRoot, whose namespace SetUp has set, before a test asks for its
  // command line.
  std::shared_ptr<TBorlandResourceCompilerAction> Action() {
    auto action = std::make_shared<TBorlandResourceCompilerAction>();
    action->SetParent(FRoot);
    return action;
  }
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot = std::make_shared<TRootAction>();
};

TEST_F(ResourceCompilerLines, ByCompiler) {
  struct TCase {
    int Version;
    TResCompiler Compiler;
    const Char* Script;
    const Char* Line;
  };
  // The texts are compared exactly, blanks included: two follow -m because that option ends in a
  // blank and -i begins with one. A script path with a blank gets quotes, one without stays bare,
  // and one already quoted is not quoted twice.
  const TCase cases[] = {
      {26, brcc32, u"/a b/x.rc", u"-v -m  -i\"inc\" -fo\"o.res\" -r \"/a b/x.rc\""},
      {26, rc, u"/ab/x.rc", u"-v -i\"inc\" -fo\"o.res\" -r /ab/x.rc"},
      {26, resinator, u"\"/a b/x.rc\"", u"-v -i\"inc\" -fo\"o.res\" -r \"/a b/x.rc\""},
      {29, cgrc, u"x.rc", u"-v -m  -i\"inc\" -fo\"o.res\" -r x.rc"},
      {30, cgrc, u"x.rc", u"-v -m  -i\"inc\" -fo\"o.res\" -r -= ..\\bin64\\resinator.exe x.rc"},
  };
  for (const TCase& c : cases) {
    auto shared = Action();
    TBorlandResourceCompilerAction& action = *shared;
    action.SetCompilerVersion(c.Version);
    action.SetResCompiler(c.Compiler);
    action.SetVerboseOutput(true);
    action.SetEnableMBCS(true);
    // The blanks around "inc" must be gone from the -i option.
    action.SetIncludePath(u"  inc ");
    action.SetOutputFileName(u"o.res");
    action.SetExtraParams(u"-r");
    action.SetScriptFile(c.Script);
    EXPECT_EQ(action.GetCommandLine(), c.Line) << c.Version;
  }
  auto bare = Action();
  bare->SetScriptFile(u"x.rc");
  // With default settings there are no options, which leaves just the blank before the script.
  EXPECT_EQ(bare->GetCommandLine(), u" x.rc");
}

}  // namespace
}  // namespace ql::delphipack
