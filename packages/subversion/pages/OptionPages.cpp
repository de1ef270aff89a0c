// The three pages of the global Subversion options.
#include "packages/subversion/pages/PageBrowse.h"
#include "packages/subversion/pages/SubversionPages.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

// Moves the global Subversion settings between an IQLSubversionOptions object and the controls of
// three frames. ReadOptions copies settings into the controls and WriteOptions copies the controls
// back, so nothing typed or browsed reaches the settings until WriteOptions runs. The first two
// frames copy field by field. The repository frame also splits a stored URL into method, tunnel,
// host, port and path and joins these again, using temporary TSubversionURL models and the
// TRepositoryControls it shares with the URL builder dialog.
QL_DEFINE_CLASS(TSubversionOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TSubversionUtilityOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TSubversionRepositoryOptionsFrame, TFrame) {}

namespace {

// The host field without any prefix up to and including "://".
String BareHost(const String& host) {
  const size_t at = host.find(u"://");
  return at == String::npos ? host : host.substr(at + 3);
}

}  // namespace

// ---- Global Options ---------------------------------------------------------------------------

TSubversionOptionsFrame::TSubversionOptionsFrame()
    : edtLocation(Create<TEdit>(u"edtLocation")),
      edtDefaultWorkFolder(Create<TEdit>(u"edtDefaultWorkFolder")),
      chkDebugLogging(Create<TCheckBox>(u"chkDebugLogging")),
      chkQuiet(Create<TCheckBox>(u"chkQuiet")),
      cboEncoding(Create<TComboBox>(u"cboEncoding")) {
  // Filled here because ReadOptions looks the stored encoding up among these items.
  FillCharsets(*cboEncoding);
}

void TSubversionOptionsFrame::ReadOptions(const IQLSubversionOptions& options) {
  edtLocation->SetText(options.GetSubversionLocation());
  edtDefaultWorkFolder->SetText(options.GetDefaultWorkFolder());
  chkDebugLogging->SetChecked(options.GetSubversionDebugLogging());
  chkQuiet->SetChecked(options.GetQuiet());
  const String encoding = options.GetEncoding();
  // Stays -1 when the stored encoding is not in the list; the box then has no selection and
  // WriteOptions stores an empty encoding.
  int index = -1;
  for (int i = 0; i < cboEncoding->GetItems().Count() && index < 0; ++i)
    if (cboEncoding->GetItems()[i] == encoding) index = i;
  cboEncoding->SetItemIndex(index);
}

void TSubversionOptionsFrame::WriteOptions(IQLSubversionOptions& options) const {
  options.SetSubversionLocation(edtLocation->GetText());
  options.SetDefaultWorkFolder(edtDefaultWorkFolder->GetText());
  options.SetSubversionDebugLogging(chkDebugLogging->GetChecked());
  options.SetQuiet(chkQuiet->GetChecked());
  const int index = cboEncoding->GetItemIndex();
  options.SetEncoding(index >= 0 ? cboEncoding->GetItems()[index] : String());
}

// A cancelled browse leaves the field as it was, so the result of PickFolder needs no check.
void TSubversionOptionsFrame::BrowseLocation() { PickFolder(*edtLocation, u"Select SVN Binaries Location"); }
void TSubversionOptionsFrame::BrowseDefaultWorkFolder() {
  PickFolder(*edtDefaultWorkFolder, u"Select Default Work Folder");
}

// ---- Utility Options --------------------------------------------------------------------------

TSubversionUtilityOptionsFrame::TSubversionUtilityOptionsFrame()
    : edtConfigDir(Create<TEdit>(u"edtConfigDir")),
      edtArgsFile(Create<TEdit>(u"edtArgsFile")),
      edtDiff3Command(Create<TEdit>(u"edtDiff3Command")),
      edtEditorCommand(Create<TEdit>(u"edtEditorCommand")) {}

