// The NAnt and NUnit page models.
#include "packages/dotnet/pages/BuildToolPages.h"

#include <algorithm>

#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// These pages carry NAnt and NUnit settings between controls and either an action or an options
// object. Action pages fill their controls in ReadActionData and copy them back in
// WriteActionData; option pages do the same with ReadOptions and WriteOptions. Browse methods
// change just a text box, so a chosen file reaches the action or options with the next write. The
// NUnit action pages also finish reading with UpdateEnabled, which derives enabled or visible
// states from the values just loaded. Property lines pass through TNameValueEditor, which splits
// them into rows and joins them again.
QL_DEFINE_CLASS(TNameValueEditor, TControl) {}
QL_DEFINE_CLASS(TNAntFrame, TFrame) {}
QL_DEFINE_CLASS(TNAntOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TNUnitActionFrame, TFrame) {}
QL_DEFINE_CLASS(TNUnitActionOptionFrame, TFrame) {}
QL_DEFINE_CLASS(TNUnitOptionsFrame, TFrame) {}

namespace {

// Items are appended, so the position in the list becomes the item index. The pages cast that
// index to and from enum values, which makes the order of the items part of the stored meaning.
void FillCombo(TComboBox& combo, std::initializer_list<const Char*> items) {
  for (const Char* item : items) combo.GetItems().Add(item);
}

}  // namespace

// Returns true only when a file was picked; on cancel the box keeps its text. With an empty box no
// starting folder is set. The text is used as it stands, without expanding expressions.
bool BrowseInFolderOf(TEdit& edit, const String& filter) {
  TOpenDialog dialog;
  dialog.Filter = filter;
  if (!edit.GetText().empty()) dialog.InitialDir = FolderOf(edit.GetText());
  if (!dialog.Execute()) return false;
  edit.SetText(dialog.FileName);
  return true;
}

// ---- the name/value editor --------------------------------------------------------------------

void TNameValueEditor::ReadLines(const TStringList& lines) {
  Rows.clear();
  for (int i = 0; i < lines.Count(); ++i) {
    const String& line = lines[i];
    // Only the first equals sign separates, so a value may contain more of them: "a=b=c" becomes
    // name "a" and value "b=c". A line without one becomes a name with an empty value.
    const size_t eq = line.find(u'=');
    Rows.push_back(eq == String::npos ? TRow{line, String()} : TRow{line.substr(0, eq), line.substr(eq + 1)});
  }
  // The extra row for input also guarantees that Rows is not empty after reading, so Row = 0 is a
  // valid selection even for an empty list.
  Rows.push_back({});
  Row = 0;
}

// Replaces the whole list. A row with just a value is kept as "=value", and a row with just a name
// gets an equals sign, so a stored line "debug" comes back as "debug=".
void TNameValueEditor::WriteLines(TStringList& lines) const {
  lines.Clear();
  for (const TRow& row : Rows)
    if (!row.Name.empty() || !row.Value.empty()) lines.Add(row.Name + u"=" + row.Value);
}

// The new row goes to the end and becomes the selected one, whichever row was selected before.
void TNameValueEditor::Add() {
  Rows.push_back({});
  Row = static_cast<int>(Rows.size()) - 1;
}

// Does nothing when Row points outside Rows, as it does before the first ReadLines, when there are
// no rows yet.
void TNameValueEditor::Delete() {
  if (Row < 0 || Row >= static_cast<int>(Rows.size())) return;
  Rows.erase(Rows.begin() + Row);
  // Deleting the last remaining row leaves an empty one in its place. This must happen before the
  // clamp below, which would otherwise set Row to -1.
  if (Rows.empty()) Rows.push_back({});
  // Keeps the selection in range after the tail row is removed: with three rows and Row 2, two
  // rows remain and Row becomes 1. Elsewhere Row stays put and now points to the row that
  // followed.
  Row = std::min(Row, static_cast<int>(Rows.size()) - 1);
}

// ---- "NAnt" -----------------------------------------------------------------------------------

