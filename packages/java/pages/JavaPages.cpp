/*
 * Moves data between the Java and Ant option objects or actions and the controls of their pages.
 * Each page is filled by a read call, changed through its controls and edit methods, and copied
 * back by a write call, so edits stay in the page until then. The JDK page edits private copies of
 * the records. The two compile pages work together: choosing a JDK on "Options" tells "Custom
 * Settings" which compiler type applies, and that page creates the matching settings and the frame
 * that edits them. Both must be written back for an action to be complete.
 */
#include "packages/java/pages/JavaPages.h"

#include <algorithm>
#include <cassert>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::javapack {

QL_DEFINE_CLASS(TQLJDKOptFrame, TFrame) {}
QL_DEFINE_CLASS(TQLJikesSettingFrame, TFrame) {}
QL_DEFINE_CLASS(TQLBCJSettingFrame, TFrame) {}
QL_DEFINE_CLASS(TQLJavaCustFrame, TFrame) {}
QL_DEFINE_CLASS(TQLJavaCompFrame, TFrame) {}
QL_DEFINE_CLASS(TAntOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TAntFrame, TFrame) {}
QL_DEFINE_CLASS(TAntLogFrame, TFrame) {}

// ---- JDK option page ----

TQLJDKOptFrame::TQLJDKOptFrame()
    : lstJDKs(Create<TComboBox>(u"lstJDKs")),
      txtName(Create<TEdit>(u"txtName")),
      txtHome(Create<TEdit>(u"txtHome")),
      cboCompilerType(Create<TComboBox>(u"cboCompilerType")),
      chkDefault(Create<TCheckBox>(u"chkDefault")),
      lstClassPath(Create<TComboBox>(u"lstClassPath")),
      txtEntry(Create<TEdit>(u"txtEntry")) {}

// Run this before ReadOptions: ShowSelected finds a JDK's compiler type by its position in this
// list, and an empty list would leave nothing selected.
void TQLJDKOptFrame::InitPage() { QLJavaCompilerFactory().GetCompilerNames(cboCompilerType->GetItems()); }

// Copies each record, so edits on the page do not touch the options until WriteOptions. Row i of
// lstJDKs stands for FWorking[i], and every method that adds or removes an entry must change both.
void TQLJDKOptFrame::ReadOptions(IQLJDKOptions& options) {
  FWorking.clear();
  lstJDKs->GetItems().Clear();
  for (int i = 0; i < options.getJDKCount(); ++i) {
    FWorking.push_back(std::make_shared<TJDKInfo>(*options.getJDKInfo(i)));
    lstJDKs->GetItems().Add(FWorking.back()->getName());
  }
  SelectJDK(FWorking.empty() ? -1 : 0);
}

// Replaces the whole list, so entries deleted on the page vanish from the options too. Fresh
// copies are handed over, which keeps later page edits away from the stored records.
void TQLJDKOptFrame::WriteOptions(IQLManageJDKOptions& options) const {
  options.Clear();
  for (const auto& jdk : FWorking) options.AddJDK(std::make_shared<TJDKInfo>(*jdk));
}

// Returns null when nothing is selected. The pointer is borrowed from FWorking and must not be
// kept past a ReadOptions or DeleteJDK call.
TJDKInfo* TQLJDKOptFrame::Selected() const {
  const int i = lstJDKs->GetItemIndex();
  return i >= 0 && i < static_cast<int>(FWorking.size()) ? FWorking[static_cast<size_t>(i)].get() : nullptr;
}

void TQLJDKOptFrame::SelectJDK(int index) {
  lstJDKs->SetItemIndex(index);
  ShowSelected();
}

// Refills every control from the selected record, or blanks them all when there is none. It only
// reads the record, so showing an entry never changes it.
void TQLJDKOptFrame::ShowSelected() {
  TJDKInfo* jdk = Selected();
  txtName->SetText(jdk ? jdk->getName() : String());
  txtHome->SetText(jdk ? jdk->getJDKDir() : String());
  // A compiler type that is not in the list shows as no selection, while the record keeps its own
  // text.
  cboCompilerType->SetItemIndex(jdk ? cboCompilerType->GetItems().IndexOf(jdk->GetCompilerType()) : -1);
  chkDefault->SetChecked(jdk && jdk->GetIsDefault());
  lstClassPath->GetItems().Clear();
  if (jdk)
    for (const String& entry : SplitClassPath(jdk->getClassPath())) lstClassPath->GetItems().Add(entry);
  // Selects the first class path entry, so that replace and delete have a target. With no entries
  // the index is -1 and those edits stay blocked.
  lstClassPath->SetItemIndex(lstClassPath->GetItems().Count() > 0 ? 0 : -1);
}