void TSubversionUtilityOptionsFrame::ReadOptions(const IQLSubversionOptions& options) {
  edtConfigDir->SetText(options.GetConfigDir());
  edtArgsFile->SetText(options.GetArgsFile());
  edtDiff3Command->SetText(options.GetDiff3Command());
  edtEditorCommand->SetText(options.GetEditorCommand());
}

void TSubversionUtilityOptionsFrame::WriteOptions(IQLSubversionOptions& options) const {
  options.SetConfigDir(edtConfigDir->GetText());
  options.SetArgsFile(edtArgsFile->GetText());
  options.SetDiff3Command(edtDiff3Command->GetText());
  options.SetEditorCommand(edtEditorCommand->GetText());
}

void TSubversionUtilityOptionsFrame::BrowseConfigDir() {
  PickFolder(*edtConfigDir, u"Select SVN Configuration Directory");
}
void TSubversionUtilityOptionsFrame::BrowseArgsFile() { PickFile(*edtArgsFile, u"Select ArgsFile", kAllFiles); }
void TSubversionUtilityOptionsFrame::BrowseDiff3Command() {
  PickFile(*edtDiff3Command, u"Select Diff3 Command File", kExecutables);
}
void TSubversionUtilityOptionsFrame::BrowseEditorCommand() {
  PickFile(*edtEditorCommand, u"Select Editor Command File", kExecutables);
}

// ---- Repository Defaults ----------------------------------------------------------------------

TSubversionRepositoryOptionsFrame::TSubversionRepositoryOptionsFrame()
    : cboMethod(Create<TComboBox>(u"cboMethod")),
      chkSSHTunnel(Create<TCheckBox>(u"chkSSHTunnel")),
      chkCustomTunnel(Create<TCheckBox>(u"chkCustomTunnel")),
      edtTunnel(Create<TEdit>(u"edtTunnel")),
      edtHost(Create<TEdit>(u"edtHost")),
      edtPort(Create<TSpinEdit>(u"edtPort")),
      edtPath(Create<TEdit>(u"edtPath")),
      edtUser(Create<TEdit>(u"edtUser")),
      edtPassword(Create<TEdit>(u"edtPassword")),
      FControls{cboMethod, edtHost, edtPort, chkSSHTunnel, chkCustomTunnel, edtTunnel, u"localhost/"} {
  // Must run before a method is selected, as the list has no items until then. It appends, so a
  // second call would double the entries.
  FControls.Fill();
}

// A valid default repository URL wins over the separately stored method, tunnel, host, port and
// path, which are the fallback. User and password come from their own settings in both cases.
void TSubversionRepositoryOptionsFrame::ReadOptions(const IQLSubversionOptions& options) {
  TSubversionURL model;
  model.SetURL(options.GetDefaultRepository());
  int method = 0;
  bool ssh = false;
  String tunnel;
  String host;
  int port = 0;
  String path;
  if (model.IsValid()) {
    const String protocol = model.GetAccessProtocol();
    // The numbers are positions in TRepositoryControls::kMethods. The prefix test sends "svn",
    // "svn+ssh" and "svn+abc" alike to 3; a protocol that fits none of the tests becomes 0,
    // "file".
    method = StartsStr(u"svn", protocol) ? 3 : protocol == u"https" ? 2 : protocol == u"http" ? 1 : 0;
    ssh = StartsStr(u"svn+ssh", protocol);
    // Cuts off the four characters "svn+", so "svn+abc" gives the tunnel "abc". "svn+ssh" is left
    // out because it has its own check box.
    if (!ssh && StartsStr(u"svn+", protocol)) tunnel = protocol.substr(4);
    host = model.GetHost();
    port = static_cast<int>(model.GetPort());
    path = model.GetPath();
  } else {
    method = static_cast<int>(options.GetAccessMethod());
    ssh = options.GetUseSSHTunnel();
    tunnel = options.GetCustomTunnel();
    host = options.GetHost();
    port = options.GetPort();
    path = options.GetPath();
  }
  // Set before SelectMethod, which overwrites the host with "localhost/" for "file" and otherwise
  // clears it if it equals that text.
  edtHost->SetText(host);
  SelectMethod(method >= 0 && method < 4 ? method : 0);
  if (method != 0) {
    // Puts the host back in case SelectMethod has just cleared it, as it does for a stored
    // "localhost/" with "http".
    edtHost->SetText(host);
    edtPort->SetValue(port);
  }
  // The tunnel calls follow SelectMethod because it unticks and disables the tunnel boxes for
  // methods other than "svn". The test on 3 keeps a stored SSH flag from ticking the box under
  // another method.
  SetUseSSHTunnel(ssh && method == 3);
  if (!tunnel.empty() && method == 3) {
    // Runs after the SSH call, so a custom tunnel wins when both are stored: ticking it unticks
    // the SSH box.
    SetUseCustomTunnel(true);
    edtTunnel->SetText(tunnel);
  }
  edtPath->SetText(path);
  edtUser->SetText(options.GetDefUser());
  edtPassword->SetText(options.GetDefPassword());
}

