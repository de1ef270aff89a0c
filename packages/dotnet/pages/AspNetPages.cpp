// The ASP.NET compiler page models.
#include "packages/dotnet/pages/AspNetPages.h"

#include "packages/dotnet/sdktools/PageControls.h"

namespace ql::dotnetpack {

// Three page models move the settings of a TASPNetCompilerAction into controls and back.
// Constructors create the controls, set a starting choice and bind the controls to action property
// names. ReadActionData then copies the action into the controls and ends by calling
// UpdateEnabled, which derives the enabled states from the radios. WriteActionData copies the
// controls back, whether or not they are enabled, so values behind an unselected radio are stored
// too. The frames share no state with one another; the action passed in is their only common
// ground.
QL_DEFINE_CLASS(TASPNetCompilerFrame, TDotNetToolBaseFrame) {}
QL_DEFINE_CLASS(TASPNetTargetFrame, TFrame) {}
QL_DEFINE_CLASS(TASPNetStrongNameFrame, TFrame) {}

namespace {

// The component is created through owner and then placed under parent; the frames pass themselves
// for both. Constructors keep the returned raw pointer as a field, and nothing in these pages
// deletes it.
TCaptionedCheckBox* Box(TComponent& owner, TControl* parent, const String& name, const String& caption) {
  TCaptionedCheckBox* box = owner.Create<TCaptionedCheckBox>(name);
  box->SetParent(parent);
  box->SetCaption(caption);
  return box;
}

TEdit* Edit(TComponent& owner, TControl* parent, const String& name) {
  TEdit* edit = owner.Create<TEdit>(name);
  edit->SetParent(parent);
  return edit;
}

}  // namespace

// Fields are initialised in the order the class declares them, whatever the order of this list, so
// moving a declaration also changes the order in which the controls are created.
TASPNetCompilerFrame::TASPNetCompilerFrame()
    : rbVirtual(Box(*this, this, u"rbVirtual", u"IIS virtual path: (-v)")),
      rbMetabase(Box(*this, this, u"rbMetabase", u"Full IIS metabase path: (-m)")),
      rbIISPhysical(Box(*this, this, u"rbIISPhysical", u"Physical directory determined by IIS (default site)")),
      rbPhysical(Box(*this, this, u"rbPhysical", u"Use physical directory: (-p)")),
      txtVirtual(Edit(*this, this, u"txtVirtual")),
      txtMetabase(Edit(*this, this, u"txtMetabase")),
      txtPhysical(Edit(*this, this, u"txtPhysical")),
      txtStartingDir(Edit(*this, this, u"txtStartingDir")) {
  lblMain->SetCaption(u"Application");
  // Two independent choices start out set here: how the application is named and where its
  // physical directory comes from. Read together by WriteActionData, they mean apVirtual.
  rbVirtual->SetChecked(true);
  rbIISPhysical->SetChecked(true);
  // The three path specifiers are spread over two pairs of radios, so a single radio carries the
  // binding and its text spells out which combination stands for which value.
  rbVirtual->Bind(u"UsePathSpecifier",
                  u"IIS virtual path: (-v) with Physical directory determined by IIS (default site) (apVirtual) or "
                  u"Use physical directory: (-p) (apVirtualPhysical), or Full IIS metabase path: (-m) (apMetabase)");
  LabelBound(txtVirtual, rbVirtual->GetCaption(), u"VirtualDirPath");
  LabelBound(txtMetabase, rbMetabase->GetCaption(), u"FullMetabasePath");
  LabelBound(txtPhysical, rbPhysical->GetCaption(), u"PhysicalDirPath");
  LabelBound(txtStartingDir, u"Starting directory:", u"StartingDirectory");
}

// The cast is unchecked, so the caller must pass a TASPNetCompilerAction. The base part is read
// first, and UpdateEnabled comes last because it looks at the radios set here.
void TASPNetCompilerFrame::ReadActionData(TQLDotNetAction& base) {
  TDotNetToolBaseFrame::ReadActionData(base);
  auto& action = static_cast<TASPNetCompilerAction&>(base);
  // One stored value sets both pairs. For example, apVirtualPhysical checks rbVirtual and
  // rbPhysical, while apMetabase checks rbMetabase and leaves rbIISPhysical as the checked half of
  // the second pair.
  rbVirtual->SetChecked(action.GetUsePathSpecifier() != apMetabase);
  rbMetabase->SetChecked(action.GetUsePathSpecifier() == apMetabase);
  rbPhysical->SetChecked(action.GetUsePathSpecifier() == apVirtualPhysical);
  rbIISPhysical->SetChecked(!rbPhysical->GetChecked());
  txtVirtual->SetText(action.GetVirtualDirPath());
  txtMetabase->SetText(action.GetFullMetabasePath());
  txtPhysical->SetText(action.GetPhysicalDirPath());
  txtStartingDir->SetText(action.GetStartingDirectory());
  UpdateEnabled();
}

void TASPNetCompilerFrame::WriteActionData(TQLDotNetAction& base) {
  TDotNetToolBaseFrame::WriteActionData(base);
  auto& action = static_cast<TASPNetCompilerAction&>(base);
  // rbVirtual must be tested first, because rbPhysical can still be checked while the metabase
  // path is chosen. With rbVirtual off and rbPhysical on the result is apMetabase, not
  // apVirtualPhysical.
  action.SetUsePathSpecifier(!rbVirtual->GetChecked()   ? apMetabase
                             : rbPhysical->GetChecked() ? apVirtualPhysical
                                                        : apVirtual);
  action.SetVirtualDirPath(txtVirtual->GetText());
  action.SetFullMetabasePath(txtMetabase->GetText());
  action.SetPhysicalDirPath(txtPhysical->GetText());
  action.SetStartingDirectory(txtStartingDir->GetText());
}

void TASPNetCompilerFrame::UpdateEnabled() {
  const bool isVirtual = rbVirtual->GetChecked();
  txtVirtual->SetEnabled(isVirtual);
  rbIISPhysical->SetEnabled(isVirtual);
  rbPhysical->SetEnabled(isVirtual);
  // This reads back the enabled state set on the line above, so the order matters. The directory
  // box opens only when the virtual path is chosen and rbPhysical is checked within it.
  txtPhysical->SetEnabled(rbPhysical->GetEnabled() && rbPhysical->GetChecked());
  txtMetabase->SetEnabled(rbMetabase->GetChecked());
}

TASPNetTargetFrame::TASPNetTargetFrame()
    : rbInPlace(Box(*this, this, u"rbInPlace", u"Compile the application in-place")),
      rbTargetDir(Box(*this, this, u"rbTargetDir", u"Compile the application to target directory:")),
      chkUpdatable(Box(*this, this, u"chkUpdatable", u"Create updatable application (-u)")),
      chkOverwrite(Box(*this, this, u"chkOverwrite", u"Overwrite the target directory (-f)")),
      chkDebug(Box(*this, this, u"chkDebug", u"Emit debug information (-d)")),
      chkRebuild(Box(*this, this, u"chkRebuild", u"Fully rebuild target application (-c)")),
      chkFixedNames(Box(*this, this, u"chkFixedNames", u"Use fixed names for compiled assemblies (-fixednames)")),
      chkErrorStack(Box(*this, this, u"chkErrorStack", u"Show error stack if fails to compile (-errorstack)")),
      txtTargetDir(Edit(*this, this, u"txtTargetDir")) {
  rbInPlace->SetChecked(true);
  // The choice is one boolean, so only this radio is bound; rbInPlace is its opposite and has no
  // property of its own.
  rbTargetDir->Bind(u"UseTargetDir");
  LabelBound(txtTargetDir, rbTargetDir->GetCaption(), u"TargetDirPath");
  const std::pair<TControl*, const Char*> bound[] = {
      {chkUpdatable, u"MakeUpdatable"}, {chkOverwrite, u"Overwrite"},   {chkDebug, u"Debug"},
      {chkRebuild, u"FullRebuild"},     {chkFixedNames, u"FixedNames"}, {chkErrorStack, u"ErrorStack"}};
  for (const auto& [control, property] : bound) control->Bind(property);
}

void TASPNetTargetFrame::ReadActionData(TASPNetCompilerAction& action) {
  rbTargetDir->SetChecked(action.GetUseTargetDir());
  rbInPlace->SetChecked(!action.GetUseTargetDir());
  txtTargetDir->SetText(action.GetTargetDirPath());
  chkUpdatable->SetChecked(action.GetMakeUpdatable());
  chkOverwrite->SetChecked(action.GetOverwrite());
  chkDebug->SetChecked(action.GetDebug());
  // A target directory implies a full rebuild, so the box shows checked even when the action
  // stores FullRebuild as false. Writing the page back then stores true.
  chkRebuild->SetChecked(action.GetUseTargetDir() || action.GetFullRebuild());
  chkFixedNames->SetChecked(action.GetFixedNames());
  chkErrorStack->SetChecked(action.GetErrorStack());
  UpdateEnabled();
}

// Choosing the target directory checks chkRebuild and locks it. Going back to in-place unlocks the
// box but does not clear it. chkErrorStack is left alone because it applies to both choices.
void TASPNetTargetFrame::UpdateEnabled() {
  const bool toFolder = rbTargetDir->GetChecked();
  chkRebuild->SetEnabled(!toFolder);
  if (toFolder) chkRebuild->SetChecked(true);
  chkFixedNames->SetEnabled(toFolder);
  chkUpdatable->SetEnabled(toFolder);
  // chkUpdatable serves as the source for the three controls below, so its own state has to be set
  // before them.
  chkOverwrite->SetEnabled(chkUpdatable->GetEnabled());
  chkDebug->SetEnabled(chkUpdatable->GetEnabled());
  txtTargetDir->SetEnabled(chkUpdatable->GetEnabled());
}

void TASPNetTargetFrame::WriteActionData(TASPNetCompilerAction& action) {
  action.SetUseTargetDir(rbTargetDir->GetChecked());
  action.SetTargetDirPath(txtTargetDir->GetText());
  action.SetMakeUpdatable(chkUpdatable->GetChecked());
  action.SetOverwrite(chkOverwrite->GetChecked());
  action.SetDebug(chkDebug->GetChecked());
  action.SetFullRebuild(chkRebuild->GetChecked());
  action.SetFixedNames(chkFixedNames->GetChecked());
  action.SetErrorStack(chkErrorStack->GetChecked());
}

TASPNetStrongNameFrame::TASPNetStrongNameFrame()
    : rbNone(Box(*this, this, u"rbNone", u"Do not sign assembly with strong name key")),
      rbKeyFile(Box(*this, this, u"rbKeyFile", u"Use strong name key file: (-keyfile)")),
      rbKeyContainer(Box(*this, this, u"rbKeyContainer", u"Use strong name key container: (-keycontainer)")),
      chkAptca(Box(*this, this, u"chkAptca", u"Allow partially trusted callers (-aptca)")),
      chkDelaySign(Box(*this, this, u"chkDelaySign", u"Do not fully sign assembly at creation (-delaysign)")),
      txtKeyFile(Edit(*this, this, u"txtKeyFile")),
      txtKeyContainer(Edit(*this, this, u"txtKeyContainer")) {
  rbNone->SetChecked(true);
  // UseStrongName has three values but one bound control, so the text lists which radio stands for
  // which value.
  rbNone->Bind(u"UseStrongName",
               u"Do not sign assembly with strong name key (snNone), Use strong name key file: "
               u"(-keyfile) (snKeyFile) or Use strong name key container: (-keycontainer) "
               u"(snKeyContainer)");
  LabelBound(txtKeyFile, rbKeyFile->GetCaption(), u"KeyFilePath");
  LabelBound(txtKeyContainer, rbKeyContainer->GetCaption(), u"KeyContainerName");
  chkAptca->Bind(u"AllowPartiallyTrusted");
  chkDelaySign->Bind(u"DelaySigning");
}

void TASPNetStrongNameFrame::ReadActionData(TASPNetCompilerAction& action) {
  rbNone->SetChecked(action.GetUseStrongName() == snNone);
  rbKeyFile->SetChecked(action.GetUseStrongName() == snKeyFile);
  rbKeyContainer->SetChecked(action.GetUseStrongName() == snKeyContainer);
  txtKeyFile->SetText(action.GetKeyFilePath());
  txtKeyContainer->SetText(action.GetKeyContainerName());
  chkAptca->SetChecked(action.GetAllowPartiallyTrusted());
  chkDelaySign->SetChecked(action.GetDelaySigning());
  UpdateEnabled();
}

// Each key box follows its own radio, so with rbNone chosen neither the file nor the container can
// be edited.
void TASPNetStrongNameFrame::UpdateEnabled() {
  txtKeyFile->SetEnabled(rbKeyFile->GetChecked());
  txtKeyContainer->SetEnabled(rbKeyContainer->GetChecked());
  chkAptca->SetEnabled(rbKeyContainer->GetChecked());
  chkDelaySign->SetEnabled(rbKeyContainer->GetChecked());
}

void TASPNetStrongNameFrame::WriteActionData(TASPNetCompilerAction& action) {
  // rbNone is not consulted: snNone is simply what remains when neither key radio is checked. Both
  // key texts are stored below regardless, so the one not in use survives a change of choice.
  action.SetUseStrongName(rbKeyFile->GetChecked() ? snKeyFile : rbKeyContainer->GetChecked() ? snKeyContainer : snNone);
  action.SetKeyFilePath(txtKeyFile->GetText());
  action.SetKeyContainerName(txtKeyContainer->GetText());
  action.SetAllowPartiallyTrusted(chkAptca->GetChecked());
  action.SetDelaySigning(chkDelaySign->GetChecked());
}

}  // namespace ql::dotnetpack
