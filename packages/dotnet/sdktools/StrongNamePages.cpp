// The strong-name and free-argument page models.
#include "packages/dotnet/sdktools/StrongNamePages.h"

#include "packages/dotnet/sdktools/PageControls.h"

#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// Carries settings between the tool actions and the controls on their pages. A page's constructor
// obtains its controls and binds them to the property names the action registers; ReadActionData
// then fills the controls from an action, and WriteActionData stores them back, both after the
// base class has done its part. The five sn operation pages cast the action to their own class,
// while the free-argument pages share one implementation that finds the runner type at run time.
// Browse methods change only the edit box, so a choice reaches the action with the next
// WriteActionData.
QL_DEFINE_CLASS(TSNGenerateKeyPairFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TSNVerifySNFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TSNInstallKeyPairFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TSNExtractKeyFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TSNResignFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TFreeArgumentsFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TSNGenericFrame, TFreeArgumentsFrame) {}
QL_DEFINE_CLASS(TALGenericFrame, TFreeArgumentsFrame) {}
QL_DEFINE_CLASS(TASPdotNetIISInstallFrame, TFreeArgumentsFrame) {}

namespace {

// Runs f on the free-argument runner the action is; false for any other action.
template <class F>
bool WithRunner(TQLDotNetAction& action, F f) {
  // The comma operator drops whatever f returns and yields true. The three runner types share no
  // common base that exposes their options, hence one test for each; f is a generic lambda,
  // compiled separately for every type.
  if (auto* sn = dynamic_cast<TSNGenericSN*>(&action)) return f(*sn), true;
  if (auto* al = dynamic_cast<TALGenericAL*>(&action)) return f(*al), true;
  if (auto* iis = dynamic_cast<TASPIISRegGeneric*>(&action)) return f(*iis), true;
  // A new runner class needs its own test above, or its page will silently neither load nor store
  // anything.
  return false;
}

}  // namespace

TSNGenerateKeyPairFrame::TSNGenerateKeyPairFrame() : txtFile(PageControl<TEdit>(*this, u"txtFile")) {
  // The last argument is the property name registered by the action and must match it exactly.
  LabelBound(txtFile, u"Output file", u"OutputFile");
}

void TSNGenerateKeyPairFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  // The cast is to a reference, so an action of another class throws std::bad_cast and does not
  // yield a null pointer. The other sn operation pages rely on the same rule.
  txtFile->SetText(dynamic_cast<TSNGenerateKeyPair&>(action).GetOutputFile());
}

void TSNGenerateKeyPairFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  dynamic_cast<TSNGenerateKeyPair&>(action).SetOutputFile(txtFile->GetText());
}

// Returns true only if the user picked a file; on cancel the edit box keeps its text.
bool TSNGenerateKeyPairFrame::Browse() {
  TOpenDialog dialog;
  dialog.Kind = TFileDialogKind::Save;
  dialog.Filter = u"Key File (*.snk)|*.snk";
  // The dialog needs a real path, so the text is expanded when an action is attached. Without one
  // there is nothing to expand against, and the raw text is used.
  dialog.FileName = FAction ? ExpandedOrEmpty(*FAction, txtFile->GetText()) : txtFile->GetText();
  // Covers both a blank box and an expression that expanded to nothing.
  if (dialog.FileName.empty()) dialog.FileName = u"keypair.snk";
  if (!dialog.Execute()) return false;
  // The chosen path replaces the whole text, including any expression that was typed there.
  txtFile->SetText(dialog.FileName);
  return true;
}

bool TSNGenerateKeyPairFrame::Validate() {
  // LastError doubles as the result: an empty message means valid. Assigning it each time also
  // clears the message of an earlier failed check.
  LastError = txtFile->GetText().empty() ? u"Output file cannot be blank" : u"";
  return LastError.empty();
}

TSNVerifySNFrame::TSNVerifySNFrame()
    : txtAssembly(PageControl<TEdit>(*this, u"txtAssembly")),
      chkForce(PageControl<TCaptionedCheckBox>(*this, u"chkForce", u"Force")),
      chkReverseAction(PageControl<TCaptionedCheckBox>(*this, u"chkReverseAction", u"Fail if valid strong name")) {
  lblMain->SetCaption(u"Options");
  LabelBound(txtAssembly, u"Assembly", u"Assembly");
  chkForce->Bind(u"Force");
  // The control and the property have different names; the checkbox is ticked when a valid strong
  // name should fail the action.
  chkReverseAction->Bind(u"FailIfValid");
}

void TSNVerifySNFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& verify = dynamic_cast<TSNVerifyAssembly&>(action);
  txtAssembly->SetText(verify.GetAssembly());
  chkForce->SetChecked(verify.GetForce());
  chkReverseAction->SetChecked(verify.GetFailIfValid());
}

// Stores the values as they stand in the controls. Blank text is accepted here and is reported
// later by the action's Validate.
void TSNVerifySNFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& verify = dynamic_cast<TSNVerifyAssembly&>(action);
  verify.SetAssembly(txtAssembly->GetText());
  verify.SetForce(chkForce->GetChecked());
  verify.SetFailIfValid(chkReverseAction->GetChecked());
}