TNAntFrame::TNAntFrame()
    : edtBuildFile(PageControl<TEdit>(*this, u"edtBuildFile")),
      edtTargets(PageControl<TEdit>(*this, u"edtTargets")),
      edtLogFile(PageControl<TEdit>(*this, u"edtLogFile")),
      edtFramework(PageControl<TEdit>(*this, u"edtFramework")),
      vleProperties(PageControl<TNameValueEditor>(*this, u"vleProperties")),
      cbLogLevel(PageControl<TComboBox>(*this, u"cbLogLevel")),
      cbIndent(PageControl<TComboBox>(*this, u"cbIndent")),
      chkNoLogo(PageControl<TCaptionedCheckBox>(*this, u"chkNoLogo", u"Suppress display of logo banner")),
      chkOutputToLog(PageControl<TCaptionedCheckBox>(*this, u"chkOutputToLog", u"Output to log file")) {
  FillCombo(*cbLogLevel, {u"Quiet", u"Normal", u"Verbose", u"Debug"});
  // The first entry shifts the numbers by one, so the text "0" has index 1 and "6" has index 7.
  // TNAntIndent has to follow the same order, since the index is cast directly.
  FillCombo(*cbIndent, {u"<default>", u"0", u"1", u"2", u"3", u"4", u"5", u"6"});
  LabelBound(edtBuildFile, u"Build file:", u"BuildFile");
  LabelBound(edtTargets, u"Targets", u"Targets", u"Targets (separate multiple targets with spaces)");
  LabelBound(vleProperties, u"Properties", u"Properties");
  LabelBound(cbLogLevel, u"Logging level:", u"LogLevel");
  LabelBound(cbIndent, u"Indentation level:", u"IndentLevel");
  chkNoLogo->Bind(u"NoLogo");
  chkOutputToLog->Bind(u"OutputToLog");
  LabelBound(edtLogFile, u"Log file:", u"LogFile");
  LabelBound(edtFramework, u"Target framework:", u"Framework");
}

void TNAntFrame::ReadActionData(TNAntAction& action) {
  edtBuildFile->SetText(action.FBuildFile);
  edtTargets->SetText(action.FTargets);
  vleProperties->ReadLines(action.FProperties);
  // The enum value is used as the item index, here and for the indentation below, so the
  // enumerators must match the lists filled in the constructor.
  cbLogLevel->SetItemIndex(static_cast<int>(action.FLogLevel));
  cbIndent->SetItemIndex(static_cast<int>(action.FIndentLevel));
  chkNoLogo->SetChecked(action.FNoLogo);
  chkOutputToLog->SetChecked(action.FOutputToLog);
  edtLogFile->SetText(action.FLogFile);
  edtFramework->SetText(action.FFramework);
}

void TNAntFrame::WriteActionData(TNAntAction& action) const {
  action.FBuildFile = edtBuildFile->GetText();
  action.FTargets = edtTargets->GetText();
  // The stored properties are cleared and rebuilt from the rows, so a row deleted in the editor
  // disappears from the action here.
  vleProperties->WriteLines(action.FProperties);
  // No selection keeps what is stored.
  if (cbLogLevel->GetItemIndex() >= 0) action.FLogLevel = static_cast<TNAntLogLevel>(cbLogLevel->GetItemIndex());
  if (cbIndent->GetItemIndex() >= 0) action.FIndentLevel = static_cast<TNAntIndent>(cbIndent->GetItemIndex());
  action.FNoLogo = chkNoLogo->GetChecked();
  action.FOutputToLog = chkOutputToLog->GetChecked();
  action.FLogFile = edtLogFile->GetText();
  action.FFramework = edtFramework->GetText();
}

// The action serves only to expand the text in the box and is not written to. A chosen file
// replaces the box text, including any expression it held; cancelling leaves that expression in
// place.
bool TNAntFrame::BrowseBuildFile(TNAntAction& action) {
  TOpenDialog dialog;
  dialog.Filter = u"Build Files (*.build)|*.build|XML Files (*.xml)|*.xml|Text Files (*.txt)|*.txt|All files|*.*";
  try {
    // Expansion can throw while the text is unfinished or invalid. Catching it here lets the
    // dialog open anyway, so the user can still pick a file.
    dialog.FileName = action.ExpandExpression(edtBuildFile->GetText(), true);
  } catch (const Exception&) {
    dialog.FileName.clear();
  }
  if (!dialog.Execute()) return false;
  edtBuildFile->SetText(dialog.FileName);
  return true;
}

