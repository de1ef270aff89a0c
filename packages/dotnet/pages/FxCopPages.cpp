// The FxCop page models.
#include "packages/dotnet/pages/FxCopPages.h"

#include <algorithm>

#include "core/foundation/Path.h"
#include "forms/Hooks.h"
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

// Implements the FxCop pages as models that copy text, flags and lists between their controls and
// an action, or the options object for the option page. The list pages share one list box, which
// keeps its entries as strings with the selection as indexes into them, and turns them from and to
// the comma text the action stores. Additions from files, folders or typed text go through AddNew,
// which rejects duplicates and keeps the order and the selection right. Edits stay in the page
// until its write method is called.
QL_DEFINE_CLASS(TFxCopListBox, TControl) {}
QL_DEFINE_CLASS(TFrameFxCopTargets, TFrame) {}
QL_DEFINE_CLASS(TFrameFxCopRules, TFrame) {}
QL_DEFINE_CLASS(TFrameFxCopOptions, TFrame) {}
QL_DEFINE_CLASS(TFrameFxCopTypesAndMembers, TFrame) {}
QL_DEFINE_CLASS(TFrameFxCopAdditional, TFrame) {}
QL_DEFINE_CLASS(TFxCopOptionsFrame, TFrame) {}

namespace {

constexpr const Char* kAssemblyFilter = u"Assemblies (*.exe;*.dll)|*.exe;*.dll|All files (*.*)|*.*";
constexpr const Char* kXslFilter = u"XSL files (*,xsl;*.xslt)|*.xsl;*.xslt|All files (*.*)|*.*";
// These are the items of the culture box in display order. A culture is found and stored by its
// text, not by its position, so entries can be added or moved without changing saved actions; the
// spelling must match exactly, including case as in zh-CHS.
constexpr const Char* kCultures[] = {
    u"",   u"af",  u"ar", u"az", u"be", u"bg", u"ca", u"cs",  u"da", u"de", u"dv", u"el",     u"en",    u"es",
    u"et", u"eu",  u"fa", u"fi", u"fo", u"fr", u"gl", u"gu",  u"he", u"hi", u"hr", u"hu",     u"hy",    u"id",
    u"is", u"it",  u"ja", u"ka", u"kk", u"kn", u"ko", u"kok", u"ky", u"lt", u"lv", u"mk",     u"mn",    u"mr",
    u"ms", u"nl",  u"no", u"pa", u"pl", u"pt", u"ro", u"ru",  u"sa", u"sk", u"sl", u"sq",     u"sr",    u"sv",
    u"sw", u"syr", u"ta", u"te", u"th", u"tr", u"tt", u"uk",  u"ur", u"uz", u"vi", u"zh-CHS", u"zh-CHT"};

// Starts from the box's text as it stands, without expanding it through an action, and replaces it
// just when the dialog is confirmed.
bool FileDialog(TEdit& edit, const String& filter, const String& title = String()) {
  TOpenDialog dialog;
  dialog.Title = title;
  dialog.Filter = filter;
  dialog.FileName = edit.GetText();
  if (!dialog.Execute()) return false;
  edit.SetText(dialog.FileName);
  return true;
}

}  // namespace

// ---- the shared list ------------------------------------------------------------------------

