// The page models of the Delphi compile action and the global Delphi options: every rule of the
// pages but the drawing. The project page broadcasts release, platform, configuration and
// settings-source changes to its siblings through IQLDelphiEditFrame; each page fills its
// controls in ReadActionData, stores them in WriteActionData and re-applies its enabling rules on
// every change.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <string>
#include <vector>

#include "packages/delphi/actions/DelphiCompilerAction.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "platform/vcl/Controls.h"

namespace ql::delphipack {

class IQLDelphiEditFrame {
 public:
  virtual ~IQLDelphiEditFrame() = default;
  virtual void RegenerateManifestFile(const String& projectFile) = 0;
  virtual void LoadSettingsFromProject(const String& projectFile, IDelphiCompilerOptions& settings) = 0;
  virtual void DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool mustReload,
                                   const String& config) = 0;
  virtual void DelphiPlatformChange(TPlatform newPlatform, TPlatform oldPlatform, bool mustReload) = 0;
  virtual void DelphiConfigChange(const String& config, bool mustReload) = 0;
  virtual void SettingsSourceChanged(int useProjectSettings) = 0;
};

// The setting bits of the project page's boxes.
constexpr int kUsePackages = 1, kUseCompiler = 2, kUseLinker = 4, kUseDirectories = 8, kUseVersionInfo = 16;
int UseProjectBits(TQLUseProjectSettings settings);
TQLUseProjectSettings UseProjectSettingsOf(int bits);

// Captions the control with the page's text, its accelerator marks ("&") dropped as the page shows
// them, and binds it to the property it edits: the action reference takes that caption as help.
void LabelBoundAccel(TControl* control, StringView caption, const String& property, const String& hint = String());

// The pages of one action, in the order they are shown.
using TDelphiPages = std::vector<TFrame*>;

class TQLDelphiEditFrame : public TFrame, public IQLDelphiEditFrame {
  QL_CLASS(TQLDelphiEditFrame)
 public:
  TQLDelphiEditFrame();
  void RegenerateManifestFile(const String&) override {}
  void LoadSettingsFromProject(const String&, IDelphiCompilerOptions&) override {}
  void DelphiVersionChange(TCompilerVersion, TPlatform, bool, const String&) override {}
  void DelphiPlatformChange(TPlatform, TPlatform, bool) override {}
  void DelphiConfigChange(const String&, bool) override {}
  // Disables every enabled control once while the page's bit is set, else re-enables exactly those.
  void SettingsSourceChanged(int useProjectSettings) override;
  virtual int GetFrameSettingType() const { return 0; }
  virtual void DoUpdateState() {}
  bool IsDisabledByProject() const { return !FDisabled.empty(); }
  TEdit* lblDisabled;  // shown while the page is disabled

 protected:
  std::vector<String> FDisabled;
};

// Every sibling that speaks the protocol.
template <class F>
void ForEachDelphiPage(const TDelphiPages& pages, F&& call) {
  for (TFrame* page : pages)
    if (auto* frame = dynamic_cast<IQLDelphiEditFrame*>(page)) call(*frame);
}

// ---- project page ----

// The settings file of a project for a release ("" when it does not exist): .dof below 2005,
// .bdsproj for 2005 and 2006, .dproj after.
String DetectSettingsFile(const String& projectFile, TCompilerVersion version);
// The configuration names a .dproj lists, in order (the build configurations, else the conditions
// of its property groups). Raises Exception on a file that is not well-formed.
std::vector<String> LoadConfigNames(const String& dprojFile);
// The filter index of the project-file dialog, kept in the user's registry.
int ReadProjectFilter();
void WriteProjectFilter(int index);