void TQLJDKOptFrame::SetJDKName(const String& value) {
  txtName->SetText(value);
  if (TJDKInfo* jdk = Selected()) {
    jdk->setName(value);
    // The list shows its own copy of the name, so it has to be renamed along with the record.
    lstJDKs->GetItems().Put(lstJDKs->GetItemIndex(), value);
  }
}

void TQLJDKOptFrame::SetHome(const String& value) {
  txtHome->SetText(value);
  if (TJDKInfo* jdk = Selected()) jdk->setJDKDir(value);
}

void TQLJDKOptFrame::SetCompilerType(const String& value) {
  cboCompilerType->SetItemIndex(cboCompilerType->GetItems().IndexOf(value));
  // The record takes the value as given, even if the list has no such item and the box shows no
  // selection.
  if (TJDKInfo* jdk = Selected()) jdk->SetCompilerType(value);
}

void TQLJDKOptFrame::SetDefault(bool value) {
  chkDefault->SetChecked(value);
  TJDKInfo* jdk = Selected();
  if (!jdk) return;
  if (value) {
    // Clears the mark everywhere first, so that the selected entry ends up as the only default.
    for (const auto& entry : FWorking) entry->SetIsDefault(false);
    jdk->SetIsDefault(true);
  } else {
    jdk->SetIsDefault(false);
    // Taking the mark away hands it to the first entry: with A, B and C and B as default, clearing
    // B makes A the default. The list cannot be empty here, because an entry is selected.
    FWorking.front()->SetIsDefault(true);
  }
}

void TQLJDKOptFrame::AddJDK() {
  // Read before SelectJDK refreshes the box. The new entry starts with the compiler type on show,
  // or with an empty one if none is selected.
  const int type = cboCompilerType->GetItemIndex();
  FWorking.push_back(std::make_shared<TJDKInfo>(u"New JDK Definition", String(), String(),
                                                type >= 0 ? cboCompilerType->GetItems()[type] : String(), false));
  lstJDKs->GetItems().Add(FWorking.back()->getName());
  SelectJDK(static_cast<int>(FWorking.size()) - 1);
}

void TQLJDKOptFrame::DeleteJDK() {
  const int i = lstJDKs->GetItemIndex();
  if (i < 0) return;
  FWorking.erase(FWorking.begin() + i);
  lstJDKs->GetItems().Delete(i);
  // Selects the entry before the deleted one: deleting index 2 of 4 selects 1. Deleting index 0
  // selects the new first entry, and deleting the last one left gives -1, which blanks the
  // controls.
  SelectJDK(FWorking.empty() ? -1 : (i > 0 ? i - 1 : 0));
}

// Rebuilds the whole class path from the list after each entry edit, so the list order becomes the
// search order. ShowSelected does the reverse with SplitClassPath.
void TQLJDKOptFrame::StoreClassPath() {
  std::vector<String> entries;
  for (int i = 0; i < lstClassPath->GetItems().Count(); ++i) entries.push_back(lstClassPath->GetItems()[i]);
  if (TJDKInfo* jdk = Selected()) jdk->setClassPath(JoinClassPath(entries));
}

void TQLJDKOptFrame::AddEntry() {
  if (!CanAdd()) return;
  lstClassPath->GetItems().Add(txtEntry->GetText());
  lstClassPath->SetItemIndex(lstClassPath->GetItems().Count() - 1);
  // Emptying the box makes CanAdd false, so a repeated call does not add the same entry twice.
  txtEntry->SetText(String());
  StoreClassPath();
}

void TQLJDKOptFrame::ReplaceEntry() {
  if (!CanReplace()) return;
  lstClassPath->GetItems().Put(lstClassPath->GetItemIndex(), txtEntry->GetText());
  StoreClassPath();
}

