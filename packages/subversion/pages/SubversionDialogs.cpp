// The Subversion dialog models.
#include "packages/subversion/pages/SubversionDialogs.h"

#include "core/foundation/RegularExpression.h"
#include "forms/Hooks.h"
#include "packages/subversion/utils/XPTokens.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::svnpack {

// Implements the dialogs that edit a repository URL, a list of URLs, a list of paths, a work
// folder and a revision. An entry function such as GetSubversionPaths creates the dialog on the
// stack, fills it from the caller's text, runs ShowModal and turns the final state back into text.
// The URL and path lists share TSubversionListModel, whose Select goes through the virtual
// SetItemText, so that each dialog refreshes its validity or buttons along with the item field.
// The URL builder keeps a TSubversionURL in step with its controls. What a cancelled dialog does
// to the caller's text differs between the entry functions.
QL_DEFINE_CLASS(TSubversionRepositoryBuilder, TForm) {}
QL_DEFINE_CLASS(TSubversionRepositoryDialog, TForm) {}
QL_DEFINE_CLASS(TSubversionPathDialog, TForm) {}
QL_DEFINE_CLASS(TSubversionFolderDialog, TForm) {}
QL_DEFINE_CLASS(TSubversionRevisionDialog, TForm) {}

namespace {

// Splits at blanks, quotes keeping blanks inside; an unbalanced quote raises
// EXPTokenMissingDelimiter and leaves the tokens read before it.
void SplitQuoted(const String& text, TStringList& tokens, bool unquoteAll) {
  TXPDelimTokenList list(u' ', u'"');
  list.SetDiscardEmptyTokens(true);
  // The tokens go straight into the caller's list, which is why those read before an error are
  // still there afterwards.
  list.SetStrings(&tokens);
  auto unquote = [&] {
    for (int i = 0; i < tokens.Count(); ++i) {
      const String& t = tokens[i];
      // With unquoteAll false, a token is changed only if it starts or ends with a quote; one with
      // quotes just in its middle keeps them.
      if (unquoteAll || StartsStr(u"\"", t) || EndsStr(u"\"", t)) tokens.Put(i, list.UnDelimit(t));
    }
  };
  try {
    list.SetTokenString(text);
  } catch (const EXPToken&) {
    // The tokens already read are unquoted before the error goes on, so a caller that catches it
    // finds them in the same form as after success.
    unquote();
    throw;
  }
  unquote();
}

}  // namespace

// ---- URL builder ------------------------------------------------------------------------------

void TRepositoryControls::Fill() const {
  // The order of kMethods fixes the indexes used throughout: 0 "file", 1 "http", 2 "https", 3
  // "svn".
  for (const Char* m : kMethods) Method->GetItems().Add(m);
  // 65535 is the highest port number that fits in 16 bits.
  Port->SetRange(0, 65535);
  Tunnel->SetEnabled(false);
}

String TRepositoryControls::SelectMethod(int index) const {
  // An index outside 0 to 3 falls back to "file", so the lookup in kMethods below stays in range.
  Method->SetItemIndex(index >= 0 && index < 4 ? index : 0);
  const String method = kMethods[Method->GetItemIndex()];
  const bool file = method == u"file";
  Host->SetEnabled(!file);
  if (file) {
    Host->SetText(FileHost);
    // On leaving "file", only the placeholder host is cleared; a host that differs from FileHost
    // survives the change of method.
    Port->SetValue(0);
  } else if (Host->GetText() == FileHost) {
    Host->SetText(String());
  }
  const bool svn = StartsStr(u"svn", method);
  SSHTunnel->SetEnabled(svn);
  CustomTunnel->SetEnabled(svn);
  if (!svn) {
    SSHTunnel->SetChecked(false);
    CustomTunnel->SetChecked(false);
    Tunnel->SetText(String());
    Tunnel->SetEnabled(false);
  }
  // This is the plain method, "svn" even while a tunnel box is ticked; Protocol() is what adds the
  // tunnel.
  return method;
}

// Ticking this box clears and disables the custom tunnel, as the two exclude each other. Unticking
// it leaves the custom tunnel controls alone.
void TRepositoryControls::SetUseSSHTunnel(bool checked) const {
  SSHTunnel->SetChecked(checked);
  if (!checked) return;
  CustomTunnel->SetChecked(false);
  Tunnel->SetText(String());
  Tunnel->SetEnabled(false);
}

