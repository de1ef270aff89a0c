/*
 * Checks the option set, the switch and sub-command tables, and the saving and loading of the
 * global settings. The table tests spell out expected rows by hand, so a shifted row or a changed
 * shared set shows up. The settings tests run on a fixture that points the machine folder at a
 * temporary one. They write through an options writer, look at the INI text itself and load into a
 * second object.
 */
#include "packages/subversion/SubversionConst.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/appservices/options/Def.h"
#include "packages/subversion/SubversionOptions.h"
#include "tests/support/TempFolder.h"

namespace ql::svnpack {
namespace {

// Runs the callable and returns the text of the assertion it raises, so a test can compare the
// exact message. When nothing is raised the marker text comes back and fails the comparison.
// Exceptions of other types pass through to the test framework.
String Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const EAssertionFailed& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(SvnOptions, FreshSetAndKindChecks) {
  ISVNOptionsPtr options = CreateSVNOptions();
  for (int i = 0; i < kSVNOptionCount; ++i) {
    const auto o = static_cast<TSVNOption>(i);
    // The kind has to be asked first, since the getter for the other kind throws.
    if (options->GetKind(o) == svkFlag)
      EXPECT_FALSE(options->GetFlag(o)) << i;
    else
      EXPECT_EQ(options->GetArgument(o), u"") << i;
  }
  const String wrong = u"wrong kind of value for argument AOption";
  EXPECT_EQ(Message([&] { options->GetArgument(svoQuiet); }), wrong);
  EXPECT_EQ(Message([&] { options->GetFlag(svoRevision); }), wrong);
  EXPECT_EQ(Message([&] { options->SetArgument(svoQuiet, u"x"); }), wrong);
  // kSVNOptionCount is the first value past the end. It must give the range message, which shows
  // that the range is tested before the kind.
  EXPECT_EQ(Message([&] { options->SetFlag(static_cast<TSVNOption>(kSVNOptionCount), true); }),
            u"range error in AOption argument");
  EXPECT_TRUE(options->SetArgument(svoRevision, u"12"));
  EXPECT_TRUE(options->SetFlag(svoQuiet, true));
  EXPECT_EQ(options->GetArgument(svoRevision), u"12");
  EXPECT_TRUE(options->GetFlag(svoQuiet));
}

TEST(SvnTables, RowsTheActionsRelyOn) {
  EXPECT_EQ(String(svnOptions[svoXml].Text), u"--xml");
  EXPECT_EQ(String(svnOptions[svoMessage].QLProperty), u"Comment");
  EXPECT_EQ(String(svnOptions[svoNonRecursive].QLProperty), u"NoRecurse");
  int fileNames = 0;
  // Contains adds 1 for each marked row.
  for (const TSVNOptionProperties& row : svnOptions) fileNames += row.Flags.Contains(svfIsFileName);
  EXPECT_EQ(fileNames, 5);  // --diff-cmd, --diff3-cmd, --editor-cmd, --file, --targets
  EXPECT_FALSE(svnCommands[svcInfo].Options.Contains(svoXml));
  EXPECT_FALSE(svnCommands[svcCheckout].Options.Contains(svoDiff3Cmd));
  EXPECT_EQ(svnCommands[svcAdd].Options.ToBits(),
            (TSVNOptions{svoAutoprops, svoConfigDir, svoForce, svoNoAutoprops, svoNonRecursive, svoQuiet, svoTargets})
                .ToBits());
  // Written out in full and not built from a shared set, so a change to the common switches of the
  // table fails here.
  EXPECT_EQ(svnCommands[svcStatus].Options.ToBits(),
            (TSVNOptions{svoConfigDir, svoIgnoreExternals, svoNoAuthCache, svoNoIgnore, svoNonInteractive,
                         svoNonRecursive, svoPassword, svoQuiet, svoShowUpdates, svoUsername, svoVerbose})
                .ToBits());
  EXPECT_EQ(
      svnCommands[svcCommit].Options.ToBits(),
      (TSVNOptions{svoConfigDir, svoEditorCmd, svoEncoding, svoFile, svoForceLog, svoMessage, svoNoAuthCache,
                   svoNoUnlock, svoNonInteractive, svoNonRecursive, svoPassword, svoQuiet, svoTargets, svoUsername})
          .ToBits());
  EXPECT_EQ(String(svnCommands[svcSwitch].HelpFileName), u"Plugins\\Subversion\\SVNSwitch.html");
  EXPECT_EQ(svnCommands[svcUpdate].HelpTopicID, 3740);
}

// Save and Load each open their own writer or reader for the machine options, while Ini reads the
// file in FDir directly.
class SvnGlobalOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    FEnv.Set("QL_MACHINE_DIR", FDir.Str());
    ReleaseOptionDocuments();
  }
  void TearDown() override { ReleaseOptionDocuments(); }
  // The key must be set before the values are written, and Commit follows them because SaveOptions
  // does not commit.
  void Save(TSubversionOptions& options) {
    IQLOptionsWriterPtr writer = NewOptionsWriter(ktMachine);
    writer->SetKey(options.GetOptionKey(), true);
    options.SaveOptions(writer);
    writer->Commit();
    ReleaseOptionDocuments();
  }
  void Load(TSubversionOptions& options) {
    IQLOptionsReaderPtr reader = NewOptionsReader(ktMachine);
    reader->SetKey(options.GetOptionKey(), false);
    options.LoadOptions(reader);
  }
  // Gives an empty text when the file cannot be opened, so a search for something absent proves
  // nothing unless other text was found first.
  std::string Ini() const {
    std::ifstream in(FDir.Path() / "Quillon8.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Declared before FEnv and so destroyed after it: the folder outlasts the override that names
  // it.
  testsupport::TTempFolder FDir;
  testsupport::TEnvironmentOverride FEnv;
};

TEST_F(SvnGlobalOptions, SavedSettingsLoadBackAndThePasswordIsStoredEncrypted) {
  TSubversionOptions saved;
  saved.SetMakeFilesReadOnly(true);
  saved.SetDefPassword(u"Sesame-42");
  saved.SetSubversionLocation(u"/opt/svn/bin");
  saved.SetAccessMethod(amSvn);
  saved.SetPort(3691);
  saved.SetNetworkCompression(cl5);
  Save(saved);
  const std::string ini = Ini();
  EXPECT_NE(ini.find("[Subversion]"), std::string::npos);
  EXPECT_NE(ini.find("SubversionPath=/opt/svn/bin"), std::string::npos);
  EXPECT_NE(ini.find("MakeFileReadOnly="), std::string::npos);
  EXPECT_NE(ini.find("DefaultPwd="), std::string::npos);
  // Meaningful because the checks above have already found the section and the DefaultPwd key in
  // the same text.
  EXPECT_EQ(ini.find("Sesame"), std::string::npos) << ini;

  // A second object, so the values below can come just from the file.
  TSubversionOptions loaded;
  Load(loaded);
  EXPECT_TRUE(loaded.GetMakeFilesReadOnly());
  EXPECT_EQ(loaded.GetDefPassword(), u"Sesame-42");
  EXPECT_EQ(loaded.GetSubversionLocation(), u"/opt/svn/bin");
  EXPECT_EQ(loaded.GetAccessMethod(), amSvn);
  EXPECT_EQ(loaded.GetPort(), 3691);
  EXPECT_EQ(loaded.GetNetworkCompression(), cl5);
  // LoadOptions assigns the fields directly, and that must not count as an edit.
  EXPECT_FALSE(loaded.IsModified());
}

TEST_F(SvnGlobalOptions, AbsentPasswordLoadsEmptyAndAnUnchangedValueKeepsTheMark) {
  // The stream is a temporary, so it is closed and flushed at the end of this statement, before
  // Load opens the file.
  std::ofstream(FDir.Path() / "Quillon8.ini") << "[Subversion]\nDefaultUser=ann\n";
  TSubversionOptions options;
  Load(options);
  EXPECT_EQ(options.GetDefUser(), u"ann");
  EXPECT_EQ(options.GetDefPassword(), u"");
  options.SetDefUser(u"ann");
  EXPECT_FALSE(options.IsModified());
  // Differs from the loaded "ann" in case alone, which already counts as a change.
  options.SetDefUser(u"Ann");
  EXPECT_TRUE(options.IsModified());
}

}  // namespace
}  // namespace ql::svnpack
