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

constexpr const Char* kVersionItems[] = {u"v2.0", u"v3.0", u"v3.5", u"v4.0"};

void AddOnce(std::vector<String>& names, const String& name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The names of the project's properties and targets, and the files it imports.
void ReadProject(const TXMLNode& root, std::vector<String>& properties, std::vector<String>& targets,
                 std::vector<String>* imports) {
  for (const TXMLNode& child : root.ChildNodes()) {
    if (child.NodeType() != TXMLNodeType::Element) continue;
    const String name = child.NodeName();
    if (name == u"PropertyGroup") {
      for (const TXMLNode& property : child.ChildNodes())
        if (property.NodeType() == TXMLNodeType::Element) AddOnce(properties, property.NodeName());
    } else if (name == u"Target") {
      AddOnce(targets, child.GetAttribute(u"Name"));
    } else if (name == u"Import" && imports) {
      imports->push_back(child.GetAttribute(u"Project"));
    }
  }
}

String Joined(const std::vector<String>& a, const std::vector<String>* b) {
  std::vector<String> all = a;
  if (b)
    for (const String& name : *b) AddOnce(all, name);
  String text;
  for (const String& name : all) text += (text.empty() ? u"" : u"\r\n") + name;
  return text;
}

std::vector<String> Lines(const String& text) {
  TStringList list;
  list.SetText(text);
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

}  // namespace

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
    std::replace(path.begin(), path.end(), u'\\', u'/');
    if (!path.empty() && path[0] != u'/') path = FolderOf(projectPath) + path;
    TXMLDocument imported;
    if (!FileExistsAt(path) || !imported.Load(path)) continue;
    ReadProject(imported.DocumentElement(), FProperties.Imported, FTargets.Imported, nullptr);
  }
}

String TMSBuildProjectInfo::GetPropertyNames(bool includeImported) const {
  return Joined(FProperties.Own, includeImported ? &FProperties.Imported : nullptr);
}

String TMSBuildProjectInfo::GetTargetNames(bool includeImported) const {
  return Joined(FTargets.Own, includeImported ? &FTargets.Imported : nullptr);
}

String TMSBuildProjectInfo::GetMSBuildDir(const String& frameworkVersion) {
  try {
    const IDotNetFrameWorkInfoServicePtr service = FrameworkList();
    const IQLDotNetFrameWorkPtr framework = service ? service->GetFrameWorkByVersion(frameworkVersion) : nullptr;
    if (!framework) return String();
    String path;
    framework->GetToolPath(u"msbuild.exe", ttFramework, path, ta32);
    return FolderOf(path);
  } catch (const Exception&) {
    throw Exception(u"Could not get Framework path for version " + frameworkVersion);
  }
}

String FrameworkTextOfVersionItem(int index) { return index >= 0 && index < 4 ? kVersionItems[index] : u"v4.0"; }

bool IsReadableBuildFile(const String& path) { return !path.empty() && FileExistsAt(path) && !EndsStr(u".sln", path); }

void TMSBuildPropertyListModel::ReadLines(const std::vector<String>& lines) {
  Rows.clear();
  for (const String& line : lines) {
    const size_t eq = line.find(u'=');
    Rows.push_back(eq == String::npos ? TRow{line, String()} : TRow{line.substr(0, eq), line.substr(eq + 1)});
  }
  if (Rows.empty()) Rows.push_back({});
  FocusedRow = 0;
  Refresh();
}

std::vector<String> TMSBuildPropertyListModel::WriteLines() const {
  std::vector<String> lines;
  for (const TRow& row : Rows)
    if (!row.Name.empty()) lines.push_back(row.Name + u"=" + row.Value);
  return lines;
}

void TMSBuildPropertyListModel::SetPropertyList(const String& projectProperties, const String& allProperties) {
  FProjectProperties = projectProperties;
  FAllProperties = allProperties;
  Refresh();
}

void TMSBuildPropertyListModel::SetShowImported(bool value) {
  ShowImported = value;
  Refresh();
}

