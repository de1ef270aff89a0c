// The SDK tool page models.
#include "packages/dotnet/sdktools/SDKToolPages.h"

#include <utility>

#include "packages/dotnet/sdktools/PageControls.h"

#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// These pages register no properties of their own; their values are carried to and from the action
// by the read and write methods.
QL_DEFINE_CLASS(TGACFrameBase, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TGACInstallFrame, TGACFrameBase) {}
QL_DEFINE_CLASS(TGACUninstallFrame, TGACFrameBase) {}
QL_DEFINE_CLASS(TGACListFrame, TFrame) {}
QL_DEFINE_CLASS(TQLRegasmActionFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TRegSvcsFrame, TFrame) {}
QL_DEFINE_CLASS(TNGen20OptionsFrame, TFrame) {}

namespace {

// The first checked of the buttons, as its position; -1 when none is.
int Checked(std::initializer_list<TCaptionedCheckBox*> buttons) {
  // The position counts from 0 in the order the caller lists the buttons, so that order is part of
  // the result's meaning.
  int index = 0;
  for (TCaptionedCheckBox* button : buttons) {
    if (button->GetChecked()) return index;
    ++index;
  }
  return -1;
}

// Sets every button, not just the chosen one, so at most one ends up checked. With three buttons
// and a choice of 1 the states become false, true, false; a choice outside the list clears them
// all.
void Check(std::initializer_list<TCaptionedCheckBox*> buttons, int chosen) {
  int index = 0;
  for (TCaptionedCheckBox* button : buttons) button->SetChecked(index++ == chosen);
}

}  // namespace

// ---- the cache pages --------------------------------------------------------------------------

TGACFrameBase::TGACFrameBase()
    : rbAssemblyPath(PageControl<TCaptionedCheckBox>(*this, u"rbAssemblyPath")),
      txtAssemblyPath(PageControl<TEdit>(*this, u"txtAssemblyPath")),
      rbAssemblyListfile(PageControl<TCaptionedCheckBox>(*this, u"rbAssemblyListfile", u"Assembly list file")),
      txtAssemblyListFile(PageControl<TEdit>(*this, u"txtAssemblyListFile")),
      chkReinstall(PageControl<TCaptionedCheckBox>(*this, u"chkReinstall")),
      chkRefCount(PageControl<TCaptionedCheckBox>(*this, u"chkRefCount")),
      pnlRefCount(PageControl<TControl>(*this, u"pnlRefCount")),
      txtScheme(PageControl<TEdit>(*this, pnlRefCount, u"txtScheme")),
      txtID(PageControl<TEdit>(*this, pnlRefCount, u"txtID")),
      txtDescription(PageControl<TEdit>(*this, pnlRefCount, u"txtDescription")) {
  // The captions of rbAssemblyPath, chkReinstall and chkRefCount are left blank here because the
  // install and uninstall pages word them differently and set them in their own constructors.
  lblMain->SetCaption(u"Assembly");
  rbAssemblyListfile->Bind(u"UseListFile");
  txtAssemblyListFile->SetCaption(u"Assembly list file");
  txtAssemblyListFile->Bind(u"AssemblyListFile");
  chkReinstall->Bind(u"Force");
  chkRefCount->Bind(u"ReferenceCount");
  // This edit and the next two take pnlRefCount as their parent, so the panel must be initialised
  // first. C++ follows the order of declaration in the class, not the order of the initialiser
  // list, so the declarations must keep the panel ahead of them.
  txtScheme->SetCaption(u"Scheme :");
  txtScheme->Bind(u"RefScheme");
  txtID->SetCaption(u"ID :");
  txtID->Bind(u"RefID");
  txtDescription->SetCaption(u"Description :");
  txtDescription->Bind(u"RefDescription");
}

// Makes the reference rows follow their check box. It only changes whether they are enabled; their
// text stays and is still written to the action.
void TGACFrameBase::RefCountClick() {
  const bool on = chkRefCount->GetChecked();
  // The casts give all entries of the braced list one type, without which the loop could not
  // deduce it.
  for (TControl* control : {pnlRefCount, static_cast<TControl*>(txtScheme), static_cast<TControl*>(txtID),
                            static_cast<TControl*>(txtDescription)})
    control->SetEnabled(on);
}

