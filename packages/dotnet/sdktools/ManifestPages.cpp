// The native image, manifest and type-library page models.
#include "packages/dotnet/sdktools/ManifestPages.h"

#include <utility>

#include "packages/dotnet/sdktools/PageControls.h"

namespace ql::dotnetpack {

// The bodies are empty because the frames register no properties of their own. The values belong
// to the action, and a frame only copies them in with ReadActionData and back with
// WriteActionData.
QL_DEFINE_CLASS(TNGen20AssemblyFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TNGen20UpdateFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TQLMageActionFrame, TDotNetToolBaseFrame) {}
// The frames that derive from TFrame take their own action type in ReadActionData and
// WriteActionData, so they need neither the cast nor the call to the base that the
// TDotNetToolBaseFrame pages make.
QL_DEFINE_CLASS(TQLMageModeFrame, TFrame) {}
QL_DEFINE_CLASS(TTLBExportFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TTLBImportFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TTLBImportReferencesFrame, TFrame) {}
QL_DEFINE_CLASS(TTLBImportSNFrame, TFrame) {}
QL_DEFINE_CLASS(TTLBImpLoggingFrame, TFrame) {}

namespace {

// Fills a combo box in the order given, which is the order the user sees. No caption is passed, so
// the caller sets one afterwards. The item texts are the values stored in the action, so changing
// one changes what is saved.
TComboBox* Choice(TControl& owner, const String& name, std::initializer_list<const Char*> items) {
  TComboBox* box = PageControl<TComboBox>(owner, name);
  for (const Char* item : items) box->GetItems().Add(item);
  return box;
}

const Char kQueueCaption[] = u"Queue for execution by the native image service (/queue)";
const Char kVerboseCaption[] = u"Verbose execution (/verbose)";

}  // namespace

// ---- native images ----------------------------------------------------------------------------

TNGen20AssemblyFrame::TNGen20AssemblyFrame()
    : btnUseAssPath(PageControl<TCaptionedCheckBox>(*this, u"btnUseAssPath", u"Specify assembly by file:")),
      txtAssPath(PageControl<TEdit>(*this, u"txtAssPath")),
      btnUseAssName(PageControl<TCaptionedCheckBox>(*this, u"btnUseAssName",
                                                    u"Specify an assembly in the global assembly cache:")),
      txtAssName(PageControl<TEdit>(*this, u"txtAssName")),
      lblHint(PageControl<TCaptionLabel>(*this, u"lblHint",
                                         u"(To select specific assembly properties, separate them with commas, ie: "
                                         u"MyAssemblyName,\r\n Version=2.1.0, processorArchitecture=MSIL)")) {
  lblMain->SetCaption(u"Assembly");
  // The starting choice is by file; ReadActionData replaces it with the action's own setting.
  btnUseAssPath->SetChecked(true);
  // The two boxes show one boolean property from opposite sides, so only this one is bound to it.
  btnUseAssName->Bind(u"UseAssemblyName");
  // Each edit box takes its label from the check box that selects it, so the label follows when
  // that caption is changed.
  LabelBound(txtAssPath, btnUseAssPath->GetCaption(), u"AssemblyPath");
  // The longer text adds the hint on how to narrow the name, as in MyAssemblyName, Version=2.1.0.
  LabelBound(txtAssName, btnUseAssName->GetCaption(), u"AssemblyName",
             u"Specify an assembly in the global assembly cache: " + lblHint->GetCaption());
}

// The base page is filled first, then the fields of this one. The cast is to the shared native
// image base class, so the page can serve any action derived from it; another type makes the
// reference cast throw std::bad_cast.
void TNGen20AssemblyFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& ngen = dynamic_cast<TQLNGen20BaseAction&>(action);
  // One flag sets both boxes: true checks the name box and clears the path box, false does the
  // reverse. Set them together so that they stay opposite.
  btnUseAssName->SetChecked(ngen.GetUseAssemblyName());
  btnUseAssPath->SetChecked(!ngen.GetUseAssemblyName());
  txtAssPath->SetText(ngen.GetAssemblyPath());
  txtAssName->SetText(ngen.GetAssemblyName());
}

void TNGen20AssemblyFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& ngen = dynamic_cast<TQLNGen20BaseAction&>(action);
  // Only the name box is read, as the path box is its opposite. If both were checked, the assembly
  // would be taken by name.
  ngen.SetUseAssemblyName(btnUseAssName->GetChecked());
  // Both texts are saved whichever box is checked, so switching the choice later does not lose the
  // other entry.
  ngen.SetAssemblyPath(txtAssPath->GetText());
  ngen.SetAssemblyName(txtAssName->GetText());
}

