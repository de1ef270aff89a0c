// The browse buttons of the action pages: each opens its dialog with its title and filter, seeded
// with the box's text; a confirmed choice replaces the text, a cancelled one leaves it.
#include "packages/files/pages/PagesCommon.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "packages/files/pages/ImagePages.h"
#include "packages/files/pages/TextActionPages.h"
#include "packages/files/pages/VariablePages.h"

namespace ql::filepack {
namespace {

// Stands in for the user: a responder set on a dialog class answers its Execute, so no window is
// needed.
class BrowseButtons : public ::testing::Test {
 protected:
  // The responders are set on the dialog classes and outlive a test, and the ones set below
  // capture locals by reference. Clearing them here, which also happens after a failed check,
  // keeps a later dialog from calling into a finished loop.
  void TearDown() override {
    TOpenDialog::SetResponder(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
  }
};

TEST_F(BrowseButtons, TitlesFiltersAndTheBoxesTheyFill) {
  struct Case {
    const Char* title;
    const Char* filter;  // nullptr: the folder dialog
    // Makes a page and hands back, through its two parameters, the box to watch and the button to
    // press. The click function holds the page by shared pointer too, so the box pointer stays
    // valid while the case runs.
    std::function<std::shared_ptr<TFrame>(TEdit*&, std::function<bool()>&)> make;
  } cases[] = {
      {u"Select File to Find In", u"All Files|*.*",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TTextFindFrame>();
         box = p->txtSourcePath;
         click = [p] { return p->BrowseSourcePath(); };
         return p;
       }},
      {u"Select Destination File", u"All Files (*.*)|*.*",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TTextFindReplaceFrame>();
         box = p->txtDestinationFile;
         click = [p] { return p->BrowseDestinationFile(); };
         return p;
       }},
      {u"Select File", u"Text Files (*.txt)|*.txt|INI Files (*.ini)|*.ini|All Files (*.*)|*.*",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TfrmTextReplace>();
         box = p->txtNewFilename;
         click = [p] { return p->BrowseNewFilename(); };
         return p;
       }},
      {u"Select File", u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TQLTextGetLineFrame>();
         box = p->txtFileName;
         click = [p] { return p->BrowseFileName(); };
         return p;
       }},
      {u"Select File", u"Ini Files (*.ini)|*.INI",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TVariablesSaveLoadForm>();
         box = p->txtIniFile;
         click = [p] { return p->BrowseIniFile(); };
         return p;
       }},
      {u"Select Destination Directory", nullptr,
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TFileSetCopyMoveFrame>();
         box = p->edtDestDir;
         click = [p] { return p->BrowseDestDir(); };
         return p;
       }},
      {u"Select Lock File", u"All Files (*.*)|*.*",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TMutexActionFrame>();
         box = p->txtFileName;
         click = [p] { return p->BrowseFileName(); };
         return p;
       }},
      {u"Select File", u"Jpeg Images (*.jpg)|*.jpg",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TJPEGLosslessTransformFilesFrame>();
         // The control group is shared with the image action, so the JPEG filter expected here can
         // come only from the page that owns the group.
         box = p->Source.txtInputFilename;
         click = [p] { return p->Source.BrowseInput(); };
         return p;
       }},
      {u"Select File", u"All Files|*.*",
       [](TEdit*& box, std::function<bool()>& click) {
         auto p = std::make_shared<TImagesOutputFrame>();
         box = p->Output.txtOutputFilename;
         click = [p] { return p->Output.BrowseOutputFilename(); };
         return p;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.title));
    TEdit* box = nullptr;
    std::function<bool()> click;
    auto page = c.make(box, click);
    box->SetText(u"%DIR%/old");
    // Cancel comes first, then confirm, both starting from the same text in the box.
    for (bool confirm : {false, true}) {
      // The filter starts with a marker that the folder responder does not touch. A case that
      // expects the folder dialog therefore fails if a file dialog opens, since that one
      // overwrites the marker.
      String title, filter = u"(folder)", seed;
      TOpenDialog::SetResponder([&](TOpenDialog& d) {
        title = d.Title;
        filter = d.Filter;
        seed = d.FileName;
        // The choice is put into the dialog even when it is about to be cancelled, so the test
        // shows that the button ignores it unless Execute returns true.
        d.FileName = u"/chosen";
        return confirm;
      });
      TBrowseForFolderDialog::SetResponder([&](TBrowseForFolderDialog& d) {
        title = d.Title;
        seed = d.Selection;
        d.Selection = u"/chosen";
        return confirm;
      });
      EXPECT_EQ(click(), confirm);
      EXPECT_EQ(title, c.title);
      // A null filter in the table stands for the folder dialog, for which the marker must have
      // survived.
      EXPECT_EQ(filter, c.filter ? c.filter : u"(folder)");
      EXPECT_EQ(seed, u"%DIR%/old");
      EXPECT_EQ(box->GetText(), confirm ? u"/chosen" : u"%DIR%/old");
      // Puts the seed back, so the next round does not depend on what this one left in the box.
      box->SetText(u"%DIR%/old");
    }
  }
}

}  // namespace
}  // namespace ql::filepack