// Pairs the edit that must be filled with the message to show when it is not. The path row is the
// fallback, so it is also the answer when no button is checked.
std::pair<TEdit*, const Char*> TGACFrameBase::ChosenRow() {
  if (rbAssemblyListfile->GetChecked()) return {txtAssemblyListFile, u"Assembly Listfile is required."};
  return {txtAssemblyPath, u"Assembly Path is required."};
}

// Reports one problem at a time: the chosen assembly row first, and the reference fields only once
// that row is filled. It tests for empty text alone and neither expands expressions nor looks for
// the file.
bool TGACFrameBase::Validate() {
  LastError.clear();
  if (const auto [edit, message] = ChosenRow(); edit->GetText().empty())
    LastError = message;
  else if (chkRefCount->GetChecked() &&
           (txtScheme->GetText().empty() || txtID->GetText().empty() || txtDescription->GetText().empty()))
    LastError = u"Scheme, ID, and Description are all required for reference counting.";
  // LastError doubles as the result, which is why it is cleared at the start; text left from an
  // earlier call would make a valid page fail.
  return LastError.empty();
}

// Returns false and leaves the edit as it was when the dialog is cancelled. A chosen file replaces
// the whole text, including an expression that was there before.
bool TGACFrameBase::Browse(TEdit& edit, const String& filter) {
  TOpenDialog dialog;
  try {
    // Without an action there is nothing to expand with, so the raw text is used. If expansion
    // fails, the dialog opens with no file name instead of the error ending the browse.
    dialog.FileName = FAction ? FAction->ExpandExpression(edit.GetText(), true) : edit.GetText();
  } catch (const Exception&) {
    dialog.FileName.clear();
  }
  dialog.Filter = filter;
  if (!dialog.Execute()) return false;
  edit.SetText(dialog.FileName);
  return true;
}

// Fills what install and uninstall share. The choice between path, list file and name is left to
// each page's ReadActionData, because the two pages have different sets of buttons.
void TGACFrameBase::ReadCommon(TQLGACAction& action) {
  txtAssemblyPath->SetText(action.GetAssemblyPath());
  txtAssemblyListFile->SetText(action.GetAssemblyListFile());
  chkReinstall->SetChecked(action.GetForce());
  chkRefCount->SetChecked(action.GetReferenceCount());
  txtScheme->SetText(action.GetRefScheme());
  txtID->SetText(action.GetRefID());
  txtDescription->SetText(action.GetRefDescription());
  // Called directly so that the enabled state matches the value just loaded, without depending on
  // a click.
  RefCountClick();
}

// Writes the text of every shared row, chosen or not, so a later change of choice finds the
// earlier entries still there.
void TGACFrameBase::WriteCommon(TQLGACAction& action) {
  action.SetAssemblyPath(txtAssemblyPath->GetText());
  action.SetAssemblyListFile(txtAssemblyListFile->GetText());
  action.SetUseListFile(rbAssemblyListfile->GetChecked());
  action.SetForce(chkReinstall->GetChecked());
  action.SetReferenceCount(chkRefCount->GetChecked());
  action.SetRefScheme(txtScheme->GetText());
  action.SetRefID(txtID->GetText());
  action.SetRefDescription(txtDescription->GetText());
}

TGACInstallFrame::TGACInstallFrame() {
  rbAssemblyPath->SetCaption(u"Assembly path (name of a file which contains an assembly manifest)");
  // Reads the caption back from the button, so it must come after the line above.
  txtAssemblyPath->SetCaption(rbAssemblyPath->GetCaption());
  txtAssemblyPath->Bind(u"AssemblyPath");
  chkReinstall->SetCaption(u"Force re-install (will overwrite an existing assembly with the same name)");
  chkRefCount->SetCaption(u"Add reference count");
}

void TGACInstallFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  // A cast to a reference throws std::bad_cast for an action of another kind, so a mismatched page
  // and action stop here instead of mixing their data.
  auto& gac = dynamic_cast<TGACInstallAction&>(action);
  // Install has two sources only, so one flag decides: false checks the path button at position 0,
  // true the list file at position 1.
  Check({rbAssemblyPath, rbAssemblyListfile}, gac.GetUseListFile() ? 1 : 0);
  ReadCommon(gac);
}

void TGACInstallFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  WriteCommon(dynamic_cast<TGACInstallAction&>(action));
}

TGACUninstallFrame::TGACUninstallFrame()
    : rbAssemblyName(PageControl<TCaptionedCheckBox>(*this, u"rbAssemblyName", u"Assembly name")),
      txtAssemblyName(PageControl<TEdit>(*this, u"txtAssemblyName")) {
  rbAssemblyPath->SetCaption(u"Assembly path");
  rbAssemblyPath->Bind(u"UseAssemblyPath");
  txtAssemblyPath->SetCaption(u"Assembly path");
  txtAssemblyPath->Bind(u"AssemblyPath");
  txtAssemblyName->SetCaption(u"Assembly name");
  txtAssemblyName->Bind(u"AssemblyName");
  chkReinstall->SetCaption(u"Force uninstall (removes all references to the assembly)");
  chkRefCount->SetCaption(u"Uninstall reference to assembly");
}

// Adds the name row, which only this page has, and hands the other two cases to the base.
std::pair<TEdit*, const Char*> TGACUninstallFrame::ChosenRow() {
  if (rbAssemblyName->GetChecked()) return {txtAssemblyName, u"Assembly Name is required."};
  return TGACFrameBase::ChosenRow();
}

void TGACUninstallFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& gac = dynamic_cast<TGACUninstallAction&>(action);
  // Two flags select one of three buttons. UseAssemblyPath is tested first and so wins if both are
  // set, UseListFile comes next, and neither means the name. The numbers are positions in the
  // list: name 0, list file 1, path 2.
  Check({rbAssemblyName, rbAssemblyListfile, rbAssemblyPath}, gac.GetUseAssemblyPath() ? 2
                                                              : gac.GetUseListFile()   ? 1
                                                                                       : 0);
  txtAssemblyName->SetText(gac.GetAssemblyName());
  ReadCommon(gac);
}

void TGACUninstallFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& gac = dynamic_cast<TGACUninstallAction&>(action);
  // Stores UseListFile, which together with UseAssemblyPath below encodes the choice: list file
  // gives true and false, path gives false and true, and name gives false for both.
  WriteCommon(gac);
  gac.SetAssemblyName(txtAssemblyName->GetText());
  gac.SetUseAssemblyPath(rbAssemblyPath->GetChecked());
}

TGACListFrame::TGACListFrame()
    : rbUseDefaultSDK(PageControl<TCaptionedCheckBox>(*this, u"rbUseDefaultSDK", u"Use default SDK version")),
      rbUseSDK(PageControl<TCaptionedCheckBox>(*this, u"rbUseSDK", u"Use")),
      cbSDKs(PageControl<TComboBox>(*this, u"cbSDKs")),
      rbList(PageControl<TCaptionedCheckBox>(*this, u"rbList", u"Lists the contents of the downloaded files cache")),
      rbDelete(PageControl<TCaptionedCheckBox>(*this, u"rbDelete", u"Deletes the contents of the download cache")) {
  rbDelete->Bind(u"DeleteDownloadCache");
  // The extra text spells out what False and True mean, since the button's own caption is just
  // "Use".
  rbUseSDK->Bind(u"OverrideSDKDefault",
                 u"Use default SDK version (False) or Use the version chosen in the list (True)");
}