TSNInstallKeyPairFrame::TSNInstallKeyPairFrame()
    : txtKeyfile(PageControl<TEdit>(*this, u"txtKeyfile")),
      txtContainerFile(PageControl<TEdit>(*this, u"txtContainerFile")) {
  lblMain->SetCaption(u"Options");
  LabelBound(txtKeyfile, u"Key file:", u"KeyFile");
  // Bound to ContainerFile, the registered name, although the label calls it just a container.
  LabelBound(txtContainerFile, u"Container:", u"ContainerFile");
}

void TSNInstallKeyPairFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& install = dynamic_cast<TSNInstallKeyPair&>(action);
  txtKeyfile->SetText(install.GetKeyFile());
  txtContainerFile->SetText(install.GetContainerFile());
}

// Mirrors ReadActionData field by field; a field added to one must be added to the other, or edits
// to it are lost.
void TSNInstallKeyPairFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& install = dynamic_cast<TSNInstallKeyPair&>(action);
  install.SetKeyFile(txtKeyfile->GetText());
  install.SetContainerFile(txtContainerFile->GetText());
}

TSNExtractKeyFrame::TSNExtractKeyFrame()
    : rbInputAssembly(
          PageControl<TCaptionedCheckBox>(*this, u"rbInputAssembly", u"Extract the public key from an assembly")),
      rbInputKeyFile(
          PageControl<TCaptionedCheckBox>(*this, u"rbInputKeyFile", u"Extract the public key from a key file")),
      rbInputContainer(
          PageControl<TCaptionedCheckBox>(*this, u"rbInputContainer", u"Extract the public key from a container")),
      txtAssembly(PageControl<TEdit>(*this, u"txtAssembly")),
      txtInputKeyfile(PageControl<TEdit>(*this, u"txtInputKeyfile")),
      txtContainer(PageControl<TEdit>(*this, u"txtContainer")),
      rbOutputKeyfile(PageControl<TCaptionedCheckBox>(*this, u"rbOutputKeyfile", u"Output to key file")),
      rbOutputCSV(PageControl<TCaptionedCheckBox>(*this, u"rbOutputCSV", u"Output to CSV")),
      rbOutputClipboard(PageControl<TCaptionedCheckBox>(*this, u"rbOutputClipboard", u"Output to clipboard as CSV")),
      txtOutputKeyFile(PageControl<TEdit>(*this, u"txtOutputKeyFile")),
      txtCSV(PageControl<TEdit>(*this, u"txtCSV")) {
  lblMain->SetCaption(u"Input file");
  // Three buttons stand for a single enum property, so only the first button of each group is
  // bound, and its description lists the enum value for every choice.
  rbInputAssembly->Bind(u"ExtractFromType",
                        u"Extract the public key from an assembly (extractFromAssembly), Extract "
                        u"the public key from a key file (extractFromKeyFile) or Extract the "
                        u"public key from a container (extractFromContainer)");
  rbOutputKeyfile->Bind(u"ExtractToType",
                        u"Output to key file (extractToKeyFile), Output to CSV (extractToCSV) or "
                        u"Output to clipboard as CSV (extractToClipboard)");
  // The edit boxes take their labels from the captions of the matching buttons, so the wording is
  // kept in one place.
  LabelBound(txtAssembly, rbInputAssembly->GetCaption(), u"FromAssembly");
  LabelBound(txtInputKeyfile, rbInputKeyFile->GetCaption(), u"FromKeyFile");
  LabelBound(txtContainer, rbInputContainer->GetCaption(), u"FromContainer");
  LabelBound(txtOutputKeyFile, rbOutputKeyfile->GetCaption(), u"ToKeyFile");
  LabelBound(txtCSV, rbOutputCSV->GetCaption(), u"ToCSV");
}

void TSNExtractKeyFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& extract = dynamic_cast<TSNExtractPublicKey&>(action);
  // The arrays follow the declaration order of the enumerators, not the order of the buttons on
  // the page, since the index is compared with the enum value. The same two arrays appear in
  // WriteActionData and must stay identical.
  TCaptionedCheckBox* const sources[] = {rbInputKeyFile, rbInputAssembly, rbInputContainer};
  TCaptionedCheckBox* const targets[] = {rbOutputKeyfile, rbOutputCSV, rbOutputClipboard};
  for (int i = 0; i < 3; ++i) {
    // Sets every button, ticked or not, so exactly one in each group ends up checked for a value
    // from 0 to 2. For example, value 1 ticks only rbInputAssembly among the sources.
    sources[i]->SetChecked(extract.GetExtractFromType() == i);
    targets[i]->SetChecked(extract.GetExtractToType() == i);
  }
  txtAssembly->SetText(extract.GetFromAssembly());
  txtInputKeyfile->SetText(extract.GetFromKeyFile());
  txtContainer->SetText(extract.GetFromContainer());
  txtOutputKeyFile->SetText(extract.GetToKeyFile());
  txtCSV->SetText(extract.GetToCSV());
}

void TSNExtractKeyFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& extract = dynamic_cast<TSNExtractPublicKey&>(action);
  TCaptionedCheckBox* const sources[] = {rbInputKeyFile, rbInputAssembly, rbInputContainer};
  TCaptionedCheckBox* const targets[] = {rbOutputKeyfile, rbOutputCSV, rbOutputClipboard};
  // If no button in a group is checked, the action keeps its previous type. If several were, the
  // one with the highest index would win, as later passes overwrite earlier ones.
  for (int i = 0; i < 3; ++i)
    if (sources[i]->GetChecked()) extract.SetExtractFromType(static_cast<TSNExtractFromType>(i));
  for (int i = 0; i < 3; ++i)
    if (targets[i]->GetChecked()) extract.SetExtractToType(static_cast<TSNExtractToType>(i));
  // All five texts are stored, whichever buttons are checked, so the unselected ones are still
  // there when the page is opened again.
  extract.SetFromAssembly(txtAssembly->GetText());
  extract.SetFromKeyFile(txtInputKeyfile->GetText());
  extract.SetFromContainer(txtContainer->GetText());
  extract.SetToKeyFile(txtOutputKeyFile->GetText());
  extract.SetToCSV(txtCSV->GetText());
}

TSNResignFrame::TSNResignFrame()
    : txtAssembly(PageControl<TEdit>(*this, u"txtAssembly")),
      rbKeyFile(PageControl<TCaptionedCheckBox>(*this, u"rbKeyFile", u"Key file")),
      rbContainer(PageControl<TCaptionedCheckBox>(*this, u"rbContainer", u"Container")),
      txtKeyfile(PageControl<TEdit>(*this, u"txtKeyfile")),
      txtContainer(PageControl<TEdit>(*this, u"txtContainer")) {
  lblMain->SetCaption(u"Assembly");
  LabelBound(txtAssembly, u"Assembly", u"Assembly");
  // One boolean property covers both buttons, so rbContainer is left unbound.
  rbKeyFile->Bind(u"UseKeyFile", u"Key file (True) or Container (False)");
  LabelBound(txtKeyfile, u"Key file", u"KeyFile");
  LabelBound(txtContainer, u"Container", u"Container");
}

void TSNResignFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& resign = dynamic_cast<TSNResignAssembly&>(action);
  txtAssembly->SetText(resign.GetAssembly());
  rbKeyFile->SetChecked(resign.GetUseKeyFile());
  // Always set to the opposite of rbKeyFile, so the pair shows one choice.
  rbContainer->SetChecked(!resign.GetUseKeyFile());
  txtKeyfile->SetText(resign.GetKeyFile());
  txtContainer->SetText(resign.GetContainer());
}

void TSNResignFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& resign = dynamic_cast<TSNResignAssembly&>(action);
  resign.SetAssembly(txtAssembly->GetText());
  // Only rbKeyFile is read back; an unchecked rbKeyFile means the container, whatever rbContainer
  // shows.
  resign.SetUseKeyFile(rbKeyFile->GetChecked());
  resign.SetKeyFile(txtKeyfile->GetText());
  resign.SetContainer(txtContainer->GetText());
}

TFreeArgumentsFrame::TFreeArgumentsFrame(const Char* pageName, const Char* heading)
    : Memo1(PageControl<TEdit>(*this, u"Memo1")),
      txtStartDir(PageControl<TEdit>(*this, u"txtStartDir")),
      FPageName(pageName) {
  lblMain->SetCaption(heading);
  // The heading serves twice, as the page's main caption and as the label of the options box.
  LabelBound(Memo1, heading, u"Options");
  LabelBound(txtStartDir, u"Working folder", u"StartDir");
}

void TFreeArgumentsFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  // The result of WithRunner is ignored: for an action that is not a runner, the controls keep
  // what they had and nothing is thrown, unlike on the sn operation pages.
  WithRunner(action, [this](auto& runner) {
    Memo1->SetText(runner.GetOptions());
    txtStartDir->SetText(runner.GetStartDir());
  });
}

// The lambda's auto parameter lets one body serve the three runner classes, which need only offer
// the same setter names.
void TFreeArgumentsFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  WithRunner(action, [this](auto& runner) {
    runner.SetOptions(Memo1->GetText());
    runner.SetStartDir(txtStartDir->GetText());
  });
}

bool TFreeArgumentsFrame::BrowseStartDir() {
  TBrowseForFolderDialog dialog;
  dialog.Title = u"Select the working folder";
  // Opens at the folder the text currently expands to, or at the raw text when no action is
  // attached. No default is substituted for a blank value.
  dialog.Selection = FAction ? ExpandedOrEmpty(*FAction, txtStartDir->GetText()) : txtStartDir->GetText();
  if (!dialog.Execute()) return false;
  // Reached only after the dialog was accepted; the selected folder then replaces any expression
  // in the box.
  txtStartDir->SetText(dialog.Selection);
  return true;
}

}  // namespace ql::dotnetpack