// Holds the two switches of the native image tool that do not depend on which assembly is chosen.
// Their captions come from the constants above.
TNGen20UpdateFrame::TNGen20UpdateFrame()
    : boxQueue(PageControl<TCaptionedCheckBox>(*this, u"boxQueue", kQueueCaption)),
      boxVerbose(PageControl<TCaptionedCheckBox>(*this, u"boxVerbose", kVerboseCaption)) {
  lblMain->SetCaption(u"Options");
  boxQueue->Bind(u"Queued");
  boxVerbose->Bind(u"Verbose");
}

// Reads through the same base class as the assembly page, so both pages can edit one action; each
// touches only its own properties.
void TNGen20UpdateFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& ngen = dynamic_cast<TQLNGen20BaseAction&>(action);
  boxQueue->SetChecked(ngen.GetQueued());
  boxVerbose->SetChecked(ngen.GetVerbose());
}

// Writes back just the two flags, leaving the assembly choice on the action as it was.
void TNGen20UpdateFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& ngen = dynamic_cast<TQLNGen20BaseAction&>(action);
  ngen.SetQueued(boxQueue->GetChecked());
  ngen.SetVerbose(boxVerbose->GetChecked());
}

// ---- the manifest tool ------------------------------------------------------------------------

TQLMageActionFrame::TQLMageActionFrame()
    : RzButtonEditTlbFile(PageControl<TEdit>(*this, u"RzButtonEditTlbFile", u"Project path")),
      EditProjectName(PageControl<TEdit>(*this, u"EditProjectName", u"Project name")),
      EditProjectVersion(PageControl<TEdit>(*this, u"EditProjectVersion", u"Project version")),
      ComboBoxTargetProcessor(Choice(*this, u"ComboBoxTargetProcessor", {u"msil", u"x86", u"ia64", u"amd64"})),
      ComboBoxTrustLevel(Choice(*this, u"ComboBoxTrustLevel", {u"Internet", u"Intranet", u"FullTrust"})),
      RzButtonEditCertPath(PageControl<TEdit>(*this, u"RzButtonEditCertPath", u"Certificate path")),
      EditCertificatePassword(PageControl<TEdit>(*this, u"EditCertificatePassword", u"Certificate password")) {
  // This page hides the inherited heading, where the other pages built on the same base give it a
  // caption.
  lblMain->SetVisible(false);
  // Choice sets no caption, so the two combo boxes get theirs here, unlike the edit boxes, which
  // receive one when they are made.
  ComboBoxTargetProcessor->SetCaption(u"Target processor");
  ComboBoxTrustLevel->SetCaption(u"Trust level");
  // Pairs each control with the name of its property as registered by TQLMageAction.
  // RzButtonEditTlbFile holds the project path in spite of its name. A new field needs a row here
  // as well as a line in both copy methods below.
  const std::pair<TControl*, const Char*> bound[] = {
      {RzButtonEditTlbFile, u"ProjectPath"},     {EditProjectName, u"ProjectName"},
      {EditProjectVersion, u"Version"},          {ComboBoxTargetProcessor, u"TargetProcessor"},
      {ComboBoxTrustLevel, u"TrustLevel"},       {RzButtonEditCertPath, u"Certificate"},
      {EditCertificatePassword, u"CertPassword"}};
  for (const auto& [control, property] : bound) control->Bind(property);
}

// Covers the settings used for every manifest type; those that depend on the type are on
// TQLMageModeFrame, which reads the same action.
void TQLMageActionFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& mage = dynamic_cast<TQLMageAction&>(action);
  RzButtonEditTlbFile->SetText(mage.GetProjectPath());
  EditProjectName->SetText(mage.GetProjectName());
  EditProjectVersion->SetText(mage.GetVersion());
  // The combo boxes carry the stored text itself and not an index, so the order of their items may
  // change without altering saved actions.
  ComboBoxTargetProcessor->SetText(mage.GetTargetProcessor());
  ComboBoxTrustLevel->SetText(mage.GetTrustLevel());
  RzButtonEditCertPath->SetText(mage.GetCertificate());
  EditCertificatePassword->SetText(mage.GetCertPassword());
}