void TQLJDKOptFrame::DeleteEntry() {
  if (!CanDelete()) return;
  const int i = lstClassPath->GetItemIndex();
  lstClassPath->GetItems().Delete(i);
  const int count = lstClassPath->GetItems().Count();
  // Keeps the selection at the same position, or moves it to the new last entry. Deleting index 2
  // of 3 leaves two entries, and min(2, 1) selects 1.
  lstClassPath->SetItemIndex(count == 0 ? -1 : std::min(i, count - 1));
  StoreClassPath();
}

// Pass -1 for up or 1 for down. The checks only make sure that one neighbour exists on that side,
// so a larger step could run off the list.
void TQLJDKOptFrame::MoveEntry(int step) {
  if (step < 0 ? !CanMoveUp() : !CanMoveDown()) return;
  const int i = lstClassPath->GetItemIndex();
  lstClassPath->GetItems().Exchange(i, i + step);
  // The selection follows the moved entry, so repeated calls carry the same one further.
  lstClassPath->SetItemIndex(i + step);
  StoreClassPath();
}

// ---- compiler settings pages ----

namespace {

using TJikesFlag = std::pair<bool (TQLJikesCompilerSettings::*)() const, void (TQLJikesCompilerSettings::*)(bool)>;
using T = TQLJikesCompilerSettings;
// Ties each caption to the getter and setter of one setting. The constructor makes one box per row
// in this order, and reading and writing use the same index for box and row, so a new flag needs
// only a new row here.
const std::pair<const Char*, TJikesFlag> kJikesFlags[] = {
    {u"Do not write LineNumber table", {&T::GetNoLineNumberTable, &T::SetNoLineNumberTable}},
    {u"Incremental compile", {&T::GetIncrementalMode, &T::SetIncrementalMode}},
    {u"Do not invoke bytecode compiler", {&T::GetNoByteCodeCompiler, &T::SetNoByteCodeCompiler}},
    {u"Report errors immediately", {&T::GetEmacErrorReporting, &T::SetEmacErrorReporting}},
    {u"List errors in emacs form", {&T::GetListErrorsInEmacsFormat, &T::SetListErrorsInEmacsFormat}},
    {u"Full dependence check, except zip/jars", {&T::GetFullDependancyNoZip, &T::SetFullDependancyNoZip}},
    {u"Generate makefile dependencies", {&T::GetGenerateMakeFileDependancies, &T::SetGenerateMakeFileDependancies}},
    {u"Pedantic compilation", {&T::GetPedantic, &T::SetPedantic}},
    {u"Full dependence check, including zip/jars", {&T::GetFullDependancyInclZip, &T::SetFullDependancyInclZip}},
    {u"Treat cautions as errors", {&T::GetCautionsAsErrors, &T::SetCautionsAsErrors}},
    {u"Do not discard comments from lexer output", {&T::GetDoNotDiscardComments, &T::SetDoNotDiscardComments}},
};

}  // namespace

TQLJikesSettingFrame::TQLJikesSettingFrame()
    : txtDependancyReportFile(Create<TEdit>(u"Dependancy Report File")),
      txtKeyWordMap(Create<TEdit>(u"Map Name to Type Keyword")) {
  for (const auto& flag : kJikesFlags) Boxes.push_back(Create<TCheckBox>(flag.first));
}

void TQLJikesSettingFrame::ReadSettings(IQLJavaCompilerSettings& settings) {
  // Settings of another compiler fail the cast and leave the controls as they are.
  auto* jikes = dynamic_cast<TQLJikesCompilerSettings*>(settings.GetImpl());
  if (!jikes) return;
  // Calls the row's getter through its member pointer; WriteSettings does the same with the
  // setter, the second half of the pair.
  for (size_t i = 0; i < Boxes.size(); ++i) Boxes[i]->SetChecked((jikes->*kJikesFlags[i].second.first)());
  txtDependancyReportFile->SetText(jikes->GetDependancyReportFile());
  txtKeyWordMap->SetText(jikes->GetKeyWordMap());
}