// The name field is enabled exactly while the box is ticked, and unticking discards the name.
void TRepositoryControls::SetUseCustomTunnel(bool checked) const {
  CustomTunnel->SetChecked(checked);
  if (checked) SSHTunnel->SetChecked(false);
  if (!checked) Tunnel->SetText(String());
  Tunnel->SetEnabled(checked);
}

String TRepositoryControls::Protocol() const {
  const int index = Method->GetItemIndex();
  const String method = kMethods[index >= 0 && index < 4 ? index : 0];
  if (method != u"svn") return method;
  if (SSHTunnel->GetChecked()) return u"svn+ssh";
  // A ticked box without a name falls through to plain "svn", so the result is never a bare
  // "svn+". The name "abc" gives "svn+abc".
  if (CustomTunnel->GetChecked() && !Tunnel->GetText().empty()) return u"svn+" + Tunnel->GetText();
  return method;
}

TSubversionRepositoryBuilder::TSubversionRepositoryBuilder()
    : cboMethod(Create<TComboBox>(u"cboMethod")),
      edtHost(Create<TEdit>(u"edtHost")),
      edtPort(Create<TSpinEdit>(u"edtPort")),
      edtPath(Create<TEdit>(u"edtPath")),
      chkSSHTunnel(Create<TCheckBox>(u"chkSSHTunnel")),
      chkCustomTunnel(Create<TCheckBox>(u"chkCustomTunnel")),
      edtTunnel(Create<TEdit>(u"edtTunnel")),
      FControls{cboMethod, edtHost, edtPort, chkSSHTunnel, chkCustomTunnel, edtTunnel, u"localhost"} {
  FControls.Fill();
}

void TSubversionRepositoryBuilder::Open(const String& url) {
  // While this is set, Changed() leaves the connection text alone. It must be reset before the
  // call at the end, which builds the text from the filled model.
  FFilling = true;
  FModel.SetURL(url);
  const String protocol = FModel.GetAccessProtocol();
  const bool tunnel = StartsStr(u"svn+", protocol);
  // The list holds just the four plain methods, so a tunnelled protocol such as "svn+ssh" is
  // looked up as "svn". A protocol not in the list gives -1 and is shown as "file".
  const int method = cboMethod->GetItems().IndexOf(tunnel ? String(u"svn") : protocol);
  // Goes to FControls and not to this class's own SelectMethod, which would write the old host and
  // port of the controls into the model just loaded from the URL.
  FControls.SelectMethod(method < 0 ? 0 : method);
  chkSSHTunnel->SetChecked(protocol == u"svn+ssh");
  chkCustomTunnel->SetChecked(tunnel && protocol != u"svn+ssh");
  edtTunnel->SetEnabled(chkCustomTunnel->GetChecked());
  edtTunnel->SetText(chkCustomTunnel->GetChecked() ? protocol.substr(4) : String());
  // A file URL without a host keeps the "localhost" the method shows.
  if (!FModel.GetHost().empty() || protocol != u"file") edtHost->SetText(FModel.GetHost());
  edtPort->SetValue(static_cast<int>(FModel.GetPort()));
  edtPath->SetText(FModel.GetPath());
  FFilling = false;
  Changed();
}

void TSubversionRepositoryBuilder::SelectMethod(int index) {
  const String method = FControls.SelectMethod(index);
  FModel.SetAccessProtocol(method);
  // For "file" the field shows "localhost", but the model's host stays empty.
  FModel.SetHost(method == u"file" ? String() : edtHost->GetText());
  // Read back from the control because selecting "file" has set the port to 0.
  FModel.SetPort(static_cast<unsigned>(edtPort->GetValue()));
  Changed();
}

void TSubversionRepositoryBuilder::SetUseSSHTunnel(bool checked) {
  FControls.SetUseSSHTunnel(checked);
  FModel.SetAccessProtocol(checked ? u"svn+ssh" : u"svn");
  Changed();
}

void TSubversionRepositoryBuilder::SetUseCustomTunnel(bool checked) {
  FControls.SetUseCustomTunnel(checked);
  // The model has plain "svn" until SetTunnelName adds the name to the protocol.
  FModel.SetAccessProtocol(u"svn");
  Changed();
}

void TSubversionRepositoryBuilder::SetTunnelName(const String& name) {
  edtTunnel->SetText(name);
  FModel.SetAccessProtocol(u"svn+" + name);
  Changed();
}

void TSubversionRepositoryBuilder::SetHost(const String& host) {
  edtHost->SetText(host);
  FModel.SetHost(host);
  Changed();
}

void TSubversionRepositoryBuilder::SetPort(int port) {
  edtPort->SetValue(port);
  // Reads the value back, so that the model gets what the control holds.
  FModel.SetPort(static_cast<unsigned>(edtPort->GetValue()));
  Changed();
}

