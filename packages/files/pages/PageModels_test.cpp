// The page models of the variable save/load and file-set copy pages, and where a file-set copy
// puts each file.
#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/startup/CoreModules.h"
#include "core/variables/Variable.h"
#include "core/variables/Namespace.h"
#include "core/variables/TestSupport.h"
#include "packages/files/files/FileSetCopyMove.h"
#include "packages/files/variables/VariablesSaveLoad.h"

namespace ql::filepack {
namespace {

// Adds the items one by one, so their order is kept and a separator inside an item would not split
// it.
TStringList List(std::initializer_list<const Char*> items) {
  TStringList list;
  for (const Char* item : items) list.Add(item);
  return list;
}

// Read lines up three things: the variables that exist, which become the rows, and the stored
// names with their parallel list of types. Names match without regard to case, so "ALPHA" checks
// the row "alpha" and gives it the third type, Boolean. "Gone" has no row, and "beta" was not
// stored, so its row is unchecked and shows String.
TEST(VariablesSaveLoadPage, TheGridChecksStoredNamesAndWritesBackOnlyCheckedRowsInGridOrder) {
  TVariablesSaveLoadPageModel page;
  const TStringList variables = List({u"zeta", u"Gone", u"ALPHA"});
  const TStringList types = List({u"Integer", u"String", u"Boolean"});
  page.Read({u"alpha", u"beta", u"Zeta"}, variables, &types);
  ASSERT_EQ(page.Rows.size(), 3u);
  EXPECT_TRUE(page.Rows[0].Checked);
  EXPECT_EQ(page.Rows[0].Type, u"Boolean");
  EXPECT_FALSE(page.Rows[1].Checked);
  EXPECT_EQ(page.Rows[1].Type, u"String");
  EXPECT_EQ(page.Rows[2].Type, u"Integer");
  // Until the grid is edited the label counts the stored names, the vanished one included.
  EXPECT_EQ(page.SelectedLabel(), u"3 variables selected");
  // From the first edit on the label counts checked rows. It still says 3, but now for alpha, beta
  // and Zeta, where before it stood for zeta, Gone and ALPHA.
  page.Check(1, true);
  EXPECT_EQ(page.SelectedLabel(), u"3 variables selected");
  page.Check(2, false);
  EXPECT_EQ(page.SelectedLabel(), u"2 variables selected");

  // Starts with an entry of its own to show that Write replaces the list and does not append to
  // it.
  TStringList written = List({u"old"}), writtenTypes;
  page.Write(written, &writtenTypes);
  EXPECT_EQ(written.CommaText(), u"alpha,beta");
  EXPECT_EQ(writtenTypes.CommaText(), u"Boolean,String");
}

// Two stored flags map to three buttons, and fail wins over create. The pair true, true therefore
// shows Fail and is written back as true, false.
TEST(VariablesLoadOptionsPage, MissingKeyButtons) {
  struct Case {
    bool fail, create;
    TMissingInIni shown;
  } cases[] = {{true, true, TMissingInIni::Fail},
               {true, false, TMissingInIni::Fail},
               {false, true, TMissingInIni::Write},
               {false, false, TMissingInIni::Ignore}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReadMissingInIni(c.fail, c.create), c.shown);
    // Both flags start as the opposite of the stored ones, so a flag that WriteMissingInIni left
    // untouched would not pass for a written one by keeping its stored value.
    bool fail = !c.fail, create = !c.create;
    WriteMissingInIni(c.shown, fail, create);
    EXPECT_EQ(fail, c.shown == TMissingInIni::Fail);
    EXPECT_EQ(create, c.shown == TMissingInIni::Write);
  }
}

TEST(FileSetCopyPage, ExistingFilesButtonsRoundTripEveryMode) {
  for (TCopyOverwriteMode mode : {owFail, owOverwrite, owReadOnly, owIgnore})
    EXPECT_EQ(WriteExistingFiles(ReadExistingFiles(mode)), mode);
  // owReadOnly has no button of its own: it is shown as Overwrite with the check box set, and that
  // pair has to turn back into owReadOnly.
  EXPECT_TRUE(ReadExistingFiles(owReadOnly).OverwriteReadOnly);
  EXPECT_EQ(ReadExistingFiles(owReadOnly).Button, TExistingFilesChoice::Overwrite);
  // The check box counts only with Overwrite.
  EXPECT_EQ(WriteExistingFiles({TExistingFilesChoice::Skip, true}), owIgnore);
}

// A password variable can reach the save by name or through SaveAll. In the second case no name is
// listed, so PW can be found only in the namespace; the last case shows that an unselected PW
// raises nothing.
TEST(VariablesSave, APasswordVariableNeedsAKey) {
  InitializeCoreModules();
  vartest::EnsureVariableTypes();  // once for the binary: another test may have made them
  auto ns = std::make_shared<TVariableNamespace>();
  ns->AddVariable(u"Name", String(), btString, String(), String(), false, false, false, String(), String());
  ns->AddVariable(u"PW", String(), btPassword, String(), String(), false, false, false, String(), String());
  struct Case {
    std::initializer_list<const Char*> variables;
    bool saveAll;
    const Char* key;
    const Char* errors;
  } cases[] = {
      {{u"Name", u"PW"},
       false,
       u"",
       u"\"EncryptionKey=Password variable \"\"PW\"\" is not written to the INI file without an encryption key\""},
      {{},
       true,
       u"",
       u"\"EncryptionKey=Password variable \"\"PW\"\" is not written to the INI file without an encryption key\""},
      {{u"Name", u"PW"}, false, u"key", u""},
      {{u"Name"}, false, u"", u""},
  };
  auto root = std::make_shared<TRootAction>();
  // The save action has no namespace of its own here; it is parented to this root, which carries
  // the one holding PW.
  root->SetVariableNameSpace(ns);
  for (const Case& c : cases) {
    auto save = std::make_shared<TQLVariablesSaveAction>();
    save->SetParent(root);
    save->SetINIFile(u"/tmp/v.ini");
    for (const Char* name : c.variables) save->GetVariables().Add(name);
    save->SetSaveAll(c.saveAll);
    save->SetEncryptionKey(c.key);
    // A new object for each case, so errors reported in one do not show up in the next.
    auto error = std::make_shared<TQLActionValidationError>(u"id", u"desc", u"list", u"name", 0);
    // A terminator as the first character means that no error is expected, and Validate has to
    // return true exactly then.
    EXPECT_EQ(save->Validate(error), c.errors[0] == 0) << ToUtf8(c.errors);
    // CommaText quotes an entry with spaces and doubles the quotes inside it, hence the doubled
    // quotes around PW in the table.
    EXPECT_EQ(error->GetErrors().CommaText(), c.errors);
  }
}

// A contained file keeps its path below the base only when the hierarchy is wanted; otherwise just
// its name goes under the destination. For example, "/x/src/../src2/a.txt" resolves to
// "/x/src2/a.txt", whose component "src2" is not "src", so it lands flat. Containment is reported
// independently of the hierarchy flag, as the third case shows.
TEST(FileSetCopy, TargetsKeepThePathBelowTheBaseOrGoFlat) {
  struct Case {
    const char *source, *base;
    bool hierarchy;
    const char* target;
    bool contained;
  } cases[] = {
      {"/src/sub/a.txt", "/src", true, "/dst/sub/a.txt", true},
      {"/src/sub/a.txt", "/src/", true, "/dst/sub/a.txt", true},
      {"/src/sub/a.txt", "/src", false, "/dst/a.txt", true},
      {"/other/a.txt", "/src", true, "/dst/a.txt", false},
      // Containment is tested with case; a base differing in case is not the file's.
      {"/Src/a.txt", "/src", true, "/dst/a.txt", false},
      // Names are taken without "." and ".." and compared by whole components: none leaves the
      // destination.
      {"/x/src/../src2/a.txt", "/x/src", true, "/dst/a.txt", false},
      {"/x/src/sub/../b.txt", "/x/src", true, "/dst/b.txt", true},
      {"/x/src2/a.txt", "/x/src", true, "/dst/a.txt", false},
      {"/up/src/a.txt", "/src", true, "/dst/a.txt", false},
      {"/src/./sub//a.txt", "/src/.", true, "/dst/sub/a.txt", true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so the check below fails if TargetFor does
    // not set it.
    bool contained = !c.contained;
    // The destination is passed with a trailing slash, and the expected targets show that it is
    // not doubled.
    EXPECT_EQ(TQLFileSetCopyMoveAction::TargetFor(c.source, c.base, "/dst/", c.hierarchy, contained), c.target)
        << c.source;
    EXPECT_EQ(contained, c.contained) << c.source;
  }
}

}  // namespace
}  // namespace ql::filepack