void TQLJikesSettingFrame::WriteSettings(IQLJavaCompilerSettings& settings) {
  auto* jikes = dynamic_cast<TQLJikesCompilerSettings*>(settings.GetImpl());
  if (!jikes) return;
  for (size_t i = 0; i < Boxes.size(); ++i) (jikes->*kJikesFlags[i].second.second)(Boxes[i]->GetChecked());
  jikes->SetDependancyReportFile(txtDependancyReportFile->GetText());
  jikes->SetKeyWordMap(txtKeyWordMap->GetText());
}

TQLBCJSettingFrame::TQLBCJSettingFrame()
    : chkQuiet(Create<TCheckBox>(u"Quiet")),
      chkObfuscate(Create<TCheckBox>(u"Obfuscate")),
      txtExclude(Create<TEdit>(u"Exclude")) {}

void TQLBCJSettingFrame::ReadSettings(IQLJavaCompilerSettings& settings) {
  // As on the Jikes page, settings of another class are ignored both here and in WriteSettings.
  auto* bcj = dynamic_cast<TQLBorlandJavaCompilerSettings*>(settings.GetImpl());
  if (!bcj) return;
  chkQuiet->SetChecked(bcj->GetQuiet());
  chkObfuscate->SetChecked(bcj->GetObfuscate());
  txtExclude->SetText(bcj->GetExclude());
}

void TQLBCJSettingFrame::WriteSettings(IQLJavaCompilerSettings& settings) {
  auto* bcj = dynamic_cast<TQLBorlandJavaCompilerSettings*>(settings.GetImpl());
  if (!bcj) return;
  bcj->SetQuiet(chkQuiet->GetChecked());
  bcj->SetObfuscate(chkObfuscate->GetChecked());
  bcj->SetExclude(txtExclude->GetText());
}

// ---- "Custom Settings" ----

void TQLJavaCustFrame::ShowPage() {
  // Drops the old page first, so that an early return below leaves no page belonging to earlier
  // settings.
  FPage.reset();
  if (!FSettings) return;
  // The page class is looked up by the class name of the settings object, so the settings decide
  // which page appears. Without a registered page FSettings is still kept, and WriteActionData
  // passes it on unedited.
  TFrameClass cls = QLJavaCompilerFactory().GetSettingsPageClass(FSettings->GetImpl()->ClassName());
  if (!cls) return;
  FPage = std::dynamic_pointer_cast<TFrame>(cls->NewInstance());
  // The frame is held as a TFrame, so a cross-cast is needed to reach its settings interface.
  if (auto* page = dynamic_cast<IQLJavaCompilerSettingsPage*>(FPage.get())) page->ReadSettings(*FSettings);
}

// Takes the settings the action already has. FMade goes back to false because no new compiler type
// has been chosen, so a write leaves the action's type alone.
void TQLJavaCustFrame::ReadActionData(TCustomJavaCompilerAction& action) {
  FSettings = action.GetCompilerSettings();
  FMade = false;
  ShowPage();
}

// Replaces the settings with new ones for the given type and remembers that type. The action
// learns of neither until WriteActionData, so leaving the page without a write keeps its old
// compiler.
void TQLJavaCustFrame::CompilerChanged(const String& compilerType) {
  FSettings = QLJavaCompilerFactory().CreateCompilerSettings(compilerType);
  FMadeFor = compilerType;
  FMade = true;
  ShowPage();
}

void TQLJavaCustFrame::ReReadSettings(TCustomJavaCompilerAction& action) { ReadActionData(action); }

// Copies the controls into the settings before handing them to the action. Call it once per read:
// it then drops the settings and the page, so a second call would pass on a null pointer.
void TQLJavaCustFrame::WriteActionData(TCustomJavaCompilerAction& action) {
  if (FSettings && FPage)
    if (auto* page = dynamic_cast<IQLJavaCompilerSettingsPage*>(FPage.get())) page->WriteSettings(*FSettings);
  action.SetCompilerSettings(FSettings);
  // Type and settings must change together, so the type is set only when CompilerChanged made
  // these settings for it.
  if (FMade) action.SetCompilerType(FMadeFor);
  FSettings.reset();
  FPage.reset();
  FMade = false;
}

// ---- "Options" ----