// Texts are stored as typed, with expressions unexpanded; the action expands the ones that allow
// it when it builds the command line.
void TQLMageActionFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& mage = dynamic_cast<TQLMageAction&>(action);
  mage.SetProjectPath(RzButtonEditTlbFile->GetText());
  mage.SetProjectName(EditProjectName->GetText());
  mage.SetVersion(EditProjectVersion->GetText());
  // The text reaches the tool as it stands: "amd64" becomes the value of -Processor, while "msil"
  // sends no switch. The trust level works alike, with "Intranet" as the silent value, and is used
  // for application manifests only.
  mage.SetTargetProcessor(ComboBoxTargetProcessor->GetText());
  mage.SetTrustLevel(ComboBoxTrustLevel->GetText());
  mage.SetCertificate(RzButtonEditCertPath->GetText());
  mage.SetCertPassword(EditCertificatePassword->GetText());
}

// The type-dependent half of the manifest settings. The three mode boxes together stand for one
// enum value, and the other controls each belong to one of the modes, which ModeClick enforces by
// enabling them.
TQLMageModeFrame::TQLMageModeFrame()
    : RadioButtonApplicationManifest(
          PageControl<TCaptionedCheckBox>(*this, u"RadioButtonApplicationManifest", u"Application manifest")),
      RadioButtonDeploymentManifest(
          PageControl<TCaptionedCheckBox>(*this, u"RadioButtonDeploymentManifest", u"Deployment manifest")),
      RadioButtonUpdateManifest(
          PageControl<TCaptionedCheckBox>(*this, u"RadioButtonUpdateManifest", u"Update manifest")),
      RzButtonEditApplicationFiles(PageControl<TEdit>(*this, u"RzButtonEditApplicationFiles", u"Application files")),
      RzButtonEditApplicationToFile(
          PageControl<TEdit>(*this, u"RzButtonEditApplicationToFile", u"Filename (leave blank for default)")),
      RzEditProviderUrl(PageControl<TEdit>(*this, u"RzEditProviderUrl", u"Provider URL")),
      RzButtonEditAppManifestPath(
          PageControl<TEdit>(*this, u"RzButtonEditAppManifestPath", u"Application manifest path")),
      CheckBoxAllowLocal(PageControl<TCaptionedCheckBox>(*this, u"CheckBoxAllowLocal", u"Allow local install")),
      RzButtonEditDeployToFile(
          PageControl<TEdit>(*this, u"RzButtonEditDeployToFile", u"Filename (leave blank for default)")),
      RzButtonEditUpdateTargetManifest(
          PageControl<TEdit>(*this, u"RzButtonEditUpdateTargetManifest", u"Target manifest")) {
  // The mode boxes are absent from this table because they do not map one to one to a property;
  // ManifestType is bound separately below.
  const std::pair<TControl*, const Char*> bound[] = {{RzButtonEditApplicationFiles, u"ApplicationFilesPath"},
                                                     {RzButtonEditApplicationToFile, u"AppToFile"},
                                                     {RzEditProviderUrl, u"ProviderUrl"},
                                                     {RzButtonEditAppManifestPath, u"AppManifestPath"},
                                                     {CheckBoxAllowLocal, u"InstallLocal"},
                                                     {RzButtonEditDeployToFile, u"DeployToFile"},
                                                     {RzButtonEditUpdateTargetManifest, u"UpdateTarget"}};
  for (const auto& [control, property] : bound) control->Bind(property);
  // Three boxes share one property, so it is bound once, on the first box, with a text that names
  // all three values.
  RadioButtonApplicationManifest->Bind(u"ManifestType",
                                       u"Application manifest (mmApplication), Deployment manifest "
                                       u"(mmDeployment) or Update manifest (mmUpdate)");
}

// Enables just the fields that the chosen manifest type puts on the command line. It changes no
// text, so an entry made for one mode is still there on return to it. With no box checked, all
// these fields are disabled.
void TQLMageModeFrame::ModeClick() {
  const bool application = RadioButtonApplicationManifest->GetChecked();
  const bool deployment = RadioButtonDeploymentManifest->GetChecked();
  RzButtonEditApplicationFiles->SetEnabled(application);
  RzButtonEditApplicationToFile->SetEnabled(application);
  // The element type is spelled out because the list mixes edit boxes with a check box, and the
  // compiler could not deduce a common pointer type from the braces alone.
  for (TControl* control : std::initializer_list<TControl*>{RzButtonEditDeployToFile, RzButtonEditAppManifestPath,
                                                            RzEditProviderUrl, CheckBoxAllowLocal})
    control->SetEnabled(deployment);
  RzButtonEditUpdateTargetManifest->SetEnabled(RadioButtonUpdateManifest->GetChecked());
}