class TDelphiProjectPage : public TQLDelphiEditFrame {
  QL_CLASS(TDelphiProjectPage)
 public:
  TDelphiProjectPage();
  String PageName() const { return u"Project"; }
  TDelphiPages Pages;  // set by the host, this page among them
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void ChangeVersion();
  void ChangePlatform();
  void ChangeConfig();
  void ClickUseProjectSettings();
  void ClickEurekaLog();
  void ClickFastDCC();
  // Empty when the page may close, else the messages, one per line.
  String Validate() const;
  // "Load Project Settings" after the question; the error text, empty on success.
  String LoadProjectSettings(const TCustomDelphiCompilerAction& action);
  // "Regenerate Manifest File" after the question; the error text, empty on success.
  String RegenerateManifest(const TCustomDelphiCompilerAction& action);
  // After the project field changed: the icon of a .dpr ("mainicon.ico" beside it, else MAINICON
  // of its .res or .rsb) into the field and the preview; neither file clears both.
  void LoadProjectIcon();
  std::string IconPreview;  // the .ico bytes shown
  // A chosen ".dproj" beside a ".dpr" of the same name: the ".dpr" offered instead; else empty.
  static String DprInsteadOf(const String& chosen);
  TCompilerVersion SelectedVersion() const;
  TPlatform SelectedPlatform() const;
  const String& SettingsFile() const { return FSettingsFile; }
  String LastError;  // the last message a rule showed

  TEdit* txtProjectFile;
  TCheckBox *chkBuildAll, *chkRegenerateResource, *chkUsePackages;
  TEdit *txtExtra, *txtPackages, *txtIconFile, *txtStartingDir;
  TCheckBox *chkEurekaLog, *chkFastDCC, *chk64bit, *chkD5Bug, *chkUpdatePackageSource;
  TComboBox *cboVersion, *cboPlatform, *cboConfig;
  TCheckBox* chkUseProject;  // "Load settings from project File :"
  TCheckBox* chkUse[5];      // packages, compiler, linker, directories, version info
  TCheckBox* chkUpdateDof;
  TControl* btnFromProject;

 private:
  void FillPlatforms(TCompilerVersion version, TPlatform keep);
  void ApplyVersionRules(bool broadcast);
  void ReloadConfigs(const String& preferred);
  int Bits() const;
  bool FLoading = false;
  TPlatform FPlatform = TPlatform::Win32;
  String FSettingsFile;
  String FExpandedProject;
};

// ---- compiler, linker, warnings ----

// "DelphiCompilerWarnings.txt" beside the running program.
String WarningsDefinitionFile();
// The warning definitions (name=description|digit) against the settings (name=digit, only the
// differences), as the warnings dialog edits them.
class TCompilerWarningsModel {
 public:
  struct TRow {
    String Name, Description, Default, Value;  // "False", "True", "Error"
  };
  void LoadDefinitions(const TStringList& definitions);
  void ApplySettings(const TStringList& settings);
  void Defaults();
  // name=digit for every row that differs from its default, in definition order.
  TStringList Settings() const;
  std::vector<TRow> Rows;
  bool IsChanged(const TRow& row) const;  // drawn bold

 private:
  TStringList FDefinitions;
};

class TDelphiCompilerFrame : public TQLDelphiEditFrame {
  QL_CLASS(TDelphiCompilerFrame)
 public:
  // Raises when the definitions file is missing.
  explicit TDelphiCompilerFrame(const String& definitionsFile);
  TDelphiCompilerFrame() : TDelphiCompilerFrame(WarningsDefinitionFile()) {}
  String PageName() const { return u"Compiler"; }
  int GetFrameSettingType() const override { return kUseCompiler; }
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) override;
  void DelphiVersionChange(TCompilerVersion version, TPlatform, bool, const String&) override;
  void DoUpdateState() override;
  TStringList WarningDefinitions, WarningSettings;
  // The boxes by option-set property name.
  TCheckBox* Box(StringView property) const;
  TCheckBox* chkAlignedFields;  // Delphi 3 to 5 and C++Builder 3 to 5
  TComboBox* cboFieldAlign;     // the others: 1, 2, 4, 8, 16
  TComboBox* cboInlining;       // On, Off, Auto
  TCheckBox *chkHintsAsError, *chkWarningsAsError, *chkImplicitImport, *chkKeepCFG;
  TControl* btnWarnings;
  bool WarningsUseCheckList() const { return Ord(FVersion) < Ord(TCompilerVersion::Delphi2009); }

 private:
  void ReadOptions(IDelphiCompilerOptions& options);
  std::vector<std::pair<String, TCheckBox*>> FBoxes;
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
};