TQLJavaCompFrame::TQLJavaCompFrame()
    : cboJDKs(Create<TComboBox>(u"cboJDKs")),
      txtBaseDirectory(Create<TEdit>(u"txtBaseDirectory")),
      txtSourcePath(Create<TEdit>(u"txtSourcePath")),
      txtDestDirectory(Create<TEdit>(u"txtDestDirectory")),
      txtEncoding(Create<TEdit>(u"txtEncoding")),
      txtClassPath(Create<TEdit>(u"txtClassPath")),
      txtBootClassPath(Create<TEdit>(u"txtBootClassPath")),
      txtExtDirs(Create<TEdit>(u"txtExtDirs")),
      txtJVMOptions(Create<TEdit>(u"txtJVMOptions")),
      txtAdditionalArgs(Create<TEdit>(u"Additional Arguments")),
      txtSourceFiles(Create<TEdit>(u"txtSourceFiles")),
      chkDisableWarnings(Create<TCheckBox>(u"Disable warning messages")),
      chkDeprecation(Create<TCheckBox>(u"Deprecation")),
      chkVerbose(Create<TCheckBox>(u"Verbose")),
      chkAssertions(Create<TCheckBox>(u"Assertions")),
      chkDebugInfo(Create<TCheckBox>(u"Generate debug info")),
      chkSource(Create<TCheckBox>(u"Source")),
      chkLines(Create<TCheckBox>(u"Lines")),
      chkVars(Create<TCheckBox>(u"Vars")),
      cboTarget(Create<TComboBox>(u"cboTarget")) {
  // The item's position is cast to and from TJavaTarget, so this order must match the enum's.
  for (const Char* target : {u"Default", u"1.1", u"1.2", u"1.3", u"1.4", u"1.5", u"1.6", u"1.7", u"1.8"})
    cboTarget->GetItems().Add(target);
  // The boxes carry the page's own words; the fields the action's captions.
  LabelBound(txtBaseDirectory, u"Base Directory", u"BaseDirectory");
  LabelBound(txtSourcePath, u"Source Path", u"SourcePath");
  LabelBound(txtDestDirectory, u"Destination Directory", u"DestDirectory");
  LabelBound(txtEncoding, u"Encoding", u"Encoding");
  LabelBound(txtClassPath, u"Class Path", u"ClassPath");
  LabelBound(txtBootClassPath, u"Boot Class Path", u"BootClassPath");
  LabelBound(txtExtDirs, u"Extension Directories", u"ExtDirs");
  LabelBound(txtJVMOptions, u"JVM Options", u"JVMOptions");
  LabelBound(txtAdditionalArgs, u"Additional Arguments", u"AdditionalArgs");
  LabelBound(txtSourceFiles, u"Source Files", u"SourceFiles");
  LabelBound(chkDisableWarnings, u"Disable warning messages", u"DisableWarnings");
  LabelBound(chkDeprecation, u"Deprecation", u"Deprecation");
  LabelBound(chkVerbose, u"Verbose", u"Verbose");
  LabelBound(chkAssertions, u"Assertions", u"Assertions");
  LabelBound(cboTarget, u"Target JVM", u"Target");
  LabelBound(chkDebugInfo, u"Generate debug info", u"DebugOptions");
}