void TQLMageModeFrame::ReadActionData(TQLMageAction& action) {
  // Three comparisons with one value check at most one box. For mmDeployment the second is checked
  // and the other two are cleared, whatever they showed before.
  RadioButtonApplicationManifest->SetChecked(action.GetManifestType() == mmApplication);
  RadioButtonDeploymentManifest->SetChecked(action.GetManifestType() == mmDeployment);
  RadioButtonUpdateManifest->SetChecked(action.GetManifestType() == mmUpdate);
  RzButtonEditApplicationFiles->SetText(action.GetApplicationFilesPath());
  RzButtonEditApplicationToFile->SetText(action.GetAppToFile());
  RzEditProviderUrl->SetText(action.GetProviderUrl());
  RzButtonEditAppManifestPath->SetText(action.GetAppManifestPath());
  CheckBoxAllowLocal->SetChecked(action.GetInstallLocal());
  RzButtonEditDeployToFile->SetText(action.GetDeployToFile());
  RzButtonEditUpdateTargetManifest->SetText(action.GetUpdateTarget());
  // Must come after the mode boxes are set, as it reads them; called earlier, it would enable the
  // fields of the previous mode.
  ModeClick();
}

void TQLMageModeFrame::WriteActionData(TQLMageAction& action) {
  // With no box checked the action keeps the type it had. The tests run in turn, so if several
  // boxes were checked the last would win: update over deployment, deployment over application.
  if (RadioButtonApplicationManifest->GetChecked()) action.SetManifestType(mmApplication);
  if (RadioButtonDeploymentManifest->GetChecked()) action.SetManifestType(mmDeployment);
  if (RadioButtonUpdateManifest->GetChecked()) action.SetManifestType(mmUpdate);
  // All fields are saved, including those disabled for the current mode, so the settings of the
  // other modes survive.
  action.SetApplicationFilesPath(RzButtonEditApplicationFiles->GetText());
  action.SetAppToFile(RzButtonEditApplicationToFile->GetText());
  action.SetProviderUrl(RzEditProviderUrl->GetText());
  action.SetAppManifestPath(RzButtonEditAppManifestPath->GetText());
  action.SetInstallLocal(CheckBoxAllowLocal->GetChecked());
  action.SetDeployToFile(RzButtonEditDeployToFile->GetText());
  action.SetUpdateTarget(RzButtonEditUpdateTargetManifest->GetText());
}

// ---- type libraries ---------------------------------------------------------------------------

TTLBExportFrame::TTLBExportFrame()
    : txtAssembly(PageControl<TEdit>(*this, u"txtAssembly")),
      txtOutput(PageControl<TEdit>(*this, u"txtOutput")),
      txtCapFile(PageControl<TEdit>(*this, u"txtCapFile")),
      chkNoLogo(PageControl<TCaptionedCheckBox>(*this, u"chkNoLogo", u"Don't display Logo")),
      chkNoSuccess(PageControl<TCaptionedCheckBox>(*this, u"chkNoSuccess", u"Don't display success messages")) {
  lblMain->SetCaption(u"Files");
  // The labels differ from the property names: the capitalization file, for one, is kept as
  // NamesCaseFile. The third argument must match the action's property.
  LabelBound(txtAssembly, u"Assembly", u"AssemblyName");
  LabelBound(txtOutput, u"Type library output file", u"OutputFile");
  LabelBound(txtCapFile, u"Capitalization file", u"NamesCaseFile");
  chkNoLogo->Bind(u"NoLogo");
  // The caption is worded as a negative but the value is not inverted: a checked box means Silent
  // is true.
  chkNoSuccess->Bind(u"Silent");
}

// The cast demands an export action. The import tool has its own frames, although some control
// names are the same.
void TTLBExportFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& tlb = dynamic_cast<TTLBExportAction&>(action);
  txtAssembly->SetText(tlb.GetAssemblyName());
  txtOutput->SetText(tlb.GetOutputFile());
  txtCapFile->SetText(tlb.GetNamesCaseFile());
  chkNoLogo->SetChecked(tlb.GetNoLogo());
  chkNoSuccess->SetChecked(tlb.GetSilent());
}