// Unlike the build-file browse, this passes the box text to the dialog unexpanded, and uses the
// save kind because the log is an output file.
bool TNAntFrame::BrowseLogFile() {
  TOpenDialog dialog;
  dialog.Kind = TFileDialogKind::Save;
  dialog.FileName = edtLogFile->GetText();
  if (!dialog.Execute()) return false;
  edtLogFile->SetText(dialog.FileName);
  return true;
}

TNAntOptionsFrame::TNAntOptionsFrame() : edtNAntLocation(PageControl<TEdit>(*this, u"edtNAntLocation")) {}
void TNAntOptionsFrame::ReadOptions(IQLNAntOptions& options) { edtNAntLocation->SetText(options.GetNAntLocation()); }
void TNAntOptionsFrame::WriteOptions(IQLNAntOptions& options) const {
  options.SetNAntLocation(edtNAntLocation->GetText());
}
bool TNAntOptionsFrame::Browse() { return BrowseInFolderOf(*edtNAntLocation, u"NAnt (nant.exe)|nant.exe"); }

// ---- "NUnit Files" ----------------------------------------------------------------------------

TNUnitActionFrame::TNUnitActionFrame()
    : rbProjectFile(PageControl<TCaptionedCheckBox>(*this, u"rbProjectFile", u"NUnit project file")),
      rbAssemblies(PageControl<TCaptionedCheckBox>(*this, u"rbAssemblies", u"Assemblies")),
      edtProjectFile(PageControl<TEdit>(*this, u"edtProjectFile")),
      edtAssembly(PageControl<TEdit>(*this, u"edtAssembly")),
      edtXMLOutputFile(PageControl<TEdit>(*this, u"edtXMLOutputFile")),
      edtTransformFile(PageControl<TEdit>(*this, u"edtTransformFile")),
      lblHalyard(PageControl<TCaptionLabel>(
          *this, u"lblHalyard", u"The  options below only apply when Quillon is being run from Halyard CI")),
      chkRegister(PageControl<TCaptionedCheckBox>(*this, u"chkRegister", u"Register Test results with Halyard CI")),
      chkFailIfTestsFail(
          PageControl<TCaptionedCheckBox>(*this, u"chkFailIfTestsFail", u"Fail CI Action if tests fail")),
      chkFailIfTestsError(
          PageControl<TCaptionedCheckBox>(*this, u"chkFailIfTestsError", u"Fail CI Action if tests error")),
      chkQuiet(PageControl<TCaptionedCheckBox>(*this, u"chkQuiet", u"Quiet")),
      chkVerbose(PageControl<TCaptionedCheckBox>(*this, u"chkVerbose", u"Verbose")) {
  // One boolean covers both radios, so rbAssemblies has no binding; reading sets it to the
  // opposite of rbProjectFile.
  rbProjectFile->Bind(u"UseProjectFile", u"NUnit project file (True) or Assemblies (False)");
  LabelBound(edtProjectFile, u"NUnit project file", u"ProjectFile");
  LabelBound(edtAssembly, u"Assemblies", u"Assemblies");
  LabelBound(edtXMLOutputFile, u"XML output file", u"XMLOutputFile");
  LabelBound(edtTransformFile, u"Transform file", u"TransformFile");
  chkRegister->Bind(u"HalyardRegisterResults");
  chkFailIfTestsFail->Bind(u"HalyardFailIfTestsFail");
  chkFailIfTestsError->Bind(u"HalyardFailIfTestsError");
  chkQuiet->Bind(u"HalyardQuiet");
  chkVerbose->Bind(u"HalyardVerbose");
}

void TNUnitActionFrame::ReadActionData(TQLNUnitAction& action) {
  rbProjectFile->SetChecked(action.FUseProjectFile);
  rbAssemblies->SetChecked(!action.FUseProjectFile);
  edtProjectFile->SetText(action.FProjectFile);
  // The list is loaded into memAssemblies, not into edtAssembly. That box only holds the next
  // entry until AddAssembly moves it over.
  memAssemblies.Assign(action.FAssemblies);
  edtXMLOutputFile->SetText(action.FXMLOutputFile);
  edtTransformFile->SetText(action.FTransformFile);
  chkRegister->SetChecked(action.FHalyardRegisterResults);
  chkFailIfTestsFail->SetChecked(action.FHalyardFailIfTestsFail);
  chkFailIfTestsError->SetChecked(action.FHalyardFailIfTestsError);
  chkQuiet->SetChecked(action.FHalyardQuiet);
  chkVerbose->SetChecked(action.FHalyardVerbose);
  UpdateEnabled();
}