// SetCustomPage must have been called before. The page keeps a pointer to the action for
// JDKChanged, so the action has to outlive any JDK change made here.
void TQLJavaCompFrame::ReadActionData(TCustomJavaCompilerAction& action) {
  assert(FCustomPage && "FCustomPage = nil in set custom settings page");
  FAction = &action;
  cboJDKs->GetItems().Clear();
  IQLJDKOptionsPtr options = JDKOptions();
  // Without an options object the list stays empty, the index stays -1 and JDKChanged returns
  // early.
  if (options) options->GetJDKList(cboJDKs->GetItems());
  txtBaseDirectory->SetText(action.GetBaseDirectory());
  txtSourcePath->SetText(action.GetSourcePath());
  txtDestDirectory->SetText(action.GetDestDirectory());
  int index = cboJDKs->GetItems().IndexOf(action.GetJDK());
  // An action may name a JDK that is not in the list. The default JDK is then preselected, and the
  // action keeps its old name until WriteActionData.
  if (index < 0 && cboJDKs->GetItems().Count() > 0 && options) {
    IJDKInfoPtr fallback = options->getDefaultJDK();
    index = fallback ? cboJDKs->GetItems().IndexOf(fallback->getName()) : -1;
  }
  cboJDKs->SetItemIndex(index);
  IJDKInfoPtr selected = options && index >= 0 ? options->getJDKInfoByName(cboJDKs->GetItems()[index]) : nullptr;
  // The action's own settings belong to the compiler type they were made for.
  FCurrentCompiler = action.GetCompilerType();
  // The names match only if the action's own JDK was found. A fallback JDK does not take this
  // path.
  if (selected && selected->getName() == action.GetJDK()) FCustomPage->ReReadSettings(action);
  // Needs FCurrentCompiler and the selected index, both set above. It compares the JDK's compiler
  // type with the action's and fills the label.
  JDKChanged();
  chkDisableWarnings->SetChecked(action.GetDisableWarnings());
  chkDeprecation->SetChecked(action.GetDeprecation());
  chkVerbose->SetChecked(action.GetVerbose());
  chkAssertions->SetChecked(action.GetAssertions());
  cboTarget->SetItemIndex(static_cast<int>(action.GetTarget()));
  // Must follow the loading of both the target and the assertions box, since it clears a loaded
  // tick that the target does not allow.
  TargetChanged();
  txtEncoding->SetText(action.GetEncoding());
  txtClassPath->SetText(action.GetClassPath());
  txtBootClassPath->SetText(action.GetBootClassPath());
  txtExtDirs->SetText(action.GetExtDirs());
  txtJVMOptions->SetText(action.GetJVMOptions());
  txtAdditionalArgs->SetText(action.GetAdditionalArgs());
  txtSourceFiles->SetText(action.GetSourceFiles());
  const TJavaDebugOptions debug = action.GetDebugOptions();
  // The main box has no value of its own in the action; it is ticked when the set holds at least
  // one part. A set with only doLines ticks it together with chkLines.
  chkDebugInfo->SetChecked(!debug.Empty());
  chkSource->SetChecked(debug.Contains(doSource));
  chkLines->SetChecked(debug.Contains(doLines));
  chkVars->SetChecked(debug.Contains(doVars));
  DebugInfoChanged();
}

void TQLJavaCompFrame::JDKChanged() {
  assert(FCustomPage && "FCustomPage = nil in cboJDKsChange");
  const int index = cboJDKs->GetItemIndex();
  IQLJDKOptionsPtr options = JDKOptions();
  IJDKInfoPtr jdk = options && index >= 0 ? options->getJDKInfoByName(cboJDKs->GetItems()[index]) : nullptr;
  // With no known JDK selected, the label and the custom page stay as they were.
  if (!jdk) return;
  // A JDK with the same compiler type keeps the current settings, including edits not yet written.
  if (jdk->GetCompilerType() != FCurrentCompiler) {
    // Another JDK gets new settings for its type, while going back to the action's own JDK reloads
    // the action's settings. If the action uses A with Jikes, picking B with another type makes
    // new settings, and picking A again brings the Jikes ones back.
    if (FAction && jdk->getName() != FAction->GetJDK())
      FCustomPage->CompilerChanged(jdk->GetCompilerType());
    else if (FAction)
      FCustomPage->ReReadSettings(*FAction);
    FCurrentCompiler = jdk->GetCompilerType();
  }
  CompilerLabel = u"Compiler : " + jdk->GetCompilerType();
}

void TQLJavaCompFrame::TargetChanged() {
  // No selection is -1, which max turns into 0, the "Default" item.
  const bool allowed = TargetAllowsAssertions(static_cast<TJavaTarget>(std::max(0, cboTarget->GetItemIndex())));
  if (!allowed) chkAssertions->SetChecked(false);
  chkAssertions->SetEnabled(allowed);
}

// Switching off clears the three part boxes as well as disabling them. Switching on again only
// enables them, so the earlier ticks do not return.
void TQLJavaCompFrame::DebugInfoChanged() {
  const bool on = chkDebugInfo->GetChecked();
  for (TCheckBox* box : {chkSource, chkLines, chkVars}) {
    box->SetEnabled(on);
    if (!on) box->SetChecked(false);
  }
}