void TGACListFrame::ReadActionData(TGACListAction& action) {
  // The page has two independent pairs of buttons, so each pair is set by its own call; one call
  // over all four would allow only one checked button.
  Check({rbUseDefaultSDK, rbUseSDK}, action.GetOverrideSDKDefault() ? 1 : 0);
  Check({rbList, rbDelete}, action.GetDeleteDownloadCache() ? 1 : 0);
  // Emptied first so that reading the page again does not list the versions twice.
  cbSDKs->GetItems().Clear();
  // When no framework service is available the list simply stays empty.
  if (const IDotNetFrameWorkInfoServicePtr list = FrameworkList())
    for (int i = 0; i < list->GetInstalledFrameWorkCount(); ++i)
      cbSDKs->GetItems().Add(list->GetFrameWork(i)->GetFrameWorkVersion());
  const int selected = cbSDKs->GetItems().IndexOf(action.GetSDKVersion());
  // Prefers the stored version, then the first entry if that version is not in the list, and -1
  // for an empty list. With two entries and an unknown version the result is 0.
  cbSDKs->SetItemIndex(selected >= 0 ? selected : cbSDKs->GetItems().Count() > 0 ? 0 : -1);
}

void TGACListFrame::WriteActionData(TGACListAction& action) {
  action.SetDeleteDownloadCache(rbDelete->GetChecked());
  action.SetOverrideSDKDefault(rbUseSDK->GetChecked());
  const int index = cbSDKs->GetItemIndex();
  // An index of -1 means nothing is selected and gives an empty version; the test also keeps the
  // list from being indexed with -1. What is stored is the entry shown, including one
  // ReadActionData fell back to.
  action.SetSDKVersion(index >= 0 ? cbSDKs->GetItems()[index] : String());
}

// ---- assembly registration --------------------------------------------------------------------

TQLRegasmActionFrame::TQLRegasmActionFrame()
    : rbAssemblyReg(PageControl<TCaptionedCheckBox>(*this, u"rbAssemblyReg", u"Register assembly")),
      rbUnreg(PageControl<TCaptionedCheckBox>(*this, u"rbUnreg", u"Unregister assembly")),
      txtAssemblyPath(PageControl<TEdit>(*this, u"txtAssemblyPath")),
      cbGenRegFile(PageControl<TCaptionedCheckBox>(*this, u"cbGenRegFile", u"Generate reg file (/reg):")),
      txtRegFile(PageControl<TEdit>(*this, u"txtRegFile")),
      cbTlb(PageControl<TCaptionedCheckBox>(*this, u"cbTlb", u"Generate and register type library:")),
      txtTlbFile(PageControl<TEdit>(*this, u"txtTlbFile")),
      chkCodebase(PageControl<TCaptionedCheckBox>(*this, u"chkCodebase", u"Create a codebase entry in the registry")),
      chkNoLogo(PageControl<TCaptionedCheckBox>(*this, u"chkNoLogo", u"Suppres the Microsoft startup banner")),
      chkSilent(PageControl<TCaptionedCheckBox>(*this, u"chkSilent", u"Suppress success messages")),
      chkVerbose(PageControl<TCaptionedCheckBox>(*this, u"chkVerbose", u"Verbose output")),
      chkRegistered(PageControl<TCaptionedCheckBox>(*this, u"chkRegistered",
                                                    u"Only refer to already registered type libraries")) {
  lblMain->SetCaption(u"Assembly");
  // Gives the page a valid mode even before an action has been read into it.
  rbAssemblyReg->SetChecked(true);
  // One property holds four modes, while the page builds them from two buttons and two check
  // boxes, so the text names each value next to the control it belongs to.
  rbAssemblyReg->Bind(u"RegAsmMode",
                      u"Register assembly (asmRegister), Unregister assembly (asmUnregister), Generate reg file (/reg) "
                      u"(asmGenerateRegFile) or Generate and register type library (/tlb) (asmGenAndRegTLB)");
  txtAssemblyPath->SetCaption(u"Assembly");
  txtAssemblyPath->Bind(u"AssemblyPath");
  txtRegFile->SetCaption(cbGenRegFile->GetCaption());
  txtRegFile->Bind(u"GenRegFile");
  txtTlbFile->SetCaption(cbTlb->GetCaption());
  txtTlbFile->Bind(u"ExportToTLB");
  cbTlb->Bind(u"UnregisterTlb", u"Unregister type library (/tlb), when the assembly is unregistered");
  chkCodebase->Bind(u"Codebase");
  chkNoLogo->Bind(u"NoLogo");
  chkSilent->Bind(u"Silent");
  chkVerbose->Bind(u"Verbose");
  chkRegistered->Bind(u"Registered");
}

