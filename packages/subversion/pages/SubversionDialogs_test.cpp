// The dialog models: URL builder, URL list, path list, folder and revision, each answered by a
// responder the test installs.
#include <gtest/gtest.h>

#include "forms/Hooks.h"
#include "packages/subversion/pages/SubversionDialogs.h"
#include "platform/vcl/Dialogs.h"

namespace ql::svnpack {
namespace {

// Installs the answers for one test and takes them away afterwards.
class SvnDialogs : public ::testing::Test {
 protected:
  // The hook gathers messages in Errors, so a test can check them without a window. It holds the
  // fixture's address and is valid only while the fixture lives.
  void SetUp() override {
    forms::SetErrorDialogHook([this](const String& message) { Errors.push_back(message); });
  }
  // The hook and the responders are static and outlive the fixture, yet some refer to it or to
  // locals of a test body. Clearing them all, whichever the test installed, keeps a later test
  // from calling into destroyed objects. gtest runs this after a failed ASSERT too.
  void TearDown() override {
    forms::SetErrorDialogHook(nullptr);
    TSubversionRepositoryBuilder::SetResponder(nullptr);
    TSubversionRepositoryDialog::SetResponder(nullptr);
    TSubversionPathDialog::SetResponder(nullptr);
    TSubversionFolderDialog::SetResponder(nullptr);
    TSubversionRevisionDialog::SetResponder(nullptr);
    TOpenDialog::SetResponder(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
  }
  std::vector<String> Errors;
};

TEST_F(SvnDialogs, RevisionKeywordsRevisionsAndDatesRoundTrip) {
  TSubversionRevisionDialog dialog;
  // Blanks and case do not matter on the way in, and Result gives the keyword in capitals.
  dialog.Open(u" head ");
  EXPECT_EQ(dialog.GetChoice(), TSubversionRevisionDialog::rcHead);
  EXPECT_TRUE(dialog.rbChoices[0]->GetChecked());
  EXPECT_EQ(dialog.Result(), u"HEAD");
  EXPECT_FALSE(dialog.edtDate->GetEnabled());

  // Reopening the same dialog must replace what the last text left behind. Braces mark a date: the
  // field shows 2024-01-31 without them and Result puts them back.
  dialog.Open(u"{2024-01-31}");
  EXPECT_EQ(dialog.GetChoice(), TSubversionRevisionDialog::rcDate);
  EXPECT_EQ(dialog.edtDate->GetText(), u"2024-01-31");
  EXPECT_TRUE(dialog.edtDate->GetEnabled());
  EXPECT_FALSE(dialog.edtRevision->GetEnabled());
  EXPECT_EQ(dialog.Result(), u"{2024-01-31}");

  dialog.Open(u"1234");
  EXPECT_EQ(dialog.GetChoice(), TSubversionRevisionDialog::rcRevision);
  EXPECT_EQ(dialog.Result(), u"1234");
  // A blank revision blocks OK only while rcRevision is chosen; rcPrev needs no number, so OK
  // returns although the field is still blank.
  dialog.edtRevision->SetText(u"  ");
  EXPECT_FALSE(dialog.CanOK());
  dialog.Choose(TSubversionRevisionDialog::rcPrev);
  EXPECT_TRUE(dialog.CanOK());

  // The entry function: OK hands the date back as it came, Cancel gives the empty text.
  TSubversionRevisionDialog::SetResponder([](TSubversionRevisionDialog&) { return true; });
  EXPECT_EQ(GetRevision(nullptr, u"{2024-01-31}"), u"{2024-01-31}");
  EXPECT_EQ(GetRevision(nullptr, u"committed"), u"COMMITTED");
  // Cancel does not fall back to the HEAD passed in, so a caller that wants to keep its value must
  // check for the empty result.
  TSubversionRevisionDialog::SetResponder([](TSubversionRevisionDialog&) { return false; });
  EXPECT_EQ(GetRevision(nullptr, u"HEAD"), u"");
}

TEST_F(SvnDialogs, BuilderShowsTunnelsAndTheFileMethod) {
  TSubversionRepositoryBuilder builder;
  // The protocol is split over two controls, svn in the method box and ssh in its check box, and
  // the model joins them again as svn+ssh.
  builder.Open(u"svn+ssh://host.example:3691/repos/trunk");
  EXPECT_EQ(builder.cboMethod->GetText(), u"svn");
  EXPECT_TRUE(builder.chkSSHTunnel->GetChecked());
  EXPECT_FALSE(builder.chkCustomTunnel->GetChecked());
  EXPECT_EQ(builder.edtHost->GetText(), u"host.example");
  EXPECT_EQ(builder.edtPort->GetValue(), 3691);
  EXPECT_EQ(builder.Model().GetAccessProtocol(), u"svn+ssh");

  // A tunnel name other than ssh goes to the custom box and its edit.
  builder.Open(u"svn+mytunnel://h/r");
  EXPECT_TRUE(builder.chkCustomTunnel->GetChecked());
  EXPECT_FALSE(builder.chkSSHTunnel->GetChecked());
  EXPECT_EQ(builder.edtTunnel->GetText(), u"mytunnel");

  // Choosing file resets what the last URL left: host h becomes a fixed localhost, the port 0, and
  // the tunnel name mytunnel is emptied.
  builder.SelectMethod(0);  // "file"
  EXPECT_EQ(builder.edtHost->GetText(), u"localhost");
  EXPECT_FALSE(builder.edtHost->GetEnabled());
  EXPECT_EQ(builder.edtPort->GetValue(), 0);
  EXPECT_FALSE(builder.chkSSHTunnel->GetEnabled());
  EXPECT_FALSE(builder.chkCustomTunnel->GetChecked());
  EXPECT_EQ(builder.edtTunnel->GetText(), u"");
  builder.SelectMethod(1);  // "http": the "localhost" of file goes
  EXPECT_EQ(builder.edtHost->GetText(), u"");
  EXPECT_TRUE(builder.edtHost->GetEnabled());

  // Index 3 is svn, as the protocol svn+rsh below shows.
  builder.SelectMethod(3);
  builder.SetHost(u"svn.example");
  builder.SetPath(u"repo");
  builder.SetUseCustomTunnel(true);
  builder.SetTunnelName(u"rsh");
  EXPECT_EQ(builder.Model().GetAccessProtocol(), u"svn+rsh");
  // The two tunnel boxes exclude each other: ticking SSH clears the custom one, and the protocol
  // moves from svn+rsh to svn+ssh.
  builder.SetUseSSHTunnel(true);
  EXPECT_FALSE(builder.chkCustomTunnel->GetChecked());
  EXPECT_FALSE(builder.edtTunnel->GetEnabled());
  EXPECT_EQ(builder.Model().GetAccessProtocol(), u"svn+ssh");
  EXPECT_NE(builder.GetConnectionText().find(u"svn+ssh://svn.example"), String::npos);
}

TEST_F(SvnDialogs, BuilderOnAFileUrl) {
  TSubversionRepositoryBuilder builder;
  // The URL names no host. The localhost in the edit is for display, and GetURL must not write it
  // into the URL.
  builder.Open(u"file:///srv/svn/repo");
  EXPECT_EQ(builder.cboMethod->GetText(), u"file");
  EXPECT_EQ(builder.edtHost->GetText(), u"localhost");
  EXPECT_FALSE(builder.edtHost->GetEnabled());
  EXPECT_EQ(builder.Model().GetURL(), u"file:///srv/svn/repo");
}

TEST_F(SvnDialogs, BuilderEntryFunction) {
  String url = u"http://h/r";
  TSubversionRepositoryBuilder::SetResponder([](TSubversionRepositoryBuilder& b) {
    b.SetPath(u"other");
    return true;
  });
  EXPECT_TRUE(GetSubversionURL(nullptr, nullptr, url));
  EXPECT_NE(url.find(u"other"), String::npos);
  // Cancel empties the caller's string here, whereas the URL list below leaves it alone.
  TSubversionRepositoryBuilder::SetResponder([](TSubversionRepositoryBuilder&) { return false; });
  EXPECT_FALSE(GetSubversionURL(nullptr, nullptr, url));
  EXPECT_EQ(url, u"");
}

TEST_F(SvnDialogs, UrlListCommandStates) {
  TSubversionRepositoryDialog dialog;
  // Blanks separate the items and quotes hold one with a blank together, so this text gives two
  // items, stored without quotes.
  dialog.Open(u"file:///srv/a \"http://h/b c\"");
  ASSERT_EQ(dialog.Items.Count(), 2);
  EXPECT_EQ(dialog.Items[1], u"http://h/b c");
  // Open selects the first item and copies it to the edit, which is why Add and Replace start
  // unavailable.
  EXPECT_EQ(dialog.Selected, 0);
  EXPECT_EQ(dialog.GetItemText(), u"file:///srv/a");
  EXPECT_FALSE(dialog.CanUp());
  EXPECT_TRUE(dialog.CanDown());
  EXPECT_FALSE(dialog.CanAdd());  // already listed
  EXPECT_FALSE(dialog.CanReplace());
  EXPECT_TRUE(dialog.CanDelete());

  dialog.SetItemText(u"%REPO%");  // no protocol: never valid, and the builder cannot resolve it
  EXPECT_FALSE(dialog.GetItemValid());
  EXPECT_FALSE(dialog.CanAdd());
  EXPECT_FALSE(dialog.btnBuild->GetEnabled());

  // The text is trimmed before it is stored. Add appends it as Items[2] and moves the selection
  // there.
  dialog.SetItemText(u" svn://h/new ");
  EXPECT_TRUE(dialog.btnBuild->GetEnabled());
  EXPECT_TRUE(dialog.CanAdd());
  EXPECT_TRUE(dialog.CanReplace());
  dialog.Add();
  EXPECT_EQ(dialog.Items[2], u"svn://h/new");
  EXPECT_EQ(dialog.Selected, 2);
  // The selection moves up with the item, so the new URL is now selected at index 1.
  dialog.Up();
  EXPECT_EQ(dialog.Items[1], u"svn://h/new");
  dialog.SetItemText(u"file:///srv/a");
  EXPECT_FALSE(dialog.CanReplace());  // listed at another position
  dialog.Delete();
  EXPECT_EQ(dialog.Close(), u"file:///srv/a http://h/b c");
  // Two more calls empty the list, and an empty list cannot be confirmed.
  dialog.Delete();
  dialog.Delete();
  EXPECT_FALSE(dialog.CanOK());

  String urls = u"file:///x";
  TSubversionRepositoryDialog::SetResponder([](TSubversionRepositoryDialog&) { return false; });
  EXPECT_FALSE(GetSubversionURLs(nullptr, nullptr, urls));
  EXPECT_EQ(urls, u"file:///x");
}

TEST_F(SvnDialogs, PathListReportsAnUnbalancedQuoteAndKeepsWhatWasRead) {
  TSubversionPathDialog dialog;
  // The quote before four is never closed. That gives one message, and the two items before it
  // survive. What becomes of four is left open, hence the check for at least two items and for the
  // first 15 characters only.
  dialog.Open(u"one \"two three\" \"four");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].rfind(u"Invalid value detected in Path value : ", 0), 0u);
  ASSERT_GE(dialog.Items.Count(), 2);
  EXPECT_EQ(dialog.Items[0], u"one");
  EXPECT_EQ(dialog.Items[1], u"two three");
  EXPECT_EQ(dialog.Close().substr(0, 15), u"one \"two three\"");
}

TEST_F(SvnDialogs, PathListWritesChosenPathsRelativeToTheWorkFolder) {
  TSubversionPathDialog dialog;
  dialog.SetWorkFolder(u"/work/base");
  String chosen = u"/work/base/sub/file.txt";
  // The responder captures chosen by reference, so assigning a new path changes what the next
  // browse returns without installing it again.
  TOpenDialog::SetResponder([&](TOpenDialog& d) {
    EXPECT_EQ(d.Title, u"Select File");
    d.FileName = chosen;
    return true;
  });
  dialog.BrowseFile();
  EXPECT_EQ(dialog.GetItemText(), u"sub/file.txt");
  // From /work/base the way leads up two levels to the root and then down, which gives
  // ../../elsewhere/f.
  chosen = u"/elsewhere/f";
  dialog.BrowseFile();
  EXPECT_EQ(dialog.GetItemText(), u"../../elsewhere/f");

  // Outside the work folder's drive the absolute path stays.
  dialog.SetWorkFolder(u"C:\\work");
  chosen = u"D:\\other\\file.txt";
  dialog.BrowseFile();
  // Only the drive and one folder name are checked, so the test does not depend on the separators.
  EXPECT_NE(dialog.GetItemText().find(u"other"), String::npos);
  EXPECT_EQ(dialog.GetItemText().substr(0, 2), u"D:");

  // A variable reference in the work folder or the field: no browsing.
  dialog.SetWorkFolder(u"%WORK%");
  EXPECT_FALSE(dialog.btnFile->GetEnabled());
  EXPECT_FALSE(dialog.btnFolder->GetEnabled());
  dialog.SetWorkFolder(u"/work");
  dialog.SetItemText(u"%X%/a");
  EXPECT_FALSE(dialog.btnFile->GetEnabled());
  // The variable reference has to go first; otherwise btnFile would stay off whatever the dialog
  // type.
  dialog.SetItemText(u"a");
  dialog.SetDialogType(pdtFiles);
  EXPECT_FALSE(dialog.btnFolder->GetEnabled());
  EXPECT_TRUE(dialog.btnFile->GetEnabled());

  String paths = u"a b";
  // The list starts with a and b. The added item contains a blank, so it alone is quoted when the
  // list is written back.
  TSubversionPathDialog::SetResponder([](TSubversionPathDialog& d) {
    d.SetItemText(u"with blank");
    d.Add();
    return true;
  });
  EXPECT_TRUE(GetSubversionPaths(nullptr, paths, u"/work", pdtBoth, nullptr));
  EXPECT_EQ(paths, u"a b \"with blank\"");
  TSubversionPathDialog::SetResponder([](TSubversionPathDialog&) { return false; });
  EXPECT_FALSE(GetSubversionPaths(nullptr, paths, u"/work", pdtBoth, nullptr));
  EXPECT_EQ(paths, u"");
}

TEST_F(SvnDialogs, FolderDialog) {
  TSubversionFolderDialog dialog;
  // A folder that is not rooted is reported through the error hook, with no exception reaching the
  // caller.
  dialog.SetWorkFolder(u"not rooted");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].rfind(u"Failed to set working directory : ", 0), 0u);
  dialog.SetWorkFolder(u"%W%");
  EXPECT_FALSE(dialog.btnBrowse->GetEnabled());
  dialog.SetWorkFolder(u"/srv/wc");
  EXPECT_TRUE(dialog.btnBrowse->GetEnabled());
  // The chosen folder lies below /srv/wc, so the edit receives only the rest, trunk/src.
  TBrowseForFolderDialog::SetResponder([](TBrowseForFolderDialog& d) {
    EXPECT_EQ(d.Title, u"Select Work Folder");
    d.Selection = u"/srv/wc/trunk/src";
    return true;
  });
  dialog.Browse();
  EXPECT_EQ(dialog.edtFolder->GetText(), u"trunk/src");

  String folder = u"kept";
  // OK without an edit must return the caller's folder, which shows that the dialog was filled
  // from it.
  TSubversionFolderDialog::SetResponder([](TSubversionFolderDialog&) { return true; });
  EXPECT_TRUE(GetSubversionFolder(nullptr, folder, nullptr, u"/srv/wc"));
  EXPECT_EQ(folder, u"kept");
  TSubversionFolderDialog::SetResponder([](TSubversionFolderDialog&) { return false; });
  EXPECT_FALSE(GetSubversionFolder(nullptr, folder, nullptr, u"/srv/wc"));
  EXPECT_EQ(folder, u"");
}

}  // namespace
}  // namespace ql::svnpack