void TSubversionRepositoryBuilder::SetPath(const String& path) {
  edtPath->SetText(path);
  FModel.SetPath(path);
  Changed();
}

void TSubversionRepositoryBuilder::Changed() {
  if (!FFilling) FConnectionText = FModel.GetConnectionString();
}

// The text is cleared on cancel and also when the confirmed URL is not valid. A caller that still
// needs the old text must pass a copy, as BuildItem does.
bool GetSubversionURL(TComponent*, TQLAction*, String& url) {
  TSubversionRepositoryBuilder dialog;
  dialog.Open(url);
  if (dialog.ShowModal() && dialog.Model().IsValid()) {
    url = dialog.Model().GetConnectionString();
    return true;
  }
  url.clear();
  return false;
}

// ---- lists --------------------------------------------------------------------------------------

void TSubversionListModel::Select(int index) {
  // An index outside the list means no selection, kept as -1, and empties the item field.
  Selected = index >= 0 && index < Items.Count() ? index : -1;
  SetItemText(Selected >= 0 ? Items[Selected] : String());
}

void TSubversionListModel::SetItemText(const String& text) { FItemText = text; }

// The trimmed text is tested, so blanks alone or an item already in the list, apart from outer
// blanks, cannot be added.
bool TSubversionListModel::CanAdd() const {
  const String item = Trim(FItemText);
  return !item.empty() && IsItemValid() && Items.IndexOf(item) < 0;
}

bool TSubversionListModel::CanReplace() const {
  if (!CanDelete() || FItemText == Items[Selected]) return false;
  const String item = Trim(FItemText);
  const int at = Items.IndexOf(item);
  // Finding the text at the selected position is no duplicate. With "a" selected and " a" in the
  // field, the texts differ but the trimmed one is found at Selected, so replacing is allowed.
  return !item.empty() && IsItemValid() && (at < 0 || at == Selected);
}

void TSubversionListModel::Add() {
  if (!CanAdd()) return;
  Selected = Items.Add(Trim(FItemText));
}

void TSubversionListModel::Replace() {
  if (CanReplace()) Items.Put(Selected, Trim(FItemText));
}

void TSubversionListModel::Delete() {
  if (!CanDelete()) return;
  Items.Delete(Selected);
  // The selection stays at the same position, which now holds the next item. Of three items,
  // deleting index 1 selects the former third; deleting index 2 leaves two items and selects index
  // 1. Deleting the sole item passes -1 and empties the field.
  Select(Selected < Items.Count() ? Selected : Items.Count() - 1);
}

void TSubversionListModel::Up() {
  if (!CanUp()) return;
  Items.Exchange(Selected, Selected - 1);
  // The selection follows the moved item, so repeated calls keep moving the same one.
  --Selected;
}

void TSubversionListModel::Down() {
  if (!CanDown()) return;
  Items.Exchange(Selected, Selected + 1);
  ++Selected;
}

TSubversionRepositoryDialog::TSubversionRepositoryDialog() : btnBuild(Create<TControl>(u"btnBuild")) {}

// An unbalanced quote is passed over silently here, and the URLs read before it are kept.
void TSubversionRepositoryDialog::Open(const String& urls) {
  try {
    SplitQuoted(urls, Items, false);
  } catch (const EXPToken&) {
  }
  // Called for an empty list too, because it sets the validity flag and the builder button through
  // SetItemText.
  Select(Items.Count() > 0 ? 0 : -1);
}

String TSubversionRepositoryDialog::Close() const {
  String result;
  for (int i = 0; i < Items.Count(); ++i) result += (i ? u" " : u"") + Items[i];
  return result;
}

void TSubversionRepositoryDialog::SetItemText(const String& text) {
  TSubversionListModel::SetItemText(text);
  TSubversionURL model;
  model.SetURL(text);
  // CanAdd and CanReplace read this flag through IsItemValid, so it has to be renewed with each
  // change of the field.
  FItemValid = model.IsValid();
  // The builder cannot resolve a variable reference.
  btnBuild->SetEnabled(!QLStringContainsVariable(text));
}

void TSubversionRepositoryDialog::BuildItem(TQLAction* action) {
  // Works on a copy, since GetSubversionURL clears its argument on cancel and the item field must
  // then stay as it is.
  String url = GetItemText();
  if (GetSubversionURL(this, action, url)) SetItemText(url);
}