// With TlbClick this keeps the two boxes from both being checked, as RegAsmMode can hold only one
// of the two modes. Clearing a box changes nothing else, so both may be off.
void TQLRegasmActionFrame::GenRegFileClick() {
  if (cbGenRegFile->GetChecked()) cbTlb->SetChecked(false);
}

void TQLRegasmActionFrame::TlbClick() {
  if (cbTlb->GetChecked() && cbGenRegFile->GetChecked()) cbGenRegFile->SetChecked(false);
}

// Unregistering has no use for a reg file, so that row is disabled, though its box keeps its
// state. The type library box stays usable but changes meaning, and its caption says which one
// applies.
void TQLRegasmActionFrame::ModeClick() {
  const bool registering = !rbUnreg->GetChecked();
  cbGenRegFile->SetEnabled(registering);
  txtRegFile->SetEnabled(registering);
  cbTlb->SetCaption(registering ? u"Generate and register type library (/tlb):" : u"Unregister type library (/tlb):");
}

void TQLRegasmActionFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& regasm = dynamic_cast<TQLRegasmAction&>(action);
  const TRegAsmMode mode = regasm.GetRegAsmMode();
  // The other three modes all count as registering, so they share button 0 and are told apart by
  // the two boxes below.
  Check({rbAssemblyReg, rbUnreg}, mode == asmUnregister ? 1 : 0);
  // The box has two meanings. When unregistering it shows UnregisterTlb; otherwise it shows
  // whether the mode itself is asmGenAndRegTLB. A plain asmRegister therefore leaves it clear even
  // if UnregisterTlb is true.
  cbTlb->SetChecked(mode == asmGenAndRegTLB || (mode == asmUnregister && regasm.GetUnregisterTlb()));
  cbGenRegFile->SetChecked(mode == asmGenerateRegFile);
  txtAssemblyPath->SetText(regasm.GetAssemblyPath());
  txtRegFile->SetText(regasm.GetGenRegFile());
  txtTlbFile->SetText(regasm.GetExportToTLB());
  chkCodebase->SetChecked(regasm.GetCodebase());
  chkNoLogo->SetChecked(regasm.GetNoLogo());
  chkSilent->SetChecked(regasm.GetSilent());
  chkVerbose->SetChecked(regasm.GetVerbose());
  chkRegistered->SetChecked(regasm.GetRegistered());
}

void TQLRegasmActionFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& regasm = dynamic_cast<TQLRegasmAction&>(action);
  // The order matters. Unregister is tested first so that a reg file box left checked under its
  // disabled row is ignored; plain registration is what remains when neither box is checked.
  regasm.SetRegAsmMode(rbUnreg->GetChecked()        ? asmUnregister
                       : cbGenRegFile->GetChecked() ? asmGenerateRegFile
                       : cbTlb->GetChecked()        ? asmGenAndRegTLB
                                                    : asmRegister);
  // Stored in every mode, but ReadActionData looks at it only when the mode is asmUnregister.
  regasm.SetUnregisterTlb(cbTlb->GetChecked());
  regasm.SetAssemblyPath(txtAssemblyPath->GetText());
  regasm.SetGenRegFile(txtRegFile->GetText());
  regasm.SetExportToTLB(txtTlbFile->GetText());
  regasm.SetCodebase(chkCodebase->GetChecked());
  regasm.SetNoLogo(chkNoLogo->GetChecked());
  regasm.SetSilent(chkSilent->GetChecked());
  regasm.SetVerbose(chkVerbose->GetChecked());
  regasm.SetRegistered(chkRegistered->GetChecked());
}

// ---- serviced components ----------------------------------------------------------------------