// "$" and 8 upper-case hex digits; the parse takes decimal and "$" hex.
String SizeText(uint32_t value);
bool TrySizeValue(const String& text, uint32_t& value);

class TDelphiLinkerFrame : public TQLDelphiEditFrame {
  QL_CLASS(TDelphiLinkerFrame)
 public:
  TDelphiLinkerFrame();
  String PageName() const { return u"Linker"; }
  int GetFrameSettingType() const override { return kUseLinker; }
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) override;
  void DelphiVersionChange(TCompilerVersion version, TPlatform, bool, const String&) override;
  void DoUpdateState() override;
  // One message per field that is no integer.
  std::vector<String> Validate() const;
  TCheckBox* rbMap[4];
  TCheckBox *chkTD32, *chkConsole, *chkRemote, *chkExternalTD32;
  TEdit *txtMinStack, *txtMaxStack, *txtImageBase, *txtDescription;

 private:
  void ReadOptions(IDelphiCompilerOptions& options);
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
};

// ---- directories and C++Builder output ----

class TDelphiDirFrame : public TQLDelphiEditFrame {
  QL_CLASS(TDelphiDirFrame)
 public:
  TDelphiDirFrame();
  String PageName() const { return u"Directories"; }
  int GetFrameSettingType() const override { return kUseDirectories; }
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) override;
  void DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool mustReload, const String&) override;
  void DelphiPlatformChange(TPlatform newPlatform, TPlatform oldPlatform, bool mustReload) override;
  void ChangeFramework();
  void ReloadLibraryPath();  // after "Reload Library Path?" was confirmed
  void DoUpdateState() override;
  TEdit *txtOutput, *txtUnitOutput, *txtBPLOutput, *txtDCPOutput, *txtSearchPath, *txtLibraryPath;
  TEdit *txtConditionals, *txtUnitAliases, *txtNamespaces, *txtDefaultNamespace;
  TCheckBox *chkDOFSearchPath, *chkGlobalLibraryPath, *chkDOFConditionals;
  TComboBox* cboFramework;  // None, VCL, FMX

 private:
  void ReadPaths(IDelphiCompilerOptions& options);
  void SwapLibraryPath(TCompilerVersion oldVersion, TPlatform oldPlatform);
  bool FLoading = false;
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
  TPlatform FPlatform = TPlatform::Win32;
};

class TCBuilderOutputFrame : public TQLDelphiEditFrame {
  QL_CLASS(TCBuilderOutputFrame)
 public:
  TCBuilderOutputFrame();
  String PageName() const { return u"CBuilder"; }
  int GetFrameSettingType() const override { return kUseLinker; }
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void LoadSettingsFromProject(const String&, IDelphiCompilerOptions& settings) override;
  void DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool, const String&) override;
  void DelphiPlatformChange(TPlatform newPlatform, TPlatform, bool) override;
  void ClickOutput(int index);
  void DoUpdateState() override;
  TCheckBox* rbOutput[4];  // DCUs, C objects, C++ objects, all
  TCheckBox *chkNamespaces, *chkExportAll, *chkHPP;
  TEdit *txtOBJ, *txtBPI, *txtHPP;

 private:
  void ReadOptions(IDelphiCompilerOptions& options);
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
  TPlatform FPlatform = TPlatform::Win32;
};

}  // namespace ql::delphipack