// Both the project file and the assembly list are stored, whichever radio is checked, so switching
// between them loses neither. Text still waiting in edtAssembly is not part of what is written.
void TNUnitActionFrame::WriteActionData(TQLNUnitAction& action) const {
  action.FUseProjectFile = rbProjectFile->GetChecked();
  action.FProjectFile = edtProjectFile->GetText();
  action.FAssemblies.Assign(memAssemblies);
  action.FXMLOutputFile = edtXMLOutputFile->GetText();
  action.FTransformFile = edtTransformFile->GetText();
  action.FHalyardRegisterResults = chkRegister->GetChecked();
  action.FHalyardFailIfTestsFail = chkFailIfTestsFail->GetChecked();
  action.FHalyardFailIfTestsError = chkFailIfTestsError->GetChecked();
  action.FHalyardQuiet = chkQuiet->GetChecked();
  action.FHalyardVerbose = chkVerbose->GetChecked();
}

// The Halyard boxes depend on chkRegister, independently of the project or assemblies choice.
// Disabling them leaves their checks as they are, and WriteActionData still stores those.
void TNUnitActionFrame::UpdateEnabled() {
  const bool project = rbProjectFile->GetChecked();
  edtProjectFile->SetEnabled(project);
  edtAssembly->SetEnabled(!project);
  for (TCheckBox* box : {chkFailIfTestsFail, chkFailIfTestsError, chkQuiet, chkVerbose})
    box->SetEnabled(chkRegister->GetChecked());
}

// Only an entirely empty box is refused; no check for repeated entries is made here. Clearing the
// box afterwards keeps a second click from adding the same text again.
void TNUnitActionFrame::AddAssembly() {
  if (edtAssembly->GetText().empty()) return;
  memAssemblies.Add(edtAssembly->GetText());
  edtAssembly->SetText(String());
}

// The four browse methods differ only in the box and the filter they hand to GetFile, whose result
// they return unchanged.
bool TNUnitActionFrame::BrowseProject(TQLNUnitAction& action) {
  return GetFile(action, *edtProjectFile, u"NUnit Project (*.nunit)|*.nunit|All Files|*.*");
}
bool TNUnitActionFrame::BrowseAssembly(TQLNUnitAction& action) {
  return GetFile(action, *edtAssembly, u"Assemblies (*.dll, *.exe)|*.dll;*.exe|All Files|*.*");
}
bool TNUnitActionFrame::BrowseXMLOutput(TQLNUnitAction& action) {
  return GetFile(action, *edtXMLOutputFile, u"XML Files (*.xml)|*.xml|All Files|*.*");
}
bool TNUnitActionFrame::BrowseTransform(TQLNUnitAction& action) {
  return GetFile(action, *edtTransformFile, u"Transform Files (*.xslt)|*.xslt|All Files|*.*");
}

// ---- "NUnit Options" --------------------------------------------------------------------------