// Writes only this page's fields. Compiler settings and compiler type reach the action through the
// "Custom Settings" page's own write.
void TQLJavaCompFrame::WriteActionData(TCustomJavaCompilerAction& action) const {
  action.SetBaseDirectory(txtBaseDirectory->GetText());
  action.SetSourcePath(txtSourcePath->GetText());
  action.SetDestDirectory(txtDestDirectory->GetText());
  // Stores an empty name when no JDK is selected.
  action.SetJDK(cboJDKs->GetItemIndex() >= 0 ? cboJDKs->GetText() : String());
  action.SetDisableWarnings(chkDisableWarnings->GetChecked());
  action.SetDeprecation(chkDeprecation->GetChecked());
  action.SetVerbose(chkVerbose->GetChecked());
  action.SetAssertions(chkAssertions->GetChecked());
  action.SetTarget(static_cast<TJavaTarget>(std::max(0, cboTarget->GetItemIndex())));
  action.SetEncoding(txtEncoding->GetText());
  action.SetClassPath(txtClassPath->GetText());
  action.SetBootClassPath(txtBootClassPath->GetText());
  action.SetExtDirs(txtExtDirs->GetText());
  action.SetJVMOptions(txtJVMOptions->GetText());
  action.SetAdditionalArgs(txtAdditionalArgs->GetText());
  action.SetSourceFiles(txtSourceFiles->GetText());
  // Starts empty and takes parts only while the main box is ticked. If that box is ticked but no
  // part is, the set stays empty and reads back as unticked.
  TJavaDebugOptions debug;
  if (chkDebugInfo->GetChecked()) {
    if (chkSource->GetChecked()) debug.Include(doSource);
    if (chkLines->GetChecked()) debug.Include(doLines);
    if (chkVars->GetChecked()) debug.Include(doVars);
  }
  action.SetDebugOptions(debug);
}

// ---- Ant pages ----

TAntOptionsFrame::TAntOptionsFrame() : txtLocation(Create<TEdit>(u"txtLocation")) {}

// An empty location gives an empty folder without asking ExtractDir, which works on UTF-8 text and
// so needs the conversions both ways.
String TAntOptionsFrame::BrowseFolder() const {
  return txtLocation->GetText().empty() ? String() : FromUtf8(winfiles::ExtractDir(ToUtf8(txtLocation->GetText())));
}

TAntFrame::TAntFrame()
    : txtBuildFile(Create<TEdit>(u"txtBuildFile")),
      txtTargets(Create<TEdit>(u"txtTargets")),
      txtPropFile(Create<TEdit>(u"txtPropFile")),
      chkFailOnWarnings(Create<TCheckBox>(u"Fail if warnings or error messages are detected in log output")) {
  // The field captions are those the action reports the fields by.
  LabelBound(txtBuildFile, u"Build File", u"BuildFile");
  LabelBound(txtTargets, u"Targets", u"Targets");
  LabelBound(txtPropFile, u"Property file", u"PropFile");
  LabelBound(chkFailOnWarnings, u"Fail if warnings or error messages are detected in log output", u"FailOnWarnings");
}

void TAntFrame::ReadActionData(TAntAction& action) {
  txtBuildFile->SetText(action.GetBuildFile());
  txtTargets->SetText(action.GetTargets());
  txtPropFile->SetText(action.GetPropFile());
  chkFailOnWarnings->SetChecked(action.GetFailOnWarnings());
  Rows.clear();
  const TStringList& props = action.GetProperties();
  // Each property is a "name=value" line and is split here into the two cells of a row.
  for (int i = 0; i < props.Count(); ++i) Rows.push_back({props.Names(i), props.ValueFromIndex(i)});
  CurrentRow = Rows.empty() ? -1 : 0;
}

void TAntFrame::WriteActionData(TAntAction& action) const {
  action.SetBuildFile(txtBuildFile->GetText());
  action.SetTargets(txtTargets->GetText());
  action.SetPropFile(txtPropFile->GetText());
  action.SetFailOnWarnings(chkFailOnWarnings->GetChecked());
  TStringList& props = action.GetProperties();
  // props refers to the action's own list, so the old lines must go before the rows are added.
  props.Clear();
  // Rows without a name are dropped, which also removes the blank row AddRow leaves when it is not
  // filled in. A name without a value is kept, so "debug" becomes "debug=".
  for (const TRow& row : Rows)
    if (!row.Name.empty()) props.Add(row.Name + u"=" + row.Value);
}

