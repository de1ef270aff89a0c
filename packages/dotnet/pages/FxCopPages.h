// The page models of the FxCop action ("Targets", "Rules", "Options", "Types and Members",
// "Directories and Imports") and its option page "FxCop". The list pages share one list model:
// items added from files, a folder or a typed text, edited in an input box, deleted by selection.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <vector>

#include "packages/dotnet/analysis/FxCop.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/sdktools/PageControls.h"

namespace ql::dotnetpack {

// A list of an FxCop page: its items (kept sorted when Sorted) and which of them are selected.
class TFxCopListBox : public TControl {
  QL_CLASS(TFxCopListBox)
 public:
  bool Sorted = false;
  std::vector<String> Items;
  std::vector<int> Selected;  // item indexes, ascending

  // The stored comma text, and back.
  void ReadCommaText(const String& text);
  String CommaText() const;
  // Adds the item when it is not yet listed; its index either way.
  int AddNew(const String& item);
  void Select(int index);
  // "Files...": a multi-selection file dialog; each chosen file not yet listed is added.
  void AddFiles(const String& filter);
  // "Folder...": the folder browser; the folder is added (and selected when selectAdded) when new.
  void AddFolder(const String& title, const String& startFolder, bool selectAdded = false);
  // "Other...": an input box prefilled with the given text; a non-empty new answer is added.
  void AddOther(const String& caption, const String& prompt, const String& prefill = u"*.*");
  // "&Edit...": the first selected item in "Edit value" / "New value:"; OK removes it and adds the
  // new text, when not empty, selected.
  void EditSelected();
  // "&Delete": every selected item.
  void DeleteSelected();
  bool CanEdit() const { return !Selected.empty(); }
};

// A control's hint as shown: "$(FxCopDir)" becomes the tool's folder.
String FxCopHint(const String& hint);
// The folder the browses start in when the page says "the current folder".
String CurrentFolder();

class TFrameFxCopTargets : public TFrame {
  QL_CLASS(TFrameFxCopTargets)
 public:
  TFrameFxCopTargets();
  String PageName() const { return u"Targets"; }
  void ReadActionData(TQLFxCopAction& action);
  void WriteActionData(TQLFxCopAction& action) const;
  // The project browse: the edit's text expanded without raising starts the dialog.
  bool BrowseProject(TQLFxCopAction& action);
  void AddFiles();
  void AddFolder();
  void AddOther();

  TEdit* edtProject;
  TFxCopListBox* lstTargets;
};

class TFrameFxCopRules : public TFrame {
  QL_CLASS(TFrameFxCopRules)
 public:
  TFrameFxCopRules();
  String PageName() const { return u"Rules"; }
  void ReadActionData(TQLFxCopAction& action);
  void WriteActionData(TQLFxCopAction& action) const;
  void AddFiles();
  void AddFolder();
  void AddOther();
  // "Default Rules Folder": "$(FxCopDir)\Rules", added when absent, and selected.
  void AddDefaultRulesFolder();

  TFxCopListBox* lstRules;
  TStringList memExcludeRules;     // "Exclude specific rules", one rule per line
  TCaptionLabel* lblExcludeRules;  // the memo's caption, bound to `ExludeRules`
};

class TFrameFxCopOptions : public TFrame {
  QL_CLASS(TFrameFxCopOptions)
 public:
  TFrameFxCopOptions();
  String PageName() const { return u"Options"; }
  void ReadActionData(TQLFxCopAction& action);
  void WriteActionData(TQLFxCopAction& action) const;
  bool BrowseOutput();
  bool BrowseTransformationXSL();
  bool BrowseOutXSL();
  // Offered only while the edit is empty.
  bool CanBrowsePlatform() const { return edtPlatformFolder->GetText().empty(); }
  bool BrowsePlatform();

  TEdit *edtOutputFilename, *edtPlatformFolder, *edtTransformationXSL, *edtOutXSL;
  TCaptionedCheckBox *chkCaptureOutput, *chkSummaryReport, *chkUpdateProjectFile, *chkVerbose, *chkApplyXSL,
      *chkIgnoreGenerated;
  TComboBox* cbCulture;
};

class TFrameFxCopTypesAndMembers : public TFrame {
  QL_CLASS(TFrameFxCopTypesAndMembers)
 public:
  TFrameFxCopTypesAndMembers();
  String PageName() const { return u"Types and Members"; }
  void ReadActionData(TQLFxCopAction& action);
  void WriteActionData(TQLFxCopAction& action) const;
  // "&Add...": "Add type or member to check" / "Name:", prefilled with "*".
  void Add();

  TFxCopListBox* lstTypes;
};

class TFrameFxCopAdditional : public TFrame {
  QL_CLASS(TFrameFxCopAdditional)
 public:
  TFrameFxCopAdditional();
  String PageName() const { return u"Directories and Imports"; }
  void ReadActionData(TQLFxCopAction& action);
  void WriteActionData(TQLFxCopAction& action) const;
  // The directories' "&Add...": the browser starts at the selected item, else the current folder.
  void AddDirectory();
  void AddImportFiles();
  void AddImportFolder();
  void AddImportOther();

  TFxCopListBox *lstDirectories, *lstImports;
  TCaptionedCheckBox* chkSearchGac;
};

// The option page "FxCop": the location shown is GetFxCopExe, so opening the page detects the tool.
class TFxCopOptionsFrame : public TFrame {
  QL_CLASS(TFxCopOptionsFrame)
 public:
  TFxCopOptionsFrame();
  String PageName() const { return u"FxCop"; }
  void ReadOptions(IQLFxCopOptions& options);
  void WriteOptions(IQLFxCopOptions& options) const;
  bool Browse();

  TEdit* edtFxCopLocation;
};

}  // namespace ql::dotnetpack
