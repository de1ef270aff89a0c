/*
 * Drives the file and folder browsing helpers with a responder in place of a real dialog. A test
 * first calls Answer, which installs a static responder; the helper under test then opens its
 * dialog, the responder copies the opening state into FShown and writes the prepared name and
 * filter index, and the test checks FShown, the returned name or both. Without a responder a
 * dialog counts as cancelled, which the last test uses.
 */
#include "core/design/DesignUtils.h"

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Replaces "%DIR%" by a folder.
class TFolderExpand final : public IStringExpand {
 public:
  explicit TFolderExpand(String folder) : FFolder(std::move(folder)) {}
  String ExpandString(const String& text, bool) override {
    String out = text;
    // Replaces the first occurrence only; 5 is the length of "%DIR%".
    if (size_t at = out.find(u"%DIR%"); at != String::npos) out.replace(at, 5, FFolder);
    return out;
  }
  String ExpandStringWithDefaultValues(const String& text, bool raise) override { return ExpandString(text, raise); }
  void GetVariablesList(TStringList*, bool, TVariableScopes, bool, TVariableTypes) override {}
  void GetVariablesNameDefaultValuePairs(TStringList*) override {}

 private:
  String FFolder;
};

class BrowseHelpers : public testsupport::TTempFolderTest {
 protected:
  void TearDown() override { TOpenDialog::SetResponder(nullptr); }
  // The dialog as shown, and the answer to give.
  TOpenDialog FShown;
  void Answer(const String& fileName, int filterIndex = 1) {
    // The name and index are captured by value, since the responder runs after Answer has
    // returned; this is captured too, so TearDown removes the responder before the fixture goes.
    TOpenDialog::SetResponder([this, fileName, filterIndex](TOpenDialog& d) {
      FShown.Kind = d.Kind;
      FShown.FileName = d.FileName;
      FShown.InitialDir = d.InitialDir;
      FShown.DefaultExt = d.DefaultExt;
      FShown.Title = d.Title;
      d.FileName = fileName;
      d.FilterIndex = filterIndex;
      return true;
    });
  }
};

TEST_F(BrowseHelpers, AnExpandedFolderOpensTheDialogThereWithNoFileName) {
  // dir_ has to be an existing folder, because BrowseForFile asks the file system whether the
  // expanded name is one.
  auto expander = std::make_shared<TFolderExpand>(FromUtf8(dir_));
  Answer(u"picked.txt");
  String chosen;
  ASSERT_TRUE(TUIFunctions::BrowseForFile(expander, u"%DIR%", chosen, u"Text|*.txt;*.log", u"Pick", u"", 0, 0, 0));
  EXPECT_EQ(FShown.InitialDir, FromUtf8(dir_));
  EXPECT_EQ(FShown.FileName, u"");
  EXPECT_EQ(FShown.DefaultExt, u".txt");  // from the first pattern
  EXPECT_EQ(chosen, u"picked.txt");

  // The file and its folder need not exist: whatever is not a folder is split at the last
  // delimiter.
  ASSERT_TRUE(TUIFunctions::BrowseForFile(expander, u"%DIR%/sub/a.cfg", chosen, u"", u"", u"", 0, 0, 0));
  EXPECT_EQ(FShown.InitialDir, FromUtf8(dir_) + u"/sub");
  EXPECT_EQ(FShown.FileName, u"a.cfg");
}

TEST_F(BrowseHelpers, TheChosenFilterSuppliesAMissingExtension) {
  const std::tuple<const char16_t*, int, const char16_t*> cases[] = {
      {u"report", 1, u"report.txt"},   {u"report.", 1, u"report.txt"}, {u"report", 2, u"report.log"},
      {u"report.md", 1, u"report.md"}, {u"report", 3, u"report"},  // no third filter
  };
  for (const auto& [typed, index, expected] : cases) {
    Answer(typed, index);
    String chosen;
    ASSERT_TRUE(TUIFunctions::BrowseForFile(nullptr, u"", chosen, u"Text|*.txt|Logs|*.log", u"", u"", 0, 0, 0));
    EXPECT_EQ(chosen, expected) << ToUtf8(typed) << " " << index;
  }
}

TEST_F(BrowseHelpers, CancelAndTheFolderDialog) {
  // Neither of the cancelled calls may write to this.
  String chosen = u"unchanged";
  EXPECT_FALSE(TUIFunctions::BrowseForFile(nullptr, u"", chosen, u"", u"", u"", 0, 0, 0));  // no responder
  EXPECT_FALSE(TUIFunctions::BrowseForDirectory(nullptr, u"/x", chosen, u"Folder"));
  EXPECT_EQ(chosen, u"unchanged");
  Answer(u"/srv/out");
  ASSERT_TRUE(
      TUIFunctions::BrowseForDirectory(std::make_shared<TFolderExpand>(u"/srv"), u"%DIR%/in", chosen, u"Folder"));
  EXPECT_EQ(FShown.Kind, TFileDialogKind::PickFolder);
  EXPECT_EQ(FShown.FileName, u"/srv/in");
  EXPECT_EQ(chosen, u"/srv/out");
}

}  // namespace
}  // namespace ql