TNUnitActionOptionFrame::TNUnitActionOptionFrame()
    : cbVersion(PageControl<TComboBox>(*this, u"cbVersion")),
      edtFixture(PageControl<TEdit>(*this, u"edtFixture")),
      edtProjectConfig(PageControl<TEdit>(*this, u"edtProjectConfig")),
      edtCategoryMask(PageControl<TEdit>(*this, u"edtCategoryMask")),
      edtWhere(PageControl<TEdit>(*this, u"edtWhere")),
      chkNoLogo(PageControl<TCaptionedCheckBox>(*this, u"chkNoLogo", u"Don't display logo")),
      chkXMLToConsole(PageControl<TCaptionedCheckBox>(*this, u"chkXMLToConsole", u"Display XML in output")),
      chkFailIfNoTests(PageControl<TCaptionedCheckBox>(*this, u"chkFailIfNoTests", u"Fail if no tests run")),
      chkNoThread(PageControl<TCaptionedCheckBox>(*this, u"chkNoThread", u"No threads")),
      chkSetFramework(PageControl<TCaptionedCheckBox>(*this, u"chkSetFramework", u"Set framework version")),
      chkNoShadow(PageControl<TCaptionedCheckBox>(*this, u"chkNoShadow", u"Disable shadow copy")),
      cbFramework(PageControl<TComboBox>(*this, u"cbFramework")),
      grpCategories(PageControl<TControl>(*this, u"grpCategories")),
      rbAll(PageControl<TCaptionedCheckBox>(*this, u"rbAll", u"All")),
      rbInclude(PageControl<TCaptionedCheckBox>(*this, u"rbInclude", u"Include")),
      rbExclude(PageControl<TCaptionedCheckBox>(*this, u"rbExclude", u"Exclude")) {
  // The index is cast to TNUnitVersion and back, so this order has to match the enumerators.
  FillCombo(*cbVersion, {u"NUnit 2.6", u"NUnit 3.0"});
  LabelBound(cbVersion, u"Version", u"NUnitVersion", u"Version: NUnit 2.6 (Version26) or NUnit 3.0 (Version30)");
  LabelBound(edtFixture, u"Fixture", u"Fixture");
  LabelBound(edtProjectConfig, u"Project configuration", u"ProjectConfig");
  LabelBound(edtCategoryMask, u"Categories", u"CategoryMask");
  rbAll->Bind(u"CategoryMaskType", u"Categories: All (None), Include (Include) or Exclude (Exclude)");
  LabelBound(edtWhere, u"Where clause", u"WhereExpression");
  LabelBound(cbFramework, u"Set framework version", u"FrameworkVer");
  // The pointers have to be listed as TControl* because the table is built from control fields;
  // Bind is then called the same way for each of the six boxes.
  const std::pair<TControl*, const Char*> bound[] = {
      {chkNoLogo, u"NoLogo"},     {chkXMLToConsole, u"XMLToConsole"},    {chkFailIfNoTests, u"FailIfNoTests"},
      {chkNoThread, u"NoThread"}, {chkSetFramework, u"SetFrameworkVer"}, {chkNoShadow, u"NoShadow"}};
  for (const auto& [control, property] : bound) control->Bind(property);
}

void TNUnitActionOptionFrame::ReadActionData(TQLNUnitAction& action) {
  cbVersion->SetItemIndex(static_cast<int>(action.FNUnitVersion));
  edtFixture->SetText(action.FFixture);
  chkNoLogo->SetChecked(action.FNoLogo);
  chkXMLToConsole->SetChecked(action.FXMLToConsole);
  chkFailIfNoTests->SetChecked(action.FFailIfNoTests);
  edtProjectConfig->SetText(action.FProjectConfig);
  chkNoThread->SetChecked(action.FNoThread);
  chkSetFramework->SetChecked(action.FSetFrameworkVer);
  chkNoShadow->SetChecked(action.FNoShadow);
  // The list is rebuilt on every read, so reading a second action neither repeats the versions nor
  // keeps old ones.
  cbFramework->GetItems().Clear();
  // Without the framework service the list stays empty, and the page still loads.
  if (const IDotNetFrameWorkInfoServicePtr list = FrameworkList())
    for (int i = 0; i < list->GetInstalledFrameWorkCount(); ++i) {
      const String name = list->GetFrameWork(i)->GetFrameWorkVersion();
      // Different installed frameworks can report the same version text, so each text is added
      // once.
      if (cbFramework->GetItems().IndexOf(name) < 0) cbFramework->GetItems().Add(name);
    }
  const int stored = cbFramework->GetItems().IndexOf(action.FFrameworkVer);
  // A stored version that is not in the list falls back to the last item: with three items and no
  // match, index 2 is selected. With an empty list the result is -1, which means no selection.
  cbFramework->SetItemIndex(stored >= 0 ? stored : cbFramework->GetItems().Count() - 1);
  rbAll->SetChecked(action.FCategoryMaskType == nunit::None);
  rbInclude->SetChecked(action.FCategoryMaskType == nunit::Include);
  rbExclude->SetChecked(action.FCategoryMaskType == nunit::Exclude);
  edtCategoryMask->SetText(action.FCategoryMask);
  edtWhere->SetText(action.FWhereExpression);
  UpdateEnabled();
}