// Mirrors ReadActionData field by field; a setting added to one has to be added to the other, or
// an edit is lost on saving.
void TTLBExportFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& tlb = dynamic_cast<TTLBExportAction&>(action);
  tlb.SetAssemblyName(txtAssembly->GetText());
  tlb.SetOutputFile(txtOutput->GetText());
  tlb.SetNamesCaseFile(txtCapFile->GetText());
  tlb.SetNoLogo(chkNoLogo->GetChecked());
  tlb.SetSilent(chkNoSuccess->GetChecked());
}

// The main page of the import tool. References, signing and logging are on three separate frames
// that edit the same kind of action, so no single page holds all its settings.
TTLBImportFrame::TTLBImportFrame()
    : txtAssembly(PageControl<TEdit>(*this, u"txtAssembly", u"Type library name")),
      txtResourceID(PageControl<TEdit>(*this, u"txtResourceID", u"Resource ID")),
      txtOutput(PageControl<TEdit>(*this, u"txtOutput", u"Assembly output file")),
      edtNamespace(PageControl<TEdit>(*this, u"edtNamespace", u"Namespace")),
      edtVersionNum(PageControl<TEdit>(*this, u"edtVersionNum", u"Version number of assembly")),
      chkUnsafe(PageControl<TCaptionedCheckBox>(*this, u"chkUnsafe",
                                                u"Produce interfaces without runtime security checks (/unsafe)")),
      chkPrimary(
          PageControl<TCaptionedCheckBox>(*this, u"chkPrimary", u"Produce a primary interop assembly (/primary)")),
      chkSysArray(
          PageControl<TCaptionedCheckBox>(*this, u"chkSysArray", u"Import SAFEARRAY as System.Array (/sysarray)")),
      chkTransform(PageControl<TCaptionedCheckBox>(
          *this, u"chkTransform",
          u"Apply the [out, retval] parameter transformation to methods of disp only interfaces")) {
  lblMain->SetCaption(u"Files");
  // Here txtAssembly holds the type library to import, while the control of that name on the
  // export page holds an assembly. Go by the property name and not by the control.
  const std::pair<TControl*, const Char*> bound[] = {
      {txtAssembly, u"TypeLibraryName"}, {txtResourceID, u"ResourceID"}, {txtOutput, u"AssemblyOutFile"},
      {edtNamespace, u"Namespace"},      {edtVersionNum, u"AsmVersion"}, {chkUnsafe, u"AllowUnsafe"},
      {chkPrimary, u"Primary"},          {chkSysArray, u"SysArray"},     {chkTransform, u"Transform"}};
  for (const auto& [control, property] : bound) control->Bind(property);
}

// Fills the page from an import action; the reference cast throws std::bad_cast for an action of
// another type.
void TTLBImportFrame::ReadActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::ReadActionData(action);
  auto& tlb = dynamic_cast<TTLBImportAction&>(action);
  txtAssembly->SetText(tlb.GetTypeLibraryName());
  txtResourceID->SetText(tlb.GetResourceID());
  txtOutput->SetText(tlb.GetAssemblyOutFile());
  edtNamespace->SetText(tlb.GetNamespace());
  edtVersionNum->SetText(tlb.GetAsmVersion());
  chkUnsafe->SetChecked(tlb.GetAllowUnsafe());
  chkPrimary->SetChecked(tlb.GetPrimary());
  chkSysArray->SetChecked(tlb.GetSysArray());
  chkTransform->SetChecked(tlb.GetTransform());
}

void TTLBImportFrame::WriteActionData(TQLDotNetAction& action) {
  TDotNetToolBaseFrame::WriteActionData(action);
  auto& tlb = dynamic_cast<TTLBImportAction&>(action);
  tlb.SetTypeLibraryName(txtAssembly->GetText());
  // The resource ID and the version number travel as plain text. Nothing is parsed or checked on
  // this page, so what was typed is what the action receives.
  tlb.SetResourceID(txtResourceID->GetText());
  tlb.SetAssemblyOutFile(txtOutput->GetText());
  tlb.SetNamespace(edtNamespace->GetText());
  tlb.SetAsmVersion(edtVersionNum->GetText());
  tlb.SetAllowUnsafe(chkUnsafe->GetChecked());
  tlb.SetPrimary(chkPrimary->GetChecked());
  tlb.SetSysArray(chkSysArray->GetChecked());
  tlb.SetTransform(chkTransform->GetChecked());
}

// Edits a list through a single entry box: txtRef holds the reference being typed and
// memReferences the ones accepted so far.
TTLBImportReferencesFrame::TTLBImportReferencesFrame()
    : chkStrict(PageControl<TCaptionedCheckBox>(*this, u"chkStrict", u"Only use assemblies specified here")),
      txtRef(PageControl<TEdit>(*this, u"txtRef")) {
  chkStrict->Bind(u"StrictRef");
  LabelBound(txtRef, u"References", u"References");
}