// Unlike GetSubversionURL and GetSubversionPaths, cancelling leaves the caller's text untouched.
bool GetSubversionURLs(TComponent*, TQLAction*, String& urls) {
  TSubversionRepositoryDialog dialog;
  dialog.Open(urls);
  if (!dialog.ShowModal()) return false;
  urls = dialog.Close();
  return true;
}

TSubversionPathDialog::TSubversionPathDialog()
    : btnFolder(Create<TControl>(u"btnFolder")), btnFile(Create<TControl>(u"btnFile")) {
  FPath.SetMetaCharacter(u"%");
}

void TSubversionPathDialog::SetDialogType(TPathDialogType type) {
  FType = type;
  UpdateButtons();
}

void TSubversionPathDialog::SetWorkFolder(const String& folder) {
  FWorkFolder = folder;
  try {
    FPath.SetBasePath(folder);
    FPathValid = true;
  } catch (const EXPPath&) {
    // No message is shown; the flag makes the browse methods skip the path conversions that need a
    // base path.
    FPathValid = false;
  }
  UpdateButtons();
}

void TSubversionPathDialog::UpdateButtons() {
  // A variable reference in either the work folder or the item disables both browse buttons.
  // Otherwise the type decides, and pdtBoth enables both.
  const bool reference = QLStringContainsVariable(FWorkFolder) || QLStringContainsVariable(GetItemText());
  btnFolder->SetEnabled(!reference && FType != pdtFiles);
  btnFile->SetEnabled(!reference && FType != pdtFolders);
}

void TSubversionPathDialog::Open(const String& paths) {
  try {
    SplitQuoted(paths, Items, true);
  } catch (const EXPToken& e) {
    forms::ShowErrorDialog(u"Invalid value detected in Path value : " + e.Message());
  }
  Select(Items.Count() > 0 ? 0 : -1);
}

String TSubversionPathDialog::Close() const {
  String result;
  for (int i = 0; i < Items.Count(); ++i) {
    const String& item = Items[i];
    // Quotes go around items with a blank, so that SplitQuoted reads them back as one: the items a
    // and b c become a "b c".
    result += (i ? u" " : u"") + (item.find(u' ') != String::npos ? u"\"" + item + u"\"" : item);
  }
  return result;
}

void TSubversionPathDialog::SetItemText(const String& text) {
  TSubversionListModel::SetItemText(text);
  UpdateButtons();
}

// A choice that cannot be written relative to the work folder empties the item field; the absolute
// path is not kept.
void TSubversionPathDialog::TakeChosen(const String& chosen) {
  String relative;
  SetItemText(FPathValid && FPath.RelativePath(chosen, relative) ? relative : String());
}

void TSubversionPathDialog::BrowseFolder() {
  TBrowseForFolderDialog dialog;
  dialog.Title = u"Select Path";
  String start;
  // The browser opens at the absolute form of the item if there is one, otherwise at the text as
  // typed.
  dialog.Selection = FPathValid && FPath.AbsolutePath(GetItemText(), start) ? start : GetItemText();
  if (dialog.Execute()) TakeChosen(dialog.Selection);
}

void TSubversionPathDialog::BrowseFile() {
  TOpenDialog dialog;
  dialog.Title = u"Select File";
  dialog.Filter = u"All Files (*.*)|*.*";
  String start;
  dialog.FileName = FPathValid && FPath.AbsolutePath(GetItemText(), start) ? start : GetItemText();
  if (dialog.Execute()) TakeChosen(dialog.FileName);
}

// Cancelling clears the caller's paths, so the return value has to be checked before they are
// stored.
bool GetSubversionPaths(TComponent*, String& paths, const String& workFolder, TPathDialogType type, TQLAction*) {
  TSubversionPathDialog dialog;
  dialog.SetDialogType(type);
  dialog.SetWorkFolder(workFolder);
  dialog.Open(paths);
  if (!dialog.ShowModal()) {
    paths.clear();
    return false;
  }
  paths = dialog.Close();
  return true;
}

// ---- folder ---------------------------------------------------------------------------------------

TSubversionFolderDialog::TSubversionFolderDialog()
    : edtFolder(Create<TEdit>(u"edtFolder")), btnBrowse(Create<TControl>(u"btnBrowse")) {
  FPath.SetMetaCharacter(u"%");
}

void TSubversionFolderDialog::SetWorkFolder(const String& folder) {
  // Set before the base path is tried, so the button depends on variable references alone and not
  // on whether the folder is accepted.
  btnBrowse->SetEnabled(!QLStringContainsVariable(folder));
  try {
    FPath.SetBasePath(folder);
    FPathValid = true;
  } catch (const EXPPath& e) {
    FPathValid = false;
    forms::ShowErrorDialog(u"Failed to set working directory : " + e.Message());
  }
}