TRegSvcsFrame::TRegSvcsFrame()
    : rbFindCreate(PageControl<TCaptionedCheckBox>(*this, u"rbFindCreate",
                                                   u"Find or create COM+ application and register types (/fc)")),
      rbFindRegister(PageControl<TCaptionedCheckBox>(
          *this, u"rbFindRegister", u"Find existing COM+ application and register types (/fc /exapp)")),
      rbCreateRegister(PageControl<TCaptionedCheckBox>(*this, u"rbCreateRegister",
                                                       u"Create new COM+ application and register types (/c)")),
      rbUninstall(PageControl<TCaptionedCheckBox>(*this, u"rbUninstall", u"Uninstall types (/u)")),
      txtAssemblyPath(PageControl<TEdit>(*this, u"txtAssemblyPath")),
      edtAppName(PageControl<TEdit>(*this, u"edtAppName")),
      edtAppDir(PageControl<TEdit>(*this, u"edtAppDir")),
      edtParName(PageControl<TEdit>(*this, u"edtParName")),
      cbNoReconfig(PageControl<TCaptionedCheckBox>(*this, u"cbNoReconfig",
                                                   u"Do not reconfigure target application (/noreconfig)")),
      cbExtlb(PageControl<TCaptionedCheckBox>(*this, u"cbExtlb", u"Use existing type library (/extlb)")),
      cbCompOnly(PageControl<TCaptionedCheckBox>(*this, u"cbCompOnly", u"Configure components only (/componly)")),
      txtTLBFile(PageControl<TEdit>(*this, u"txtTLBFile")) {
  // The first mode is checked so that Checked finds a choice even if no action was read.
  rbFindCreate->SetChecked(true);
  rbFindCreate->Bind(u"CreateMode",
                     u"Find or create COM+ application and register types (/fc) (raFindCreate), Find "
                     u"existing COM+ application and register types (/fc /exapp) (raFindExpect), "
                     u"Create new COM+ application and register types (/c) (raCreate) or Uninstall "
                     u"types (/u) (raUninstall)");
  LabelBound(txtAssemblyPath, u"Assembly", u"AssemblyFile");
  LabelBound(edtAppName, u"Application name (/appname):", u"AppName");
  LabelBound(edtAppDir, u"Application root dir (/appdir):", u"AppRootDir");
  LabelBound(edtParName, u"Partition name (/parname):", u"PartitionName");
  LabelBound(txtTLBFile, u"Install specific type library (/tlb):", u"TlbFileName");
  cbNoReconfig->Bind(u"NoReconfigure");
  cbExtlb->Bind(u"UseExistingTypeLibrary");
  cbCompOnly->Bind(u"ComponentsOnly");
}

void TRegSvcsFrame::ReadActionData(TRegsvcsAction& action) {
  // The mode's numeric value is used directly as the button position, so this list must stay in
  // the order of the TSvcCreateMode values. The same order is used again in WriteActionData.
  Check({rbFindCreate, rbFindRegister, rbCreateRegister, rbUninstall}, action.GetCreateMode());
  txtAssemblyPath->SetText(action.GetAssemblyFile());
  edtAppName->SetText(action.GetAppName());
  edtAppDir->SetText(action.GetAppRootDir());
  edtParName->SetText(action.GetPartitionName());
  cbNoReconfig->SetChecked(action.GetNoReconfigure());
  cbExtlb->SetChecked(action.GetUseExistingTypeLibrary());
  cbCompOnly->SetChecked(action.GetComponentsOnly());
  txtTLBFile->SetText(action.GetTlbFileName());
}

void TRegSvcsFrame::WriteActionData(TRegsvcsAction& action) {
  // The position is cast back to the mode. If no button is checked the result is -1, which is no
  // mode, and the action keeps the one it had.
  if (const int mode = Checked({rbFindCreate, rbFindRegister, rbCreateRegister, rbUninstall}); mode >= 0)
    action.SetCreateMode(static_cast<TSvcCreateMode>(mode));
  action.SetAssemblyFile(txtAssemblyPath->GetText());
  action.SetAppName(edtAppName->GetText());
  action.SetAppRootDir(edtAppDir->GetText());
  action.SetPartitionName(edtParName->GetText());
  action.SetNoReconfigure(cbNoReconfig->GetChecked());
  action.SetUseExistingTypeLibrary(cbExtlb->GetChecked());
  action.SetComponentsOnly(cbCompOnly->GetChecked());
  action.SetTlbFileName(txtTLBFile->GetText());
}