// True as soon as one row has a name, whichever row is current.
bool TAntFrame::CanDelete() const {
  for (const TRow& row : Rows)
    if (!row.Name.empty()) return true;
  return false;
}

void TAntFrame::AddRow() {
  // CanAdd refuses while the last row has no name, so repeated calls do not pile up blank rows.
  if (!CanAdd()) return;
  Rows.push_back({});
  CurrentRow = static_cast<int>(Rows.size()) - 1;
}

void TAntFrame::DeleteRow() {
  if (CurrentRow < 0 || CurrentRow >= static_cast<int>(Rows.size())) return;
  // The last remaining row is blanked and not removed, so there is still a row to type in and
  // CurrentRow stays 0.
  if (Rows.size() == 1) {
    Rows[0] = {};
    return;
  }
  Rows.erase(Rows.begin() + CurrentRow);
  // The row after the deleted one moves into its place and becomes current. Deleting index 2 of 3
  // gives min(2, 1), so the new last row is chosen.
  CurrentRow = std::min(CurrentRow, static_cast<int>(Rows.size()) - 1);
}

TAntLogFrame::TAntLogFrame()
    : cboLogLevel(Create<TComboBox>(u"cboLogLevel")),
      chkEmacs(Create<TCheckBox>(u"Produce logging information without adornments (emacs option)")),
      chkOutputToLog(Create<TCheckBox>(u"Output to log file:")),
      chkCustomLogger(Create<TCheckBox>(u"Custom logger class: (-logger)")),
      txtLogFile(Create<TEdit>(u"txtLogFile")),
      txtLoggerClass(Create<TEdit>(u"txtLoggerClass")) {
  // The position in this list is cast to and from TAntLogLevel, so the order must match the
  // enum's.
  for (const Char* level : {u"Quiet", u"Normal", u"Verbose"}) cboLogLevel->GetItems().Add(level);
  // The list has no caption of its own: its items, each with the level it stands for.
  cboLogLevel->Bind(u"LogLevel", u"Quiet (llQuiet), Normal (llNormal) or Verbose (llVerbose)");
  LabelBound(chkEmacs, u"Produce logging information without adornments (emacs option)", u"EmacsFlag");
  LabelBound(chkOutputToLog, u"Output to log file:", u"OutputToLog");
  LabelBound(txtLogFile, u"Logfile", u"LogFile");
  LabelBound(chkCustomLogger, u"Custom logger class: (-logger)", u"CustomLogger");
  LabelBound(txtLoggerClass, u"Custom Logger Class", u"LoggerClass");
}

void TAntLogFrame::ReadActionData(TAntAction& action) {
  cboLogLevel->SetItemIndex(static_cast<int>(action.GetLogLevel()));
  chkEmacs->SetChecked(action.GetEmacsFlag());
  chkOutputToLog->SetChecked(action.GetOutputToLog());
  txtLogFile->SetText(action.GetLogFile());
  chkCustomLogger->SetChecked(action.GetCustomLogger());
  txtLoggerClass->SetText(action.GetLoggerClass());
  // Comes last because it enables the two text boxes by the check boxes loaded above.
  UpdateControls();
}

void TAntLogFrame::WriteActionData(TAntAction& action) const {
  // With nothing selected, -1 becomes 0, the "Quiet" item.
  action.SetLogLevel(static_cast<TAntLogLevel>(std::max(0, cboLogLevel->GetItemIndex())));
  action.SetEmacsFlag(chkEmacs->GetChecked());
  action.SetOutputToLog(chkOutputToLog->GetChecked());
  // The file name is written even while its box is disabled, so it is still there when logging to
  // a file is switched on again. The logger class is treated alike.
  action.SetLogFile(txtLogFile->GetText());
  action.SetCustomLogger(chkCustomLogger->GetChecked());
  action.SetLoggerClass(txtLoggerClass->GetText());
}

// Must run after each change of either check box. It changes only the enabled state and leaves the
// text alone.
void TAntLogFrame::UpdateControls() {
  txtLogFile->SetEnabled(chkOutputToLog->GetChecked());
  txtLoggerClass->SetEnabled(chkCustomLogger->GetChecked());
}

}  // namespace ql::javapack
