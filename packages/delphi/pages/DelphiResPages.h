// The resource-compiler, platform-SDK and version-information pages of the compile action, and
// the resource-file reader they use for the manifest and the project icon.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/foundation/VersionInfo.h"
#include "packages/delphi/pages/DelphiPages.h"
#include "packages/delphi/versioninfo/DelphiVersionInfo.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

// One resource of a compiled resource file (.res): type and name as a number or a text.
struct TResourceEntry {
  int TypeId = -1;  // -1 when the type is a text
  String TypeName;
  int NameId = -1;
  String Name;
  std::string Data;
};
// Every resource of the file; raises Exception "Invalid resource file: <path>" on a truncated or
// malformed file, EFOpenError-like Exception when it cannot be read.
std::vector<TResourceEntry> ReadResourceFile(const String& fileName);
// The resource of that type and name (a number given as its digits matches a numbered name).
const TResourceEntry* FindResource(const std::vector<TResourceEntry>& entries, int typeId, StringView name);
constexpr int kResIcon = 3, kResGroupIcon = 14, kResManifest = 24;
// The .ico file of a group-icon resource with its images; none when the group is missing.
std::optional<std::string> ExtractIcon(const std::vector<TResourceEntry>& entries, StringView groupName);

class TDelphiResourceCompilerFrame : public TQLDelphiEditFrame {
  QL_CLASS(TDelphiResourceCompilerFrame)
 public:
  TDelphiResourceCompilerFrame();
  String PageName() const { return u"Resource Compiler"; }
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void ChangeCompiler();  // after a click on the compiler choice
  void DelphiVersionChange(TCompilerVersion version, TPlatform, bool, const String&) override;
  // Raises with the message box's text when the .res is missing or holds no manifest; the
  // previous manifest comes back from its ".bak" on every failure.
  void RegenerateManifestFile(const String& projectFile) override;
  void LoadSettingsFromProject(const String& projectFile, IDelphiCompilerOptions& settings) override;
  void DoUpdateState() override;
  TCheckBox* rbCompiler[3];  // Embarcadero, Microsoft, other
  TEdit *txtLocation, *txtParameters, *txtManifest, *txtVCLStyles;
  TCheckBox *chkIncludeManifest, *chkCompileProjectResources;

 private:
  // Writes the project's manifest resource; false when the .res is missing or has none.
  bool ExtractManifest(const String& projectFile, const String& manifest, String& resFile, bool& hasRes);
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
};

class TPlatformSDKFrame : public TQLDelphiEditFrame {
  QL_CLASS(TPlatformSDKFrame)
 public:
  TPlatformSDKFrame();
  String PageName() const { return u"Platform SDK"; }
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool, const String&) override;
  void DelphiPlatformChange(TPlatform newPlatform, TPlatform, bool) override;
  void ChangeSource();
  TEdit *lblVersion, *lblPlatform;
  TComboBox* cboSource;  // project, file, custom
  TEdit *txtSDKFile, *txtSysRoot, *txtLibPath, *txtFrameworkPath;

 private:
  void ApplyRule();
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
  TPlatform FPlatform = TPlatform::Win32;
};

// The system's languages: name and locale id, sorted by name.
struct TLanguage {
  const Char* Name;
  int32_t Id;
};
std::span<const TLanguage> Languages();
// "$" and the id as four hex digits.
String LocaleIdText(int32_t id);
// Fills the list with the languages (each item carrying its id) and selects the id, or none.
void FillLocaleList(TComboBox& list, int32_t id);
// The id of the selected item, or `none`.
int32_t SelectedLocale(const TComboBox& list, int32_t none);