void TTLBImportReferencesFrame::ReadActionData(TTLBImportAction& action) {
  chkStrict->SetChecked(action.GetStrictRef());
  // The page works on its own list, so references accepted here reach the action only through
  // WriteActionData.
  memReferences.Assign(action.GetReferences());
}

void TTLBImportReferencesFrame::WriteActionData(TTLBImportAction& action) {
  action.SetStrictRef(chkStrict->GetChecked());
  // The list is replaced through the reference the getter returns; there is no setter call. Text
  // still waiting in txtRef is not part of it and is not saved.
  action.GetReferences().Assign(memReferences);
}

// Moves the typed text to the end of the list as it stands, then empties the box for the next one.
// The order matters: cleared first, the box would have nothing left to add.
void TTLBImportReferencesFrame::AcceptReference() {
  memReferences.Add(txtRef->GetText());
  txtRef->SetText(String());
}

// Offers the strong name settings side by side. The page does not make the three key sources
// exclude one another; it passes on whatever is filled in.
TTLBImportSNFrame::TTLBImportSNFrame()
    : txtPublicKeyFile(PageControl<TEdit>(*this, u"txtPublicKeyFile", u"Public key file")),
      txtKeyFile(PageControl<TEdit>(*this, u"txtKeyFile", u"Key file")),
      txtKeyContainerFile(PageControl<TEdit>(*this, u"txtKeyContainerFile", u"Key container")),
      chkDelaySign(PageControl<TCaptionedCheckBox>(*this, u"chkDelaySign", u"Delay sign")) {
  txtPublicKeyFile->Bind(u"PublicKeyFile");
  txtKeyFile->Bind(u"KeyFile");
  // This control holds the name of a key container and not a file, despite its own name.
  txtKeyContainerFile->Bind(u"KeyContainer");
  chkDelaySign->Bind(u"DelaySign");
}

// Takes the import action directly, so a wrong type is refused at compile time and no cast can
// fail here.
void TTLBImportSNFrame::ReadActionData(TTLBImportAction& action) {
  txtPublicKeyFile->SetText(action.GetPublicKeyFile());
  txtKeyFile->SetText(action.GetKeyFile());
  txtKeyContainerFile->SetText(action.GetKeyContainer());
  chkDelaySign->SetChecked(action.GetDelaySign());
}

// All four values are written each time, so a box that has been emptied also clears the setting on
// the action.
void TTLBImportSNFrame::WriteActionData(TTLBImportAction& action) {
  action.SetPublicKeyFile(txtPublicKeyFile->GetText());
  action.SetKeyFile(txtKeyFile->GetText());
  action.SetKeyContainer(txtKeyContainerFile->GetText());
  action.SetDelaySign(chkDelaySign->GetChecked());
}

// The three flags are independent on this page: checking silent does not clear verbose, and both
// are stored if both are checked.
TTLBImpLoggingFrame::TTLBImpLoggingFrame()
    : chkNoLogo(PageControl<TCaptionedCheckBox>(*this, u"chkNoLogo", u"Supress logo (/nologo)")),
      chkSilent(PageControl<TCaptionedCheckBox>(*this, u"chkSilent", u"Suppress all output except errors (/silent)")),
      chkVerbose(PageControl<TCaptionedCheckBox>(*this, u"chkVerbose", u"Display extra information (/verbose)")) {
  chkNoLogo->Bind(u"NoLogo");
  chkSilent->Bind(u"Silent");
  chkVerbose->Bind(u"Verbose");
}

// These flags are read here and not on the main import page, so each setting has one page that
// owns it.
void TTLBImpLoggingFrame::ReadActionData(TTLBImportAction& action) {
  chkNoLogo->SetChecked(action.GetNoLogo());
  chkSilent->SetChecked(action.GetSilent());
  chkVerbose->SetChecked(action.GetVerbose());
}

// Saves the flags as shown, with no inversion; a checked box under "Supress logo" stores NoLogo as
// true.
void TTLBImpLoggingFrame::WriteActionData(TTLBImportAction& action) {
  action.SetNoLogo(chkNoLogo->GetChecked());
  action.SetSilent(chkSilent->GetChecked());
  action.SetVerbose(chkVerbose->GetChecked());
}

}  // namespace ql::dotnetpack
