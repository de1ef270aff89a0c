// The logic of the MSBuild action's pages: the project information they offer (targets and
// properties read natively from the project's XML and the files it imports, since no managed
// runtime is hosted here), the version list's framework texts, and the "Project Properties"
// page's grid with the list of properties still to pick.
// Thread-safety: none; a page model belongs to the thread that made it.
#pragma once

#include <vector>

#include "base/Text.h"
#include "packages/dotnet/msbuild/MSBuildAction.h"
#include "platform/vcl/Controls.h"

namespace ql::dotnetpack {

class TMSBuildProjectInfo {
 public:
  // Raises "File not found at project path." when no file is there, and the XML layer's error for
  // a project that is not XML.
  TMSBuildProjectInfo(const String& frameworkVersion, const String& projectPath);

  String GetDefaultTargets() const { return FDefaultTargets; }
  // The names one per line (CR LF between them); with includeImported also those of the files the
  // project imports (imports whose path needs a property are passed over).
  String GetPropertyNames(bool includeImported) const;
  String GetTargetNames(bool includeImported) const;
  // The folder of the framework's msbuild.exe, empty when the framework is not installed.
  static String GetMSBuildDir(const String& frameworkVersion);

 private:
  struct TNames {
    std::vector<String> Own, Imported;
  };
  String FDefaultTargets;
  TNames FProperties, FTargets;
};

// The framework text the project reader is asked with for an item of the version list: the
// item's text for "v2.0" to "v4.0", "v4.0" for every later one.
String FrameworkTextOfVersionItem(int index);
// Whether the page reads the build file: not empty, a file, and no ".sln" (compared with case).
bool IsReadableBuildFile(const String& path);

// The grid of the "Project Properties" page and the list of project properties beside it.
class TMSBuildPropertyListModel {
 public:
  struct TRow {
    String Name, Value;
  };
  std::vector<TRow> Rows;
  int FocusedRow = 0;
  bool FocusInValue = false;
  bool ShowImported = false;

  // Rows from "name=value" lines; the stored lines are the rows less those without a name.
  void ReadLines(const std::vector<String>& lines);
  std::vector<String> WriteLines() const;
  // IQLMSBuildPropertyPage: the project's own properties and all of them, one per line.
  void SetPropertyList(const String& projectProperties, const String& allProperties);
  // The names offered: sorted, without those already in the grid.
  const std::vector<String>& Listed() const { return FListed; }
  bool ListEnabled() const { return !FListed.empty(); }
  void SetShowImported(bool value);
  // A double-click on an offered name: a new row with it, and the name leaves the list.
  void AddFromList(const String& name);
  bool CanAdd() const;
  void Add();
  bool CanDelete() const;
  void Delete();

 private:
  void Refresh();
  String FProjectProperties, FAllProperties;
  std::vector<String> FListed;
};

// The "MS Build" page: its controls' values, read from and written to the action, and the
// reload that offers the project's targets here and its properties to the "Project Properties"
// page.
class TMSBuildProjectPageModel {
 public:
  int VersionIndex = -1;  // "v2.0" to "v18.0"; none for a version not yet known
  bool Use64Bit = false;
  String BuildFile, Targets;
  int LogLevelIndex = llNormal;
  bool NoLogo = true, DisableNodeReuse = true, ShowAllTargets = false, StructuredLog = true;
  int MaxCPUIndex = 0;  // 0 is "All Available"
  std::vector<String> TargetList;

  // "Max CPUs:" and node reuse exist from v3.5 on.
  bool MaxCPUsEnabled() const { return VersionIndex > 1; }
  void ReadActionData(TMSBuildAction& action);
  void WriteActionData(TMSBuildAction& action) const;
  // Reads the build file (expanded through the action, the raw text when that gives nothing);
  // any failure leaves both lists as they were.
  void ReloadProjectFile(TMSBuildAction& action, TMSBuildPropertyListModel* properties);
};

}  // namespace ql::dotnetpack

namespace ql::dotnetpack {

// The "MS Build" page: its controls over the page model above, which holds the rules; reading
// fills the model from the action and the controls from the model, writing the reverse.
class TMSBuildProjectFrame : public TFrame {
  QL_CLASS(TMSBuildProjectFrame)
 public:
  TMSBuildProjectFrame();
  String PageName() const { return u"MS Build"; }
  void ReadActionData(TMSBuildAction& action);
  void WriteActionData(TMSBuildAction& action);
  TMSBuildProjectPageModel Model;
  TComboBox *cboMSBuildVersion, *cbLogLevel, *cmbMaxCPUs;
  TCheckBox *chkUse64BitMSBuild, *chkNoLogo, *chkDisableNodeReuse, *chkAllTargets, *chkStructuredLog;
  TEdit *txtBuildFile, *txtTargets;
};

// The "Project Properties" page: the grid of properties to set over its list model, and the box
// that lists imported properties too.
class TMSBuildPropertyFrame : public TFrame {
  QL_CLASS(TMSBuildPropertyFrame)
 public:
  TMSBuildPropertyFrame();
  String PageName() const { return u"Project Properties"; }
  void ReadActionData(TMSBuildAction& action);
  void WriteActionData(TMSBuildAction& action);
  TMSBuildPropertyListModel Model;
  TControl* veProperties;
  TCheckBox* chkShowImported;
};

}  // namespace ql::dotnetpack
