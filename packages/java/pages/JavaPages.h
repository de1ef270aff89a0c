// The page models of the Java package: the JDK option page, the compile action's "Options" and
// "Custom Settings" pages with the two compiler-settings pages, and the Ant option and action pages.
// Each reads its object into controls and writes them back; the enabling rules run after every
// read and edit. Lists stand in as combo boxes (items and a selected index).
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <memory>
#include <vector>

#include "packages/java/ant/AntAction.h"
#include "packages/java/compiler/JavaCompilerAction.h"
#include "packages/java/jdk/JDKOptions.h"
#include "platform/vcl/Controls.h"

namespace ql::javapack {

// ---- JDK option page ----

class TQLJDKOptFrame : public TFrame {
  QL_CLASS(TQLJDKOptFrame)
 public:
  TQLJDKOptFrame();
  String GetPageName() const { return String(); }
  // Fills the compiler-type list with every registered adapter, in filing order.
  void InitPage();
  void ReadOptions(IQLJDKOptions& options);
  void WriteOptions(IQLManageJDKOptions& options) const;

  void SelectJDK(int index);
  int SelectedIndex() const { return lstJDKs->GetItemIndex(); }
  const std::vector<std::shared_ptr<TJDKInfo>>& Working() const { return FWorking; }
  // The edits of the selected JDK.
  void SetJDKName(const String& value);
  void SetHome(const String& value);
  void SetCompilerType(const String& value);
  void SetDefault(bool value);
  void AddJDK();
  void DeleteJDK();
  // Class-path entries: the entry box, then the buttons; the joined list becomes the class path.
  void AddEntry();
  void ReplaceEntry();
  void DeleteEntry();
  void MoveEntry(int step);
  bool CanAdd() const { return !txtEntry->GetText().empty(); }
  bool CanReplace() const { return CanAdd() && lstClassPath->GetItemIndex() >= 0; }
  bool CanDelete() const { return lstClassPath->GetItemIndex() >= 0; }
  bool CanMoveUp() const { return lstClassPath->GetItemIndex() > 0; }
  bool CanMoveDown() const {
    const int i = lstClassPath->GetItemIndex();
    return i >= 0 && i < lstClassPath->GetItems().Count() - 1;
  }

  TComboBox* lstJDKs;
  TEdit* txtName;
  TEdit* txtHome;
  TComboBox* cboCompilerType;
  TCheckBox* chkDefault;
  TComboBox* lstClassPath;
  TEdit* txtEntry;

 private:
  TJDKInfo* Selected() const;
  void ShowSelected();
  void StoreClassPath();
  std::vector<std::shared_ptr<TJDKInfo>> FWorking;
};

// ---- compiler settings pages ----

class IQLJavaCompilerSettingsPage {
 public:
  virtual ~IQLJavaCompilerSettingsPage() = default;
  virtual void ReadSettings(IQLJavaCompilerSettings& settings) = 0;
  virtual void WriteSettings(IQLJavaCompilerSettings& settings) = 0;
};

class TQLJikesSettingFrame : public TFrame, public IQLJavaCompilerSettingsPage {
  QL_CLASS(TQLJikesSettingFrame)
 public:
  TQLJikesSettingFrame();
  void ReadSettings(IQLJavaCompilerSettings& settings) override;
  void WriteSettings(IQLJavaCompilerSettings& settings) override;
  // One box per Boolean, in the settings' order, with its caption.
  std::vector<TCheckBox*> Boxes;
  TEdit* txtDependancyReportFile;
  TEdit* txtKeyWordMap;
};

class TQLBCJSettingFrame : public TFrame, public IQLJavaCompilerSettingsPage {
  QL_CLASS(TQLBCJSettingFrame)
 public:
  TQLBCJSettingFrame();
  void ReadSettings(IQLJavaCompilerSettings& settings) override;
  void WriteSettings(IQLJavaCompilerSettings& settings) override;
  TCheckBox* chkQuiet;
  TCheckBox* chkObfuscate;
  TEdit* txtExclude;
};

// ---- compile action pages ----

class IQLJavaCustomFrame {
 public:
  virtual ~IQLJavaCustomFrame() = default;
  virtual void CompilerChanged(const String& compilerType) = 0;
  virtual void ReReadSettings(TCustomJavaCompilerAction& action) = 0;
};

class TQLJavaCustFrame : public TFrame, public IQLJavaCustomFrame {
  QL_CLASS(TQLJavaCustFrame)
 public:
  String PageName() const { return u"Custom Settings"; }
  void ReadActionData(TCustomJavaCompilerAction& action);
  void WriteActionData(TCustomJavaCompilerAction& action);
  void CompilerChanged(const String& compilerType) override;
  void ReReadSettings(TCustomJavaCompilerAction& action) override;
  // The settings page shown, or nullptr.
  TFrame* SettingsPage() const { return FPage.get(); }
  IQLJavaCompilerSettingsPtr Settings() const { return FSettings; }