void TMSBuildPropertyListModel::Refresh() {
  FListed.clear();
  for (const String& name : Lines(ShowImported ? FAllProperties : FProjectProperties)) {
    const bool inGrid = std::any_of(Rows.begin(), Rows.end(), [&](const TRow& row) { return row.Name == name; });
    if (!inGrid) AddOnce(FListed, name);
  }
  std::sort(FListed.begin(), FListed.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
}

void TMSBuildPropertyListModel::AddFromList(const String& name) {
  if (std::any_of(Rows.begin(), Rows.end(), [&](const TRow& row) { return row.Name == name; })) return;
  if (Rows.size() == 1 && Rows[0].Name.empty() && Rows[0].Value.empty())
    Rows[0].Name = name;
  else
    Rows.push_back({name, String()});
  Refresh();
}

bool TMSBuildPropertyListModel::CanAdd() const { return Rows.empty() || !Rows.back().Name.empty(); }

void TMSBuildPropertyListModel::Add() {
  if (!CanAdd()) return;
  Rows.push_back({});
  FocusedRow = static_cast<int>(Rows.size()) - 1;
  FocusInValue = false;
}

bool TMSBuildPropertyListModel::CanDelete() const {
  if (FocusedRow < 0 || FocusedRow >= static_cast<int>(Rows.size())) return false;
  return FocusedRow > 0 ? Rows.size() >= 2 : !Rows[0].Name.empty();
}

void TMSBuildPropertyListModel::Delete() {
  if (!CanDelete()) return;
  if (Rows.size() == 1)
    Rows[0] = {};
  else
    Rows.erase(Rows.begin() + FocusedRow);
  FocusedRow = std::min(FocusedRow, static_cast<int>(Rows.size()) - 1);
  FocusInValue = FocusedRow == 0 && !Rows[0].Name.empty();
  Refresh();
}

void TMSBuildProjectPageModel::ReadActionData(TMSBuildAction& action) {
  const TMSBuildVersion version = action.GetMSBuildVersion();
  VersionIndex = version == vUnknown ? -1 : static_cast<int>(version);
  Use64Bit = action.GetArchitecture() == ta64;
  BuildFile = action.GetBuildFile();
  Targets = action.GetTargets();
  LogLevelIndex = action.GetLogLevel();
  NoLogo = action.GetNoLogo();
  DisableNodeReuse = action.GetDisableNodeReuse();
  ShowAllTargets = action.GetDesignTimeShowAllTargets();
  StructuredLog = action.GetStructuredLogging();
  if (MaxCPUsEnabled()) MaxCPUIndex = action.GetMaxCPUCount();
}

void TMSBuildProjectPageModel::WriteActionData(TMSBuildAction& action) const {
  // Nothing chosen keeps the version unknown, which the action resolves from its framework.
  action.SetMSBuildVersion(VersionIndex >= 0 && VersionIndex < vUnknown ? static_cast<TMSBuildVersion>(VersionIndex)
                                                                        : vUnknown);
  action.SetArchitecture(Use64Bit ? ta64 : ta32);
  action.SetBuildFile(BuildFile);
  action.SetTargets(Targets);
  if (LogLevelIndex >= llQuiet && LogLevelIndex <= llDiagnostic)
    action.SetLogLevel(static_cast<TMSLogLevel>(LogLevelIndex));
  action.SetNoLogo(NoLogo);
  action.SetDisableNodeReuse(DisableNodeReuse);
  action.SetDesignTimeShowAllTargets(ShowAllTargets);
  action.SetStructuredLogging(StructuredLog);
  action.SetMaxCPUCount(MaxCPUIndex);
}

void TMSBuildProjectPageModel::ReloadProjectFile(TMSBuildAction& action, TMSBuildPropertyListModel* properties) {
  String file;
  try {
    file = action.ExpandExpression(BuildFile, false);
  } catch (const Exception&) {
  }
  if (file.empty()) file = BuildFile;
  if (!IsReadableBuildFile(file)) return;
  try {
    const TMSBuildProjectInfo info(FrameworkTextOfVersionItem(VersionIndex), file);
    TargetList = Lines(info.GetTargetNames(ShowAllTargets));
    if (properties) properties->SetPropertyList(info.GetPropertyNames(false), info.GetPropertyNames(true));
  } catch (const Exception&) {
    // The page never blocks editing: the lists stay as they were.
  }
}

}  // namespace ql::dotnetpack