// Lets the user pick a type library and stores it relative to the assembly's folder when it lies
// below that folder. Returns false, with the edit unchanged, if the dialog is cancelled.
bool TRegSvcsFrame::BrowseTlb(TRegsvcsAction& action) {
  // Taken from the text as typed, without expansion. If that text holds an expression, the
  // comparison below is made with the expression itself, and a chosen file that does not start
  // with it keeps its full path.
  const String assemblyFolder = FolderWithoutDelimiter(txtAssemblyPath->GetText());
  TOpenDialog dialog;
  dialog.Title = u"Select Type Library File";
  dialog.Filter = u"TLB files (*.tlb)|*.tlb|All Files (*.*)|*.*";
  // Starts from the current type library, or from the assembly's folder when that row is empty. A
  // failed expansion only costs the starting point; the dialog still opens.
  try {
    dialog.FileName =
        action.ExpandExpression(txtTLBFile->GetText().empty() ? assemblyFolder : txtTLBFile->GetText(), false);
  } catch (const Exception&) {
    dialog.FileName.clear();
  }
  if (!dialog.Execute()) return false;
  const String chosen = dialog.FileName;
  // The character after the prefix must be a separator, or the folder C:\lib would also match
  // C:\library\a.tlb. The length test comes before that character is read and ensures at least one
  // more follows it. The comparison is case-sensitive.
  const bool below = !assemblyFolder.empty() && chosen.size() > assemblyFolder.size() + 1 &&
                     chosen.compare(0, assemblyFolder.size(), assemblyFolder) == 0 &&
                     (chosen[assemblyFolder.size()] == u'\\' || chosen[assemblyFolder.size()] == u'/');
  // The added 1 skips the separator. For the folder C:\app\bin, 10 characters long, the choice
  // C:\app\bin\out\a.tlb is cut at 11 and becomes out\a.tlb.
  txtTLBFile->SetText(below ? chosen.substr(assemblyFolder.size() + 1) : chosen);
  return true;
}

// ---- native images ----------------------------------------------------------------------------

TNGen20OptionsFrame::TNGen20OptionsFrame()
    : boxDebug(
          PageControl<TCaptionedCheckBox>(*this, u"boxDebug", u"Generate images for use with a debugger (/Debug)")),
      boxProfile(
          PageControl<TCaptionedCheckBox>(*this, u"boxProfile", u"Generate images for use with a profiler (/Profile)")),
      boxNoDep(PageControl<TCaptionedCheckBox>(
          *this, u"boxNoDep", u"Minimise the native image dependencies that are generated (/NoDependencies)")),
      boxExeConfig(PageControl<TCaptionedCheckBox>(*this, u"boxExeConfig",
                                                   u"Configure using executable assembly (/ExeConfig:)")),
      txtExeConfig(PageControl<TEdit>(*this, u"txtExeConfig")),
      boxAppBase(
          PageControl<TCaptionedCheckBox>(*this, u"boxAppBase", u"Configure using appbase directory (/AppBase:)")),
      txtAppBase(PageControl<TEdit>(*this, u"txtAppBase")),
      boxQueue(PageControl<TCaptionedCheckBox>(*this, u"boxQueue",
                                               u"Queue for execution by the native image service (/queue)")),
      lblPriority(PageControl<TCaptionLabel>(*this, u"lblPriority", u"... with priority")),
      cmbQueuePriority(PageControl<TComboBox>(*this, u"cmbQueuePriority")),
      boxVerbose(PageControl<TCaptionedCheckBox>(*this, u"boxVerbose", u"Verbose execution (/verbose)")) {
  // Positions 0 to 2 stand for priorities 1 to 3. The read and write methods convert by adding or
  // subtracting 1, so the items must stay in this order with no gaps.
  for (const Char* item : {u"1 (highest)", u"2", u"3 (lowest)"}) cmbQueuePriority->GetItems().Add(item);
  // The names on the right must match those registered in NativeImage.cpp, for example NoDep and
  // UseExecConfig, and not the spelling of the command-line switches.
  const std::pair<TControl*, const Char*> bound[] = {
      {boxDebug, u"Debug"},        {boxProfile, u"Profile"}, {boxNoDep, u"NoDep"},    {boxExeConfig, u"UseExecConfig"},
      {boxAppBase, u"UseAppBase"}, {boxQueue, u"Queued"},    {boxVerbose, u"Verbose"}};
  for (const auto& [control, property] : bound) control->Bind(property);
  LabelBound(txtExeConfig, boxExeConfig->GetCaption(), u"ExeConfigPath");
  LabelBound(txtAppBase, boxAppBase->GetCaption(), u"AppBasePath");
  // Joins both captions because "... with priority" makes no sense without the text of the queue
  // box before it.
  LabelBound(cmbQueuePriority, boxQueue->GetCaption() + u" " + lblPriority->GetCaption(), u"QueuePriority");
}