class TDelphiVersionInfoFrame : public TQLDelphiEditFrame, public IWritableVersionInformation {
  QL_CLASS(TDelphiVersionInfoFrame)
 public:
  TDelphiVersionInfoFrame();
  String PageName() const { return u"Version Info"; }
  int GetFrameSettingType() const override { return kUseVersionInfo; }
  // The property-set names of the version-information kind, filled by the host; and their kinds.
  std::vector<std::pair<String, String>> PropertySets;  // name, type name
  void ReadActionData(const TCustomDelphiCompilerAction& action);
  void WriteActionData(TCustomDelphiCompilerAction& action) const;
  void UpdateControls();       // after reading and every click
  void ChangeVersionNumber();  // a spin edit changed
  void DelphiVersionChange(TCompilerVersion version, TPlatform platform, bool, const String& config) override;
  void DelphiPlatformChange(TPlatform newPlatform, TPlatform, bool) override { FPlatform = newPlatform; }
  void DelphiConfigChange(const String& config, bool) override { FConfig = config; }
  void LoadSettingsFromProject(const String& projectFile, IDelphiCompilerOptions& settings) override;
  void DoUpdateState() override { UpdateControls(); }
  String LastError;              // the reader's message of the last load
  TExpandExpressionProc Expand;  // the action's expansion, set by the host

  // IWritableVersionInformation: into the controls.
  void SetMajorVersion(int32_t v) override { spinMajor->SetValue(v); }
  void SetMinorVersion(int32_t v) override { spinMinor->SetValue(v); }
  void SetReleaseVersion(int32_t v) override { spinRelease->SetValue(v); }
  void SetBuildVersion(int32_t v) override { spinBuild->SetValue(v); }
  void SetProductVersion(const String&) override {}
  void SetIsDebugFlag(bool v) override { chkDebug->SetChecked(v); }
  void SetIsPrivateFlag(bool v) override { chkPrivate->SetChecked(v); }
  void SetIsPreReleaseFlag(bool v) override { chkPreRelease->SetChecked(v); }
  void SetIsSpecialFlag(bool v) override { chkSpecial->SetChecked(v); }
  void SetIsDLLFileType(bool v) override { chkDLL->SetChecked(v); }
  void SetIsDriverFileType(bool) override {}
  void SetIsVXDFileType(bool) override {}
  void SetFileSubType(uint32_t) override {}
  void SetLocale(int32_t v) override { FillLocaleList(*cboLocale, v); }
  void SetCodePage(int32_t v) override { txtCodePage->SetText(IntToStr(v)); }
  void SetVersionInfoKeys(const String& v) override { Keys.SetText(v); }
  void SetIncludeCompileDate(bool v) override { chkCompileDate->SetChecked(v); }
  void SetLinkFileAndProductVersion(bool v) override { chkLink->SetChecked(v); }
  void SetAutoUpdateFileVersionString(bool v) override { chkAutoFile->SetChecked(v); }
  void SetAutoUpdateProductVersionString(bool v) override { chkAutoProduct->SetChecked(v); }
  void SetAutoIncBuild(bool v) override { chkAutoInc->SetChecked(v); }
  void SetIncludeVerInfo(bool v) override { chkInclude->SetChecked(v); }
  void SetProductVersionString(const String& v) override { SetVersionInfoKey(u"ProductVersion", v); }
  void SetFileVersionString(const String& v) override { SetVersionInfoKey(u"FileVersion", v); }
  void SetVersionInfoKey(const String& name, const String& value) override;
  void RemoveVersionInfoKey(const String&) override {}

  TCheckBox* chkInclude;
  TControl *pnlVersion, *pnlNumbers, *pnlAttributes;
  TSpinEdit *spinMajor, *spinMinor, *spinRelease, *spinBuild;
  TCheckBox *chkAutoInc, *chkFromDOF;
  TCheckBox *chkDebug, *chkPreRelease, *chkPrivate, *chkSpecial, *chkDLL;
  TComboBox* cboLocale;
  TEdit* lblLocale;
  TEdit* txtCodePage;
  TStringList Keys;  // the grid, key=value
  TControl* gridKeys;
  TCheckBox *chkAutoFile, *chkAutoProduct, *chkLink, *chkCompileDate, *chkUpdateDof, *chkUpdateKeys;
  TCheckBox* chkUsePropertySet;
  TComboBox* cboPropertySet;

 private:
  TCompilerVersion FVersion = TCompilerVersion::Delphi7;
  TPlatform FPlatform = TPlatform::Win32;
  String FConfig;
};

}  // namespace ql::delphipack