void TFxCopListBox::ReadCommaText(const String& text) {
  TStringList list;
  list.SetCommaText(text);
  // Items are replaced as a whole, so the old selection must go too, as its indexes would name
  // other entries. The entries are pushed directly and not through AddNew, so duplicates in the
  // stored text survive a read.
  Items.clear();
  Selected.clear();
  for (int i = 0; i < list.Count(); ++i) Items.push_back(list[i]);
  // Sorting ignores case, and writing gives back the sorted order: b.dll,A.dll is read as A.dll,
  // b.dll and is written that way.
  if (Sorted)
    std::sort(Items.begin(), Items.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
}

String TFxCopListBox::CommaText() const {
  TStringList list;
  for (const String& item : Items) list.Add(item);
  return list.CommaText();
}

int TFxCopListBox::AddNew(const String& item) {
  // Duplicates are found by exact comparison, although the order ignores case, so A.dll and a.dll
  // can stand side by side. For a duplicate the index of the existing entry is returned, and
  // callers can select it as if it were new.
  auto found = std::find(Items.begin(), Items.end(), item);
  if (found != Items.end()) return static_cast<int>(found - Items.begin());
  auto at = Items.end();
  // Finds the first entry that sorts after the new one, so the new one lands behind its equals. If
  // there is none, the result is the end of the list, the same place an unsorted list uses.
  if (Sorted)
    at = std::find_if(Items.begin(), Items.end(), [&](const String& other) { return CompareText(item, other) < 0; });
  // The index is taken before the insertion, which invalidates the iterator. With a, c listed and
  // c selected as 1, adding b gives index 1, and the selection moves to 2 so that it still names
  // c.
  const int index = static_cast<int>(at - Items.begin());
  Items.insert(at, item);
  // The selection follows the items it named.
  for (int& selected : Selected)
    if (selected >= index) ++selected;
  return index;
}

void TFxCopListBox::Select(int index) {
  // An index outside the list leaves nothing selected.
  Selected.clear();
  if (index >= 0 && index < static_cast<int>(Items.size())) Selected.push_back(index);
}

void TFxCopListBox::AddFiles(const String& filter) {
  TOpenDialog dialog;
  dialog.Filter = filter;
  dialog.Options |= kOfAllowMultiSelect;
  if (!dialog.Execute()) return;
  // A dialog may report its result in FileName alone, so an empty file list falls back to that
  // single name.
  if (dialog.Files.empty()) {
    if (!dialog.FileName.empty()) AddNew(dialog.FileName);
    return;
  }
  for (const String& file : dialog.Files) AddNew(file);
}

void TFxCopListBox::AddFolder(const String& title, const String& startFolder, bool selectAdded) {
  TBrowseForFolderDialog dialog;
  dialog.Caption = title;
  dialog.Title = title;
  dialog.Selection = startFolder;
  if (!dialog.Execute() || dialog.Selection.empty()) return;
  // A folder already in the list ends the call here, with the selection unchanged even when
  // selectAdded is set.
  if (std::find(Items.begin(), Items.end(), dialog.Selection) != Items.end()) return;
  const int index = AddNew(dialog.Selection);
  if (selectAdded) Select(index);
}

void TFxCopListBox::AddOther(const String& caption, const String& prompt, const String& prefill) {
  String value = prefill;
  // Cancelling and confirming an empty text both add nothing. A prefilled text that is confirmed
  // unchanged is added as it is.
  if (!forms::InputQuery(caption, prompt, value) || value.empty()) return;
  AddNew(value);
}

// Edits the first selected entry by removing it and adding the new text. Clearing the text
// therefore deletes the entry, and a text equal to another entry merges into that one.
void TFxCopListBox::EditSelected() {
  if (Selected.empty()) return;
  const int index = Selected.front();
  String value = Items[index];
  if (!forms::InputQuery(u"Edit value", u"New value:", value)) return;
  // The old entry goes before AddNew runs, so that it cannot count as a duplicate of itself and a
  // sorted list can give the new text its proper place. In an unsorted list the edited entry moves
  // to the end.
  Items.erase(Items.begin() + index);
  // The erase shifts the later entries down, so the remaining indexes are dropped and the edited
  // entry alone is selected again.
  Selected.clear();
  if (!value.empty()) Select(AddNew(value));
}

void TFxCopListBox::DeleteSelected() {
  std::vector<int> doomed = Selected;
  // Sorting through reverse iterators puts the highest index first. Erasing 3 before 1 leaves
  // entry 1 where it was; the other way round, index 3 would name the former entry 4.
  std::sort(doomed.rbegin(), doomed.rend());
  for (int index : doomed)
    if (index >= 0 && index < static_cast<int>(Items.size())) Items.erase(Items.begin() + index);
  Selected.clear();
}

// Without an options service the hint is returned with its text unreplaced.
String FxCopHint(const String& hint) {
  const IQLFxCopOptionsPtr options = FxCopOptions();
  return options ? options->ReplaceFxCopDir(hint) : hint;
}

String CurrentFolder() { return TPathUtils::ExpandRelativePath(u".", String(), false); }

// ---- "Targets" --------------------------------------------------------------------------------

TFrameFxCopTargets::TFrameFxCopTargets()
    : edtProject(PageControl<TEdit>(*this, u"edtProject")),
      lstTargets(PageControl<TFxCopListBox>(*this, u"lstTargets")) {
  // Set in the constructor, before a read can fill the list, because ReadCommaText sorts just when
  // the flag is already on.
  lstTargets->Sorted = true;
}

void TFrameFxCopTargets::ReadActionData(TQLFxCopAction& action) {
  edtProject->SetText(action.GetProjectFile());
  lstTargets->ReadCommaText(action.GetTargets());
}

void TFrameFxCopTargets::WriteActionData(TQLFxCopAction& action) const {
  action.SetProjectFile(edtProject->GetText());
  action.SetTargets(lstTargets->CommaText());
}

bool TFrameFxCopTargets::BrowseProject(TQLFxCopAction& action) {
  TOpenDialog dialog;
  dialog.DefaultExt = u"FxCop";
  dialog.Filter = u"FxCop Projects (*.FxCop)|*.FxCop|All files (*.*)|*.*";
  try {
    // An expression that cannot be expanded must not block browsing: the exception is swallowed
    // and the dialog opens without a starting name. A confirmed file replaces the whole expression
    // in the box with the chosen path.
    dialog.FileName = action.ExpandExpression(edtProject->GetText(), false);
  } catch (const Exception&) {
  }
  if (!dialog.Execute()) return false;
  edtProject->SetText(dialog.FileName);
  return true;
}

void TFrameFxCopTargets::AddFiles() { lstTargets->AddFiles(kAssemblyFilter); }
void TFrameFxCopTargets::AddFolder() {
  lstTargets->AddFolder(u"Select a folder containing target assemblies", String());
}
void TFrameFxCopTargets::AddOther() { lstTargets->AddOther(u"Other target", u"Filename:"); }

// ---- "Rules" ----------------------------------------------------------------------------------

TFrameFxCopRules::TFrameFxCopRules()
    : lstRules(PageControl<TFxCopListBox>(*this, u"lstRules")),
      lblExcludeRules(PageControl<TCaptionLabel>(*this, u"lblExcludeRules")) {
  LabelBound(lblExcludeRules, u"Exclude specific rules", u"ExludeRules", u"Exclude specific rules: one rule per line");
}

void TFrameFxCopRules::ReadActionData(TQLFxCopAction& action) {
  lstRules->ReadCommaText(action.GetRules());
  memExcludeRules.Clear();
  // The excluded rules are held in a plain string list instead of the shared list box, so they
  // keep the order they were stored in and are not checked for duplicates on the way back.
  memExcludeRules.SetCommaText(action.GetExludeRules());
}

void TFrameFxCopRules::WriteActionData(TQLFxCopAction& action) const {
  action.SetRules(lstRules->CommaText());
  action.SetExludeRules(memExcludeRules.CommaText());
}

void TFrameFxCopRules::AddFiles() { lstRules->AddFiles(kAssemblyFilter); }
void TFrameFxCopRules::AddFolder() {
  lstRules->AddFolder(u"Select a folder containing rules assemblies", CurrentFolder());
}
void TFrameFxCopRules::AddOther() { lstRules->AddOther(u"Other rule", u"Filename:"); }
// The folder is stored with its $(FxCopDir) placeholder and not as a resolved path. Calling this
// again adds nothing, as AddNew returns the existing entry's index, and that entry is selected.
void TFrameFxCopRules::AddDefaultRulesFolder() { lstRules->Select(lstRules->AddNew(u"$(FxCopDir)\\Rules")); }

// ---- "Options" --------------------------------------------------------------------------------

TFrameFxCopOptions::TFrameFxCopOptions()
    : edtOutputFilename(PageControl<TEdit>(*this, u"edtOutputFilename")),
      edtPlatformFolder(PageControl<TEdit>(*this, u"edtPlatformFolder")),
      edtTransformationXSL(PageControl<TEdit>(*this, u"edtTransformationXSL")),
      edtOutXSL(PageControl<TEdit>(*this, u"edtOutXSL")),
      chkCaptureOutput(PageControl<TCaptionedCheckBox>(*this, u"chkCaptureOutput", u"Capture output")),
      chkSummaryReport(
          PageControl<TCaptionedCheckBox>(*this, u"chkSummaryReport", u"Include summary report in output")),
      chkUpdateProjectFile(PageControl<TCaptionedCheckBox>(*this, u"chkUpdateProjectFile", u"Update project file")),
      chkVerbose(PageControl<TCaptionedCheckBox>(*this, u"chkVerbose", u"Verbose")),
      chkApplyXSL(
          PageControl<TCaptionedCheckBox>(*this, u"chkApplyXSL", u"Apply XSL tranformation to the analysis report")),
      chkIgnoreGenerated(PageControl<TCaptionedCheckBox>(*this, u"chkIgnoreGenerated", u"Ignore generated code")),
      cbCulture(PageControl<TComboBox>(*this, u"cbCulture")) {
  for (const Char* culture : kCultures) cbCulture->GetItems().Add(culture);
  LabelBound(edtOutputFilename, u"Output filename:", u"OutputFilename");
  LabelBound(edtPlatformFolder, u"Platform folder:", u"PlatformFolder");
  LabelBound(edtTransformationXSL, u"Transformation XSL:", u"TransformationXSL");
  LabelBound(edtOutXSL,
             u"Out XSL file (referenced by the xml-stylesheet processing instruction in the analysys report):",
             u"OutXSL");
  LabelBound(cbCulture, u"Spelling culture:", u"Culture");
  // Pairs each check box with the action property it stands for. The names do not always match:
  // chkVerbose belongs to VerboseReport and chkApplyXSL to ApplyXSLToReport, the same properties
  // that reading and writing use.
  const std::pair<TControl*, const Char*> bound[] = {
      {chkCaptureOutput, u"CaptureOutput"},         {chkSummaryReport, u"SummaryReport"},
      {chkUpdateProjectFile, u"UpdateProjectFile"}, {chkVerbose, u"VerboseReport"},
      {chkApplyXSL, u"ApplyXSLToReport"},           {chkIgnoreGenerated, u"IgnoreGenerated"}};
  for (const auto& [control, property] : bound) control->Bind(property);
}

void TFrameFxCopOptions::ReadActionData(TQLFxCopAction& action) {
  edtOutputFilename->SetText(action.GetOutputFilename());
  edtPlatformFolder->SetText(action.GetPlatformFolder());
  edtTransformationXSL->SetText(action.GetTransformationXSL());
  edtOutXSL->SetText(action.GetOutXSL());
  chkCaptureOutput->SetChecked(action.GetCaptureOutput());
  chkSummaryReport->SetChecked(action.GetSummaryReport());
  chkUpdateProjectFile->SetChecked(action.GetUpdateProjectFile());
  chkVerbose->SetChecked(action.GetVerboseReport());
  chkApplyXSL->SetChecked(action.GetApplyXSLToReport());
  chkIgnoreGenerated->SetChecked(action.GetIgnoreGenerated());
  // The entry equal to the stored culture, none when it is absent.
  cbCulture->SetItemIndex(-1);
  const TStringList& items = cbCulture->GetItems();
  for (int i = 0; i < items.Count(); ++i)
    if (items[i] == action.GetCulture()) cbCulture->SetItemIndex(i);
}

void TFrameFxCopOptions::WriteActionData(TQLFxCopAction& action) const {
  action.SetOutputFilename(edtOutputFilename->GetText());
  action.SetPlatformFolder(edtPlatformFolder->GetText());
  action.SetTransformationXSL(edtTransformationXSL->GetText());
  action.SetOutXSL(edtOutXSL->GetText());
  action.SetCaptureOutput(chkCaptureOutput->GetChecked());
  action.SetSummaryReport(chkSummaryReport->GetChecked());
  action.SetUpdateProjectFile(chkUpdateProjectFile->GetChecked());
  action.SetVerboseReport(chkVerbose->GetChecked());
  action.SetApplyXSLToReport(chkApplyXSL->GetChecked());
  action.SetIgnoreGenerated(chkIgnoreGenerated->GetChecked());
  action.SetCulture(cbCulture->GetText());
}

bool TFrameFxCopOptions::BrowseOutput() {
  return FileDialog(*edtOutputFilename, u"Report files (*.xml)|*.xml|All files (*.*)|*.*", u"Select File");
}
bool TFrameFxCopOptions::BrowseTransformationXSL() { return FileDialog(*edtTransformationXSL, kXslFilter); }
bool TFrameFxCopOptions::BrowseOutXSL() { return FileDialog(*edtOutXSL, kXslFilter); }

bool TFrameFxCopOptions::BrowsePlatform() {
  // The guard is repeated here, so a call made while browsing is not possible returns false
  // without opening a dialog.
  if (!CanBrowsePlatform()) return false;
  TBrowseForFolderDialog dialog;
  dialog.Caption = u"Select the folder containing the mscorlib.dll used when compiling the target assemblies:";
  dialog.Title = dialog.Caption;
  // A confirmed dialog without a folder counts as a cancel, so the box is not emptied by it.
  if (!dialog.Execute() || dialog.Selection.empty()) return false;
  edtPlatformFolder->SetText(dialog.Selection);
  return true;
}

// ---- "Types and Members" ----------------------------------------------------------------------

TFrameFxCopTypesAndMembers::TFrameFxCopTypesAndMembers() : lstTypes(PageControl<TFxCopListBox>(*this, u"lstTypes")) {}

void TFrameFxCopTypesAndMembers::ReadActionData(TQLFxCopAction& action) {
  lstTypes->ReadCommaText(action.GetAnalyzeTypes());
}

void TFrameFxCopTypesAndMembers::WriteActionData(TQLFxCopAction& action) const {
  action.SetAnalyzeTypes(lstTypes->CommaText());
}

// The prompt opens with an asterisk already filled in, so confirming it at once adds that entry.
void TFrameFxCopTypesAndMembers::Add() { lstTypes->AddOther(u"Add type or member to check", u"Name:", u"*"); }

// ---- "Directories and Imports" ----------------------------------------------------------------

TFrameFxCopAdditional::TFrameFxCopAdditional()
    : lstDirectories(PageControl<TFxCopListBox>(*this, u"lstDirectories")),
      lstImports(PageControl<TFxCopListBox>(*this, u"lstImports")),
      chkSearchGac(PageControl<TCaptionedCheckBox>(*this, u"chkSearchGac",
                                                   u"Search global assembly cache for missing references")) {
  chkSearchGac->Bind(u"SearchGac");
}

void TFrameFxCopAdditional::ReadActionData(TQLFxCopAction& action) {
  lstDirectories->ReadCommaText(action.GetDirectories());
  lstImports->ReadCommaText(action.GetImportReports());
  chkSearchGac->SetChecked(action.GetSearchGac());
}

void TFrameFxCopAdditional::WriteActionData(TQLFxCopAction& action) const {
  action.SetDirectories(lstDirectories->CommaText());
  action.SetImportReports(lstImports->CommaText());
  action.SetSearchGac(chkSearchGac->GetChecked());
}

void TFrameFxCopAdditional::AddDirectory() {
  // Browsing starts at the first selected directory, or at the current folder if none is selected.
  // The index can be used directly because the list box shifts or clears its selection whenever
  // entries move.
  const String start =
      lstDirectories->Selected.empty() ? CurrentFolder() : lstDirectories->Items[lstDirectories->Selected.front()];
  // The added folder becomes the selection, so the next call starts browsing from it and
  // neighbouring folders can be added one after another.
  lstDirectories->AddFolder(u"Select Directory", start, true);
}

void TFrameFxCopAdditional::AddImportFiles() {
  lstImports->AddFiles(u"FxCop Projects and Reports (*.FxCop;*.xml)|*.FxCop;*.xml|All files (*.*)|*.*");
}
void TFrameFxCopAdditional::AddImportFolder() {
  lstImports->AddFolder(u"Select a folder containing reports and/or project sto import:", CurrentFolder());
}
void TFrameFxCopAdditional::AddImportOther() { lstImports->AddOther(u"Other imports", u"File/Folder:"); }

// ---- the option page --------------------------------------------------------------------------

TFxCopOptionsFrame::TFxCopOptionsFrame() : edtFxCopLocation(PageControl<TEdit>(*this, u"edtFxCopLocation")) {}

void TFxCopOptionsFrame::ReadOptions(IQLFxCopOptions& options) { edtFxCopLocation->SetText(options.GetFxCopExe()); }

// Stores the text as typed; no check is made here that the file exists.
void TFxCopOptionsFrame::WriteOptions(IQLFxCopOptions& options) const {
  options.SetFxCopExe(edtFxCopLocation->GetText());
}

bool TFxCopOptionsFrame::Browse() {
  TOpenDialog dialog;
  dialog.Filter = u"FxCopCmd.Exe|FxCopCmd.exe";
  // The dialog is given the folder of the current executable and not its name. With an empty box
  // no starting folder is set, and the dialog uses its own.
  if (!edtFxCopLocation->GetText().empty()) dialog.InitialDir = FolderOf(edtFxCopLocation->GetText());
  if (!dialog.Execute()) return false;
  edtFxCopLocation->SetText(dialog.FileName);
  return true;
}

}  // namespace ql::dotnetpack