// Stores the settings twice over: as one URL, and as single fields that ReadOptions uses when the
// URL is not valid.
void TSubversionRepositoryOptionsFrame::WriteOptions(IQLSubversionOptions& options) const {
  TSubversionURL model;
  model.SetAccessProtocol(FControls.Protocol());
  // The protocol is already set from the controls, so a prefix typed into the host field must not
  // enter the model's host.
  model.SetHost(BareHost(edtHost->GetText()));
  model.SetPort(static_cast<unsigned>(edtPort->GetValue()));
  model.SetPath(edtPath->GetText());
  String repository;
  if (model.IsValid()) {
    repository = model.GetURL();
  } else {
    // Second attempt: parses the connection text built from the same controls. If that is not
    // valid either, the default repository is stored empty.
    TSubversionURL fromLabel;
    fromLabel.SetURL(GetConnectionText());
    if (fromLabel.IsValid()) repository = fromLabel.GetURL();
  }
  options.SetDefaultRepository(repository);
  const int method = cboMethod->GetItemIndex();
  options.SetAccessMethod(static_cast<TSVNAccessMethod>(method >= 0 && method < 4 ? method : 0));
  options.SetUseSSHTunnel(chkSSHTunnel->GetChecked());
  // The tunnel name counts only while its box is ticked; otherwise an empty name is stored, which
  // ReadOptions takes as no custom tunnel.
  options.SetCustomTunnel(chkCustomTunnel->GetChecked() ? edtTunnel->GetText() : String());
  options.SetHost(edtHost->GetText());
  options.SetPort(edtPort->GetValue());
  options.SetPath(edtPath->GetText());
  options.SetDefUser(edtUser->GetText());
  options.SetDefPassword(edtPassword->GetText());
}

// The protocol returned by FControls is dropped, since WriteOptions asks FControls.Protocol() for
// it when it needs it.
void TSubversionRepositoryOptionsFrame::SelectMethod(int index) { FControls.SelectMethod(index); }
void TSubversionRepositoryOptionsFrame::SetUseSSHTunnel(bool checked) { FControls.SetUseSSHTunnel(checked); }
void TSubversionRepositoryOptionsFrame::SetUseCustomTunnel(bool checked) { FControls.SetUseCustomTunnel(checked); }

String TSubversionRepositoryOptionsFrame::GetConnectionText() const {
  // With no selection the index is -1, which the call below turns into 0, "file".
  const int index = cboMethod->GetItemIndex();
  String result;
  QLSVNBuildConnectionString(
      static_cast<TSVNAccessMethod>(index >= 0 && index < 4 ? index : 0), chkSSHTunnel->GetChecked(),
      chkCustomTunnel->GetChecked() ? edtTunnel->GetText() : String(), result, edtPath->GetText(),
      static_cast<unsigned>(edtPort->GetValue()), BareHost(edtHost->GetText()));
  return result;
}

}  // namespace ql::svnpack