// Works with AppBaseClick so that checking either configuration source clears the other. Clearing
// a box does not check its counterpart, so using neither remains possible.
void TNGen20OptionsFrame::ExeConfigClick() {
  if (boxExeConfig->GetChecked()) boxAppBase->SetChecked(false);
}

void TNGen20OptionsFrame::AppBaseClick() {
  if (boxAppBase->GetChecked()) boxExeConfig->SetChecked(false);
}

// Takes the common base class, so one page serves both install and uninstall and tells them apart
// by the command word.
void TNGen20OptionsFrame::ReadActionData(TQLNGen20BaseAction& action) {
  const bool install = action.GetNGenCommand() == u"install";
  // WriteActionData later uses this visibility to decide whether the priority belongs to the
  // action, so the page should be read before it is written.
  lblPriority->SetVisible(install);
  cmbQueuePriority->SetVisible(install);
  boxDebug->SetChecked(action.GetDebug());
  boxProfile->SetChecked(action.GetProfile());
  boxNoDep->SetChecked(action.GetNoDep());
  boxExeConfig->SetChecked(action.GetUseExecConfig());
  txtExeConfig->SetText(action.GetExeConfigPath());
  boxAppBase->SetChecked(action.GetUseAppBase());
  txtAppBase->SetText(action.GetAppBasePath());
  boxQueue->SetChecked(action.GetQueued());
  // Turns the priority into a list position: the default of 3 selects position 2, "3 (lowest)".
  cmbQueuePriority->SetItemIndex(action.GetQueuePriority() - 1);
  boxVerbose->SetChecked(action.GetVerbose());
}

// Both configuration paths are written even when their boxes are clear. The command line looks at
// the flags, so an unused path is remembered without taking effect.
void TNGen20OptionsFrame::WriteActionData(TQLNGen20BaseAction& action) {
  action.SetDebug(boxDebug->GetChecked());
  action.SetProfile(boxProfile->GetChecked());
  action.SetNoDep(boxNoDep->GetChecked());
  action.SetUseExecConfig(boxExeConfig->GetChecked());
  action.SetExeConfigPath(txtExeConfig->GetText());
  action.SetUseAppBase(boxAppBase->GetChecked());
  action.SetAppBasePath(txtAppBase->GetText());
  action.SetQueued(boxQueue->GetChecked());
  // For uninstall the list is hidden, and with no selection the index is -1, which would give
  // priority 0. In both cases the action keeps its earlier value.
  if (cmbQueuePriority->GetVisible() && cmbQueuePriority->GetItemIndex() >= 0)
    action.SetQueuePriority(cmbQueuePriority->GetItemIndex() + 1);
  action.SetVerbose(boxVerbose->GetChecked());
}

}  // namespace ql::dotnetpack