void TNUnitActionOptionFrame::WriteActionData(TQLNUnitAction& action) const {
  // An index of -1 means nothing is selected; casting it would store a value that is no version,
  // so the action keeps what it had.
  if (cbVersion->GetItemIndex() >= 0) action.FNUnitVersion = static_cast<TNUnitVersion>(cbVersion->GetItemIndex());
  action.FFixture = edtFixture->GetText();
  action.FNoLogo = chkNoLogo->GetChecked();
  action.FXMLToConsole = chkXMLToConsole->GetChecked();
  action.FFailIfNoTests = chkFailIfNoTests->GetChecked();
  action.FProjectConfig = edtProjectConfig->GetText();
  action.FNoThread = chkNoThread->GetChecked();
  action.FSetFrameworkVer = chkSetFramework->GetChecked();
  // The version is stored only while its box is checked, otherwise it is emptied. The next read
  // then finds no match for it and preselects the last item in the list.
  action.FFrameworkVer = chkSetFramework->GetChecked() ? cbFramework->GetText() : String();
  action.FNoShadow = chkNoShadow->GetChecked();
  // rbAll is not consulted: None is the result when neither Include nor Exclude is checked.
  action.FCategoryMaskType = rbInclude->GetChecked()   ? nunit::Include
                             : rbExclude->GetChecked() ? nunit::Exclude
                                                       : nunit::None;
  action.FCategoryMask = edtCategoryMask->GetText();
  action.FWhereExpression = edtWhere->GetText();
}

// Changes visibility and one enabled state, never the values. What was entered for the hidden
// version therefore stays in its control and is still written, both the category mask and the
// where clause.
void TNUnitActionOptionFrame::UpdateEnabled() {
  // Comparing against Version30 rather than for 2.6 means that an unselected version, index -1,
  // shows the 2.6 controls.
  const bool v26 = cbVersion->GetItemIndex() != static_cast<int>(nunit::Version30);
  grpCategories->SetVisible(v26);
  // The list type is spelled out because radios and a text box have different pointer types, from
  // which a plain braced list could not deduce a common one.
  for (TControl* control : std::initializer_list<TControl*>{rbAll, rbInclude, rbExclude, edtCategoryMask})
    control->SetVisible(v26);
  chkNoThread->SetVisible(v26);
  chkXMLToConsole->SetVisible(v26);
  edtWhere->SetVisible(!v26);
  // With All chosen there is nothing to filter by, so the mask box is disabled but keeps its text
  // for a later switch back.
  edtCategoryMask->SetEnabled(rbInclude->GetChecked() || rbExclude->GetChecked());
}

// ---- the NUnit option page --------------------------------------------------------------------

TNUnitOptionsFrame::TNUnitOptionsFrame()
    : edtNUnit26(PageControl<TEdit>(*this, u"edtNUnit26")), edtNUnit30(PageControl<TEdit>(*this, u"edtNUnit30")) {}

// Each runner version has its own location, and both are read and written together, independently
// of the version an action selects.
void TNUnitOptionsFrame::ReadOptions(IQLNUnitOptions& options) {
  edtNUnit26->SetText(options.GetNUnitLocation());
  edtNUnit30->SetText(options.GetNUnit30Location());
}

void TNUnitOptionsFrame::WriteOptions(IQLNUnitOptions& options) const {
  options.SetNUnitLocation(edtNUnit26->GetText());
  options.SetNUnit30Location(edtNUnit30->GetText());
}

// Changes only the text box; the new location takes effect in the options once WriteOptions runs.
bool TNUnitOptionsFrame::Browse26() {
  return BrowseInFolderOf(*edtNUnit26, u"NUnit 2.6 (nunit-console.exe)|nunit-console.exe");
}
bool TNUnitOptionsFrame::Browse30() {
  return BrowseInFolderOf(*edtNUnit30, u"NUnit 3.0 (nunit-console.exe)|nunit3-console.exe");
}

}  // namespace ql::dotnetpack