 private:
  void ShowPage();
  IQLJavaCompilerSettingsPtr FSettings;
  std::shared_ptr<TFrame> FPage;
  String FMadeFor;  // the compiler type CompilerChanged made the settings for
  bool FMade = false;
};

class TQLJavaCompFrame : public TFrame {
  QL_CLASS(TQLJavaCompFrame)
 public:
  TQLJavaCompFrame();
  String PageName() const { return u"Options"; }
  // The sibling "Custom Settings" page; a page set without one is a programming error.
  void SetCustomPage(IQLJavaCustomFrame* page) { FCustomPage = page; }
  void ReadActionData(TCustomJavaCompilerAction& action);
  void WriteActionData(TCustomJavaCompilerAction& action) const;
  void JDKChanged();
  void TargetChanged();
  void DebugInfoChanged();

  TComboBox* cboJDKs;
  String CompilerLabel;  // "Compiler : " and the compiler type
  TEdit *txtBaseDirectory, *txtSourcePath, *txtDestDirectory, *txtEncoding, *txtClassPath, *txtBootClassPath,
      *txtExtDirs, *txtJVMOptions, *txtAdditionalArgs, *txtSourceFiles;
  TCheckBox *chkDisableWarnings, *chkDeprecation, *chkVerbose, *chkAssertions, *chkDebugInfo, *chkSource, *chkLines,
      *chkVars;
  TComboBox* cboTarget;

 private:
  IQLJavaCustomFrame* FCustomPage = nullptr;
  TCustomJavaCompilerAction* FAction = nullptr;
  String FCurrentCompiler;
};

// ---- Ant pages ----

class TAntOptionsFrame : public TFrame {
  QL_CLASS(TAntOptionsFrame)
 public:
  TAntOptionsFrame();
  String GetPageName() const { return String(); }
  void ReadOptions(IQLAntOptions& options) { txtLocation->SetText(options.GetAntLocation()); }
  void WriteOptions(IQLAntOptions& options) const { options.SetAntLocation(txtLocation->GetText()); }
  // The dialog opens in the folder of the current location.
  String BrowseFolder() const;
  TEdit* txtLocation;
};

class TAntFrame : public TFrame {
  QL_CLASS(TAntFrame)
 public:
  TAntFrame();
  String PageName() const { return u"Ant Options"; }
  void ReadActionData(TAntAction& action);
  void WriteActionData(TAntAction& action) const;
  struct TRow {
    String Name, Value;
  };
  std::vector<TRow> Rows;
  int CurrentRow = -1;
  void AddRow();
  void DeleteRow();
  bool CanAdd() const { return Rows.empty() || !Rows.back().Name.empty(); }
  bool CanDelete() const;
  TEdit *txtBuildFile, *txtTargets, *txtPropFile;
  TCheckBox* chkFailOnWarnings;
};

class TAntLogFrame : public TFrame {
  QL_CLASS(TAntLogFrame)
 public:
  TAntLogFrame();
  String PageName() const { return u"Log Options"; }
  void ReadActionData(TAntAction& action);
  void WriteActionData(TAntAction& action) const;
  void UpdateControls();
  TComboBox* cboLogLevel;
  TCheckBox *chkEmacs, *chkOutputToLog, *chkCustomLogger;
  TEdit *txtLogFile, *txtLoggerClass;
};

}  // namespace ql::javapack
