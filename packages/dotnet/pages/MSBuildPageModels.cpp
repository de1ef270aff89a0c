// The MSBuild page models.
#include "packages/dotnet/pages/MSBuildPageModels.h"

#include <algorithm>

#include "core/foundation/XML.h"
#include "core/scripting/DotNetFrameWork.h"
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/base/DotNetAction.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// Must line up with the first four entries of the version box, and its length with the bound in
// FrameworkTextOfVersionItem.
constexpr const Char* kVersionItems[] = {u"v2.0", u"v3.0", u"v3.5", u"v4.0"};

// Keeps the order of first appearance. The comparison is exact, so names that differ in case are
// both kept, and an empty name is dropped.
void AddOnce(std::vector<String>& names, const String& name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The names of the project's properties and targets, and the files it imports.
void ReadProject(const TXMLNode& root, std::vector<String>& properties, std::vector<String>& targets,
                 std::vector<String>* imports) {
  // Looks at the direct children of the root only, so a PropertyGroup inside a Target is not seen.
  // Conditions are not evaluated: names from groups that would not apply are listed too.
  for (const TXMLNode& child : root.ChildNodes()) {
    if (child.NodeType() != TXMLNodeType::Element) continue;
    const String name = child.NodeName();
    if (name == u"PropertyGroup") {
      for (const TXMLNode& property : child.ChildNodes())
        if (property.NodeType() == TXMLNodeType::Element) AddOnce(properties, property.NodeName());
    } else if (name == u"Target") {
      AddOnce(targets, child.GetAttribute(u"Name"));
    } else if (name == u"Import" && imports) {
      // Imported files are read with a null list here, which keeps the reading one level deep and
      // rules out import cycles.
      imports->push_back(child.GetAttribute(u"Project"));
    }
  }
}

// The names of a come first, then those of b not yet present, separated by CR LF: {A, B} and {B,
// C} give A, B, C. Without b, the result is a alone.
String Joined(const std::vector<String>& a, const std::vector<String>* b) {
  std::vector<String> all = a;
  if (b)
    for (const String& name : *b) AddOnce(all, name);
  String text;
  for (const String& name : all) text += (text.empty() ? u"" : u"\r\n") + name;
  return text;
}

// Turns the text made by Joined back into single names.
std::vector<String> Lines(const String& text) {
  TStringList list;
  list.SetText(text);
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

}  // namespace

// Throws when the project is missing or cannot be parsed, while an import that fails is skipped.
// The result of GetMSBuildDir is dropped; the call matters for the exception it raises when the
// framework lookup fails, before any parsing is done.
TMSBuildProjectInfo::TMSBuildProjectInfo(const String& frameworkVersion, const String& projectPath) {
  if (!FileExistsAt(projectPath)) throw Exception(u"File not found at project path.");
  (void)GetMSBuildDir(frameworkVersion);
  const auto document = std::make_shared<TXMLDocument>();
  if (!document->Load(projectPath)) throw EXMLParseError(document->ParseError());
  const TXMLNode root = document->DocumentElement();
  FDefaultTargets = root.GetAttribute(u"DefaultTargets");
  std::vector<String> imports;
  ReadProject(root, FProperties.Own, FTargets.Own, &imports);
  for (const String& import : imports) {
    // A path made of properties needs MSBuild's evaluation; the page offers what it can read.
    if (import.find(u"$(") != String::npos) continue;
    String path = import;
    // Project files usually write Windows separators. With the project in /src/app/,
    // "build\common.targets" becomes "build/common.targets" and then
    // "/src/app/build/common.targets".
    std::replace(path.begin(), path.end(), u'\\', u'/');
    // Joined without a separator, so this relies on FolderOf leaving the closing one in place.
    if (!path.empty() && path[0] != u'/') path = FolderOf(projectPath) + path;
    TXMLDocument imported;
    // A missing or malformed import costs only its own names; the project's names stay available.
    if (!FileExistsAt(path) || !imported.Load(path)) continue;
    ReadProject(imported.DocumentElement(), FProperties.Imported, FTargets.Imported, nullptr);
  }
}

// Own and imported names are stored apart, so the choice is made per call without reading the
// files again.
String TMSBuildProjectInfo::GetPropertyNames(bool includeImported) const {
  return Joined(FProperties.Own, includeImported ? &FProperties.Imported : nullptr);
}

String TMSBuildProjectInfo::GetTargetNames(bool includeImported) const {
  return Joined(FTargets.Own, includeImported ? &FTargets.Imported : nullptr);
}

// Two outcomes are kept apart: with no service or no matching framework the result is empty, while
// an exception during the lookup is raised again with a message naming the version.
String TMSBuildProjectInfo::GetMSBuildDir(const String& frameworkVersion) {
  try {
    const IDotNetFrameWorkInfoServicePtr service = FrameworkList();
    const IQLDotNetFrameWorkPtr framework = service ? service->GetFrameWorkByVersion(frameworkVersion) : nullptr;
    if (!framework) return String();
    String path;
    // Asks for the 32-bit tool path whatever architecture the action uses.
    framework->GetToolPath(u"msbuild.exe", ttFramework, path, ta32);
    return FolderOf(path);
  } catch (const Exception&) {
    throw Exception(u"Could not get Framework path for version " + frameworkVersion);
  }
}

// Indexes 0 to 3 give their own text, so 2 is v3.5. Anything else, such as -1 for no choice or 6
// for v15.0, falls back to v4.0.
String FrameworkTextOfVersionItem(int index) { return index >= 0 && index < 4 ? kVersionItems[index] : u"v4.0"; }

// A solution file is not an XML project, so it is turned away here instead of failing in the
// parser.
bool IsReadableBuildFile(const String& path) { return !path.empty() && FileExistsAt(path) && !EndsStr(u".sln", path); }

// Splits at the first '=', so "A=b=c" becomes name A with value "b=c". A line without '=' becomes
// a name with an empty value.
void TMSBuildPropertyListModel::ReadLines(const std::vector<String>& lines) {
  Rows.clear();
  for (const String& line : lines) {
    const size_t eq = line.find(u'=');
    Rows.push_back(eq == String::npos ? TRow{line, String()} : TRow{line.substr(0, eq), line.substr(eq + 1)});
  }
  // The grid keeps at least one row to type into, so an empty property list shows a single blank
  // one.
  if (Rows.empty()) Rows.push_back({});
  FocusedRow = 0;
  Refresh();
}

// A row without a name is left out even if it has a value. A name without a value is written as
// "Name=".
std::vector<String> TMSBuildPropertyListModel::WriteLines() const {
  std::vector<String> lines;
  for (const TRow& row : Rows)
    if (!row.Name.empty()) lines.push_back(row.Name + u"=" + row.Value);
  return lines;
}

// Takes both lists at once, so switching imported properties on or off needs no new read of the
// project.
void TMSBuildPropertyListModel::SetPropertyList(const String& projectProperties, const String& allProperties) {
  FProjectProperties = projectProperties;
  FAllProperties = allProperties;
  Refresh();
}

void TMSBuildPropertyListModel::SetShowImported(bool value) {
  ShowImported = value;
  Refresh();
}

// Rebuilds the names still on offer: those of the current list that no row uses. It has to run
// after any change to the row names, the two lists or ShowImported, or the offer would go stale.
void TMSBuildPropertyListModel::Refresh() {
  FListed.clear();
  for (const String& name : Lines(ShowImported ? FAllProperties : FProjectProperties)) {
    const bool inGrid = std::any_of(Rows.begin(), Rows.end(), [&](const TRow& row) { return row.Name == name; });
    if (!inGrid) AddOnce(FListed, name);
  }
  // Sorted without regard to case, although the match against the rows above is exact.
  std::sort(FListed.begin(), FListed.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
}

// A name already in the grid is ignored. The lone blank row of an empty grid is filled in rather
// than left above the new one.
void TMSBuildPropertyListModel::AddFromList(const String& name) {
  if (std::any_of(Rows.begin(), Rows.end(), [&](const TRow& row) { return row.Name == name; })) return;
  if (Rows.size() == 1 && Rows[0].Name.empty() && Rows[0].Value.empty())
    Rows[0].Name = name;
  else
    Rows.push_back({name, String()});
  Refresh();
}

// Holds back a new row while the last one has no name, so blank rows do not pile up at the end.
bool TMSBuildPropertyListModel::CanAdd() const { return Rows.empty() || !Rows.back().Name.empty(); }

// Needs no Refresh: a blank row takes no name off the list.
void TMSBuildPropertyListModel::Add() {
  if (!CanAdd()) return;
  Rows.push_back({});
  FocusedRow = static_cast<int>(Rows.size()) - 1;
  FocusInValue = false;
}

// The first row can go only if it has a name, even when other rows follow. For later rows the
// range check already implies two rows or more.
bool TMSBuildPropertyListModel::CanDelete() const {
  if (FocusedRow < 0 || FocusedRow >= static_cast<int>(Rows.size())) return false;
  return FocusedRow > 0 ? Rows.size() >= 2 : !Rows[0].Name.empty();
}

void TMSBuildPropertyListModel::Delete() {
  if (!CanDelete()) return;
  // The only row is blanked instead of erased, so the grid does not become empty.
  if (Rows.size() == 1)
    Rows[0] = {};
  else
    Rows.erase(Rows.begin() + FocusedRow);
  // The focus stays at the same index, now the next row, unless the last row went: deleting row 2
  // of three moves it to row 1.
  FocusedRow = std::min(FocusedRow, static_cast<int>(Rows.size()) - 1);
  FocusInValue = FocusedRow == 0 && !Rows[0].Name.empty();
  // The deleted name may now be offered again.
  Refresh();
}

void TMSBuildProjectPageModel::ReadActionData(TMSBuildAction& action) {
  const TMSBuildVersion version = action.GetMSBuildVersion();
  // The version's enum value doubles as the index in the version box; an unknown version shows as
  // no selection.
  VersionIndex = version == vUnknown ? -1 : static_cast<int>(version);
  Use64Bit = action.GetArchitecture() == ta64;
  BuildFile = action.GetBuildFile();
  Targets = action.GetTargets();
  LogLevelIndex = action.GetLogLevel();
  NoLogo = action.GetNoLogo();
  DisableNodeReuse = action.GetDisableNodeReuse();
  ShowAllTargets = action.GetDesignTimeShowAllTargets();
  StructuredLog = action.GetStructuredLogging();
  // When the setting does not apply, the index keeps the value it had before.
  if (MaxCPUsEnabled()) MaxCPUIndex = action.GetMaxCPUCount();
}

void TMSBuildProjectPageModel::WriteActionData(TMSBuildAction& action) const {
  // Nothing chosen keeps the version unknown, which the action resolves from its framework.
  action.SetMSBuildVersion(VersionIndex >= 0 && VersionIndex < vUnknown ? static_cast<TMSBuildVersion>(VersionIndex)
                                                                        : vUnknown);
  action.SetArchitecture(Use64Bit ? ta64 : ta32);
  action.SetBuildFile(BuildFile);
  action.SetTargets(Targets);
  // With nothing selected the index is -1, and the action keeps its level. The version differs: no
  // selection there is written as unknown.
  if (LogLevelIndex >= llQuiet && LogLevelIndex <= llDiagnostic)
    action.SetLogLevel(static_cast<TMSLogLevel>(LogLevelIndex));
  action.SetNoLogo(NoLogo);
  action.SetDisableNodeReuse(DisableNodeReuse);
  action.SetDesignTimeShowAllTargets(ShowAllTargets);
  action.SetStructuredLogging(StructuredLog);
  // Index and count are the same number: entry 0 is "All Available" and entry 4 is "4".
  action.SetMaxCPUCount(MaxCPUIndex);
}

// Fills the target list and, when a property model is given, its two lists. A file that cannot be
// read leaves the former lists in place and raises nothing to the caller.
void TMSBuildProjectPageModel::ReloadProjectFile(TMSBuildAction& action, TMSBuildPropertyListModel* properties) {
  String file;
  try {
    file = action.ExpandExpression(BuildFile, false);
  } catch (const Exception&) {
  }
  // Covers both an expansion that threw and one that came out empty: the text is then tried as
  // typed.
  if (file.empty()) file = BuildFile;
  if (!IsReadableBuildFile(file)) return;
  try {
    const TMSBuildProjectInfo info(FrameworkTextOfVersionItem(VersionIndex), file);
    // ShowAllTargets is applied while the list is built, so a change to it shows after the next
    // reload. The property model gets both lists and switches by itself.
    TargetList = Lines(info.GetTargetNames(ShowAllTargets));
    if (properties) properties->SetPropertyList(info.GetPropertyNames(false), info.GetPropertyNames(true));
  } catch (const Exception&) {
    // The page never blocks editing: the lists stay as they were.
  }
}

}  // namespace ql::dotnetpack

namespace ql::dotnetpack {

QL_DEFINE_CLASS(TMSBuildProjectFrame, TFrame) {}
QL_DEFINE_CLASS(TMSBuildPropertyFrame, TFrame) {}

namespace {

// Creates, captions and binds a control in one expression, so the page constructors can set their
// members in the initializer list. It uses only the TFrame part of the page, which is complete by
// then.
template <class T>
T* Bound(TFrame& page, const Char* name, const Char* caption, const Char* property, const Char* hint = u"") {
  T* control = page.Create<T>(name);
  control->SetCaption(caption);
  control->Bind(property, hint);
  return control;
}

// The order given is the index order, and the model reads those indexes as values.
void Fill(TComboBox& list, std::initializer_list<const Char*> items) {
  for (const Char* item : items) list.GetItems().Add(item);
}

}  // namespace

TMSBuildProjectFrame::TMSBuildProjectFrame()
    : cboMSBuildVersion(Bound<TComboBox>(*this, u"cboMSBuildVersion", u"MSBuild version", u"MSBuildVersion",
                                         u"MSBuild version (Note : for versions < 12, the version should match the "
                                         u"framework version.)")),
      cbLogLevel(Bound<TComboBox>(*this, u"cbLogLevel", u"Logging level:", u"LogLevel",
                                  u"Logging level: Quiet, Minimal, Normal, Detailed or Diagnostic")),
      cmbMaxCPUs(Bound<TComboBox>(*this, u"cmbMaxCPUs", u"Max CPUs:", u"MaxCPUCount",
                                  u"Max CPUs: 0 for All Available, else 1 to 10")),
      chkUse64BitMSBuild(Bound<TCheckBox>(*this, u"chkUse64BitMSBuild", u"Use 64-bit MSBuild", u"Architecture")),
      chkNoLogo(Bound<TCheckBox>(*this, u"chkNoLogo", u"Suppress display of logo banner", u"NoLogo")),
      chkDisableNodeReuse(Bound<TCheckBox>(*this, u"chkDisableNodeReuse", u"Disable node resuse", u"DisableNodeReuse")),
      chkAllTargets(Bound<TCheckBox>(*this, u"chkAllTargets", u"Show imported targets", u"DesignTimeShowAllTargets")),
      chkStructuredLog(Bound<TCheckBox>(*this, u"chkStructuredLog", u"Structured log output", u"StructuredLogging")),
      txtBuildFile(Bound<TEdit>(*this, u"txtBuildFile", u"Project file", u"BuildFile")),
      txtTargets(Bound<TEdit>(*this, u"txtTargets", u"Targets", u"Targets",
                              u"Targets (Separate multiple targets with semi-colons)")) {
  // The order must follow TMSBuildVersion, because the model casts the index to that enum and
  // back.
  Fill(*cboMSBuildVersion,
       {u"v2.0", u"v3.0", u"v3.5", u"v4.0", u"v12.0", u"v14.0", u"v15.0", u"v16.0", u"v17.0", u"v18.0"});
  // Must run from llQuiet to llDiagnostic in the enum's order, since the index is cast to
  // TMSLogLevel.
  Fill(*cbLogLevel, {u"Quiet", u"Minimal", u"Normal", u"Detailed", u"Diagnostic"});
  // "All Available" has to stay first so that each later index equals its CPU count.
  Fill(*cmbMaxCPUs, {u"All Available", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"});
}

// The model reads the action first and the controls are then set from it, so the model holds the
// conversions between values and indexes.
void TMSBuildProjectFrame::ReadActionData(TMSBuildAction& action) {
  Model.ReadActionData(action);
  cboMSBuildVersion->SetItemIndex(Model.VersionIndex);
  chkUse64BitMSBuild->SetChecked(Model.Use64Bit);
  txtBuildFile->SetText(Model.BuildFile);
  txtTargets->SetText(Model.Targets);
  cbLogLevel->SetItemIndex(Model.LogLevelIndex);
  chkNoLogo->SetChecked(Model.NoLogo);
  chkDisableNodeReuse->SetChecked(Model.DisableNodeReuse);
  chkAllTargets->SetChecked(Model.ShowAllTargets);
  chkStructuredLog->SetChecked(Model.StructuredLog);
  cmbMaxCPUs->SetItemIndex(Model.MaxCPUIndex);
  // The CPU count and node reuse depend on the same condition and are switched together.
  for (TControl* control : std::initializer_list<TControl*>{cmbMaxCPUs, chkDisableNodeReuse})
    control->SetEnabled(Model.MaxCPUsEnabled());
}

// The way back: every control is copied to the model before the model writes the action, so edits
// made on the page replace what was read.
void TMSBuildProjectFrame::WriteActionData(TMSBuildAction& action) {
  Model.VersionIndex = cboMSBuildVersion->GetItemIndex();
  Model.Use64Bit = chkUse64BitMSBuild->GetChecked();
  Model.BuildFile = txtBuildFile->GetText();
  Model.Targets = txtTargets->GetText();
  Model.LogLevelIndex = cbLogLevel->GetItemIndex();
  Model.NoLogo = chkNoLogo->GetChecked();
  Model.DisableNodeReuse = chkDisableNodeReuse->GetChecked();
  Model.ShowAllTargets = chkAllTargets->GetChecked();
  Model.StructuredLog = chkStructuredLog->GetChecked();
  // No selection gives -1, which becomes 0, "All Available"; a negative count would otherwise
  // reach the action.
  Model.MaxCPUIndex = std::max(0, cmbMaxCPUs->GetItemIndex());
  Model.WriteActionData(action);
}

// The property grid is a plain control with a caption and a binding; its rows are kept in Model.
TMSBuildPropertyFrame::TMSBuildPropertyFrame()
    : veProperties(Bound<TControl>(*this, u"veProperties", u"Project properties to set", u"Properties",
                                   u"Project properties to set: Property=Value lines, each passed with /p:")),
      chkShowImported(
          Bound<TCheckBox>(*this, u"chkShowImported", u"Show imported properties", u"DesignTimeShowAllProperties")) {}

void TMSBuildPropertyFrame::ReadActionData(TMSBuildAction& action) {
  std::vector<String> lines;
  for (int i = 0; i < action.GetProperties().Count(); ++i) lines.push_back(action.GetProperties()[i]);
  Model.ReadLines(lines);
  chkShowImported->SetChecked(action.GetDesignTimeShowAllProperties());
  // Passed on explicitly so that the model picks the matching list and rebuilds the names on
  // offer.
  Model.SetShowImported(chkShowImported->GetChecked());
}

void TMSBuildPropertyFrame::WriteActionData(TMSBuildAction& action) {
  // Cleared first so that rows deleted on the page also leave the action and kept ones are not
  // added twice.
  action.GetProperties().Clear();
  for (const String& line : Model.WriteLines()) action.GetProperties().Add(line);
  action.SetDesignTimeShowAllProperties(chkShowImported->GetChecked());
}

}  // namespace ql::dotnetpack