void TSubversionFolderDialog::Browse() {
  TBrowseForFolderDialog dialog;
  dialog.Title = u"Select Work Folder";
  String start;
  dialog.Selection = FPathValid && FPath.AbsolutePath(edtFolder->GetText(), start) ? start : edtFolder->GetText();
  if (!dialog.Execute()) return;
  String relative;
  // As in the path dialog, a folder with no relative form leaves the field empty.
  edtFolder->SetText(FPathValid && FPath.RelativePath(dialog.Selection, relative) ? relative : String());
}

bool GetSubversionFolder(TComponent*, String& folder, TQLAction*, const String& workFolder) {
  TSubversionFolderDialog dialog;
  dialog.SetWorkFolder(workFolder);
  dialog.edtFolder->SetText(folder);
  if (!dialog.ShowModal()) {
    // Cancelling clears the caller's folder as well as returning false.
    folder.clear();
    return false;
  }
  folder = dialog.edtFolder->GetText();
  return true;
}

// ---- revision -------------------------------------------------------------------------------------

TSubversionRevisionDialog::TSubversionRevisionDialog()
    : edtRevision(Create<TEdit>(u"edtRevision")), edtDate(Create<TEdit>(u"edtDate")) {
  // These names must stay in the order of TChoice, because Choose compares the position of a box
  // with the choice.
  static const Char* const kNames[] = {u"rbHead", u"rbBase", u"rbCommitted", u"rbPrev", u"rbRevision", u"rbDate"};
  for (int i = 0; i < 6; ++i) rbChoices[i] = Create<TCheckBox>(kNames[i]);
  Choose(rcHead);
}

void TSubversionRevisionDialog::Choose(TChoice choice) {
  FChoice = choice;
  // The choices are check boxes, so this loop is what keeps exactly one of them ticked.
  for (int i = 0; i < 6; ++i) rbChoices[i]->SetChecked(i == choice);
  edtRevision->SetEnabled(choice == rcRevision);
  edtDate->SetEnabled(choice == rcDate);
}

void TSubversionRevisionDialog::Open(const String& revision) {
  static const Char* const kWords[] = {u"HEAD", u"BASE", u"COMMITTED", u"PREV"};
  // Trimming and upper case make " head " match HEAD. The words stand in the order of the first
  // four TChoice values, which the cast below relies on.
  const String word = UpperCase(Trim(revision));
  for (int i = 0; i < 4; ++i)
    if (word == kWords[i]) {
      Choose(static_cast<TChoice>(i));
      return;
    }
  // The pattern has no anchors, so it also finds a date inside longer text. It checks digits but
  // not ranges, and the closing brace must follow the day: "{2024-01-31}" gives "2024-01-31",
  // while a date with a time does not match.
  auto date = RegEx::Match(revision, u"\\{(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)\\}");
  if (date->Success()) {
    auto g = date->Groups();
    edtDate->SetText(g->Item(1)->Value() + u"-" + g->Item(2)->Value() + u"-" + g->Item(3)->Value());
    Choose(rcDate);
    return;
  }
  // Whatever is left, empty text included, goes unchanged into the revision field.
  edtRevision->SetText(revision);
  Choose(rcRevision);
}

String TSubversionRevisionDialog::Result() const {
  static const Char* const kWords[] = {u"HEAD", u"BASE", u"COMMITTED", u"PREV"};
  // Holds because the four keywords come before rcRevision in TChoice and in the same order as
  // kWords.
  if (FChoice < rcRevision) return kWords[FChoice];
  if (FChoice == rcRevision) return edtRevision->GetText();
  // Puts back the braces that Open strips from a date.
  return u"{" + edtDate->GetText() + u"}";
}

// Only the field of the current choice is checked, and just for being more than blanks; its format
// is not tested.
bool TSubversionRevisionDialog::CanOK() const {
  if (FChoice == rcRevision) return !Trim(edtRevision->GetText()).empty();
  if (FChoice == rcDate) return !Trim(edtDate->GetText()).empty();
  return true;
}

String GetRevision(TComponent*, const String& revision) {
  TSubversionRevisionDialog dialog;
  dialog.Open(revision);
  // An empty result stands for a cancelled dialog and for a confirmed one whose needed field is
  // blank.
  return dialog.ShowModal() && dialog.CanOK() ? dialog.Result() : String();
}

}  // namespace ql::svnpack
