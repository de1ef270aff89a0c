/*
 * Runs the project page, which steers the other pages, and the locking they share. A chosen
 * version, platform or configuration sets rules for the project page's own controls and goes to
 * the pages through ForEachDelphiPage. The groups to be read from the project file form a bit
 * mask; a page whose type is in it locks its controls until the bit goes. The settings file beside
 * the project supplies configuration names and, on request, option values. While ReadActionData
 * fills the controls, FLoading holds broadcasts back, and the pages are informed afterwards.
 */
#include "packages/delphi/pages/DelphiPages.h"

#include <string>

#include "base/Exception.h"
#include "core/foundation/XML.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "packages/delphi/pages/DelphiResPages.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/Registry.h"

namespace ql::delphipack {

QL_DEFINE_CLASS(TQLDelphiEditFrame, TFrame) {}
QL_DEFINE_CLASS(TDelphiProjectPage, TQLDelphiEditFrame) {}

namespace {

using V = TCompilerVersion;
using P = TPlatform;

// An empty name counts as missing, so a blank field can be passed straight in.
bool PageFileExists(const String& file) { return !file.empty() && winfiles::FileExists(ToUtf8(file)); }

}  // namespace

// Bit 0 stands for packages, 1 for compiler, 2 for linker, 3 for directories and 4 for version
// info, in the order of the chkUse boxes.
int UseProjectBits(TQLUseProjectSettings settings) { return static_cast<int>(settings.ToBits()); }
TQLUseProjectSettings UseProjectSettingsOf(int bits) {
  // Keeps the five bits in use and drops higher ones, so 37 becomes 5.
  return TQLUseProjectSettings::FromBits(static_cast<decltype(TQLUseProjectSettings().ToBits())>(bits & 31));
}

// ---- base ----

TQLDelphiEditFrame::TQLDelphiEditFrame() : lblDisabled(Create<TEdit>(u"lblDisabled")) {
  lblDisabled->SetText(u"This page is disabled,  settings will be loaded from the project file (see Project tab.)");
  lblDisabled->SetVisible(false);
}

// Locks or unlocks a page by the mask. A page of type 0 is not locked at all; one of type 2 is
// locked by mask 6 but not by mask 5.
void TQLDelphiEditFrame::SettingsSourceChanged(int useProjectSettings) {
  const int type = GetFrameSettingType();
  if (type != 0 && (useProjectSettings & type) != 0) {
    if (FDisabled.empty())
      for (int i = 0; i < GetComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(GetComponent(i));
        // Controls that are already greyed are not recorded, so unlocking does not open them by
        // mistake.
        if (!control || control == lblDisabled || !control->GetEnabled()) continue;
        control->SetEnabled(false);
        // Stored by name: unlocking looks the control up again and passes over one that is no
        // longer found.
        FDisabled.push_back(control->GetName());
      }
    lblDisabled->SetVisible(true);
  } else {
    for (const String& name : FDisabled)
      if (auto* control = dynamic_cast<TControl*>(FindComponent(name))) control->SetEnabled(true);
    FDisabled.clear();
    lblDisabled->SetVisible(false);
    // Comes after the controls are reopened, so that the page's own rules can grey again what the
    // present values rule out.
    DoUpdateState();
  }
  lblDisabled->SetEnabled(true);
}

// ---- project page helpers ----

String DetectSettingsFile(const String& projectFile, TCompilerVersion version) {
  if (projectFile.empty()) return String();
  const int ord = Ord(version);
  // Below ordinal 10 the settings are in a .dof, for 10 and 11 in a .bdsproj, from 12 on in a
  // .dproj. App.dpr with ordinal 11 gives App.bdsproj, or an empty string if that file does not
  // exist.
  const String file = DelphiChangeExt(projectFile, ord < 10 ? u".dof" : ord < 12 ? u".bdsproj" : u".dproj");
  return PageFileExists(file) ? file : String();
}

// Returns the names in file order. It throws if the file cannot be loaded, which ReloadConfigs
// turns into a message.
std::vector<String> LoadConfigNames(const String& dprojFile) {
  TXMLDocument doc;
  if (!doc.Load(dprojFile)) throw Exception(u"Error loading settings file : " + doc.ParseError().Reason);
  // The elements belong to the MSBuild namespace, so the def prefix must be known before the
  // queries below can match.
  doc.SetSelectionNamespaces(MSBuildSelectionNamespaces());
  std::vector<String> names;
  // Drops empty names and finds duplicates without regard to case, keeping the first spelling:
  // Debug followed by DEBUG gives Debug.
  auto add = [&](const String& name) {
    if (name.empty()) return;
    for (const String& have : names)
      if (SameText(have, name)) return;
    names.push_back(name);
  };
  // Base is the common parent of the configurations, not one to choose, so it is left out.
  for (const TXMLNode& item : doc.AsNode().SelectNodes(u"/def:Project/def:ItemGroup/def:BuildConfiguration"))
    if (item.NodeType() == TXMLNodeType::Element && item.GetAttribute(u"Include") != u"Base")
      add(item.GetAttribute(u"Include"));
  if (!names.empty()) return names;
  // Older files name their configurations only in the property groups' conditions.
  for (const TXMLNode& group : doc.AsNode().SelectNodes(u"/def:Project/def:PropertyGroup")) {
    // In '$(Configuration)|$(Platform)'=='Debug|AnyCPU' the search starts at ==, takes the next
    // quote as the opening one and stops at the bar, which yields Debug. Without a bar the closing
    // quote ends the name.
    const String condition = group.GetAttribute(u"Condition");
    const size_t eq = condition.find(u"==");
    if (condition.find(u"$(Configuration)") == String::npos || eq == String::npos) continue;
    const size_t open = condition.find(u'\'', eq);
    if (open == String::npos) continue;
    const size_t close = condition.find_first_of(u"|'", open + 1);
    if (close == String::npos) continue;
    add(Trim(condition.substr(open + 1, close - open - 1)));
  }
  return names;
}

namespace {
const Char* const kFilterKey = u"Software\\Orvel\\Quillon\\8.0\\Options\\BorlandDelphi";
}

// A value that has not been stored yet gives 1 as well.
int ReadProjectFilter() {
  try {
    return static_cast<int>(win::TRegistry::GetDWORD(win::HKEY_CURRENT_USER, kFilterKey, u"ProjectFilter").value_or(1));
  } catch (const win::ERegistryError&) {
    return 1;  // an unreadable hive: the first filter
  }
}

// Stored per Windows user. A registry error is not caught here and reaches the caller.
void WriteProjectFilter(int index) {
  win::TRegistry::SetDWORD(win::HKEY_CURRENT_USER, kFilterKey, u"ProjectFilter", static_cast<uint32_t>(index));
}

// ---- project page ----

void LabelBoundAccel(TControl* control, StringView caption, const String& property, const String& hint) {
  // Strips the accelerator marks for display: Stac&k frames becomes Stack frames. A single
  // ampersand at the very end has nothing to mark and is kept.
  String shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;  // "&&" shows one ampersand
    shown += caption[i];
  }
  ql::LabelBound(control, shown, property, hint);
}

TDelphiProjectPage::TDelphiProjectPage()
    : txtProjectFile(Create<TEdit>(u"txtProjectFile")),
      chkBuildAll(Create<TCheckBox>(u"chkBuildAll")),
      chkRegenerateResource(Create<TCheckBox>(u"chkRegenerateResource")),
      chkUsePackages(Create<TCheckBox>(u"chkUsePackages")),
      txtExtra(Create<TEdit>(u"txtExtra")),
      txtPackages(Create<TEdit>(u"txtPackages")),
      txtIconFile(Create<TEdit>(u"txtIconFile")),
      txtStartingDir(Create<TEdit>(u"txtStartingDir")),
      chkEurekaLog(Create<TCheckBox>(u"chkEurekaLog")),
      chkFastDCC(Create<TCheckBox>(u"chkFastDCC")),
      chk64bit(Create<TCheckBox>(u"chk64bit")),
      chkD5Bug(Create<TCheckBox>(u"chkD5Bug")),
      chkUpdatePackageSource(Create<TCheckBox>(u"chkUpdatePackageSource")),
      cboVersion(Create<TComboBox>(u"cboVersion")),
      cboPlatform(Create<TComboBox>(u"cboPlatform")),
      cboConfig(Create<TComboBox>(u"cboConfig")),
      chkUseProject(Create<TCheckBox>(u"chkUseProject")),
      chkUse{Create<TCheckBox>(u"chkUsePackagesFromProject"), Create<TCheckBox>(u"chkUseCompiler"),
             Create<TCheckBox>(u"chkUseLinker"), Create<TCheckBox>(u"chkUseDirectories"),
             Create<TCheckBox>(u"chkUseVersionInfo")},
      chkUpdateDof(Create<TCheckBox>(u"chkUpdateDof")),
      btnFromProject(Create<TControl>(u"btnFromProject")) {
  const std::pair<TControl*, std::pair<const Char*, const Char*>> labels[] = {
      {txtProjectFile, {u"Project file", u"ProjectFile"}},
      {chkBuildAll, {u"Build all", u"BuildAll"}},
      {chkRegenerateResource, {u"Regenerate resource", u"RegenerateResource"}},
      {txtExtra, {u"Extra command line options :", u"ExtraCommandline"}},
      {chkUsePackages, {u"Build with runtime packages", u"UsePackages"}},
      {txtPackages, {u"Build with runtime packages", u"Packages"}},
      {txtIconFile, {u"Icon file :", u"IconFile"}},
      {txtStartingDir, {u"Starting dir :", u"StartingDir"}},
      {chkEurekaLog, {u"Use EurekaLog compiler (ecc32.exe)", u"UseEurekaLogCompiler"}},
      {chkFastDCC, {u"Use Fixpack/FastDCC compiler", u"UseFastDCCCompiler"}},
      {chk64bit, {u"Use 64 bit command line compiler", u"Use64bitCompiler"}},
      {chkD5Bug, {u"Work around Delphi 5 compiler bug", u"WorkAroundD5Bug"}},
      {chkUpdatePackageSource, {u"Update package source", u"UpdatePackageSource"}},
      {cboPlatform, {u"Platform :", u"Platform"}},
      {cboConfig, {u"Project config :", u"ConfigName"}},
      {chkUpdateDof, {u"Update project settings file with VersionInfo", u"UpdateDofFile"}}};
  for (const auto& [control, label] : labels) LabelBoundAccel(control, label.first, label.second);
  LabelBoundAccel(chkUseProject, u"Load settings from project File :", u"UseProjectSettings",
                  u"Load settings from project File : Packages, Compiler, Linker, Directories, Version Info");
  // The order fixes the bits: chkUse[i] stands for bit i in Bits and ReadActionData.
  const Char* const groups[] = {u"Packages", u"Compiler", u"Linker", u"Directories", u"Version Info"};
  for (size_t i = 0; i < std::size(groups); ++i) chkUse[i]->SetCaption(groups[i]);
}

namespace {

// An ordinal carried by a list item.
TStringList::Object Tag(int ordinal) { return std::make_shared<int>(ordinal); }
// The object must be an int made by Tag, since the cast is not checked. A negative index, meaning
// no selection, gives -1.
int TagOf(const TStringList& items, int index) {
  return index < 0 ? -1 : *std::static_pointer_cast<int>(items.Objects(index));
}

// Returns -1 if no item carries the ordinal, which as a list index means no selection.
int IndexOfTag(const TStringList& items, int ordinal) {
  for (int i = 0; i < items.Count(); ++i)
    if (TagOf(items, i) == ordinal) return i;
  return -1;
}

}  // namespace

// Position and ordinal differ because the list leaves out ordinals 5 to 9: position 5 carries
// ordinal 10. Hence the tag is read, not the index. Without a selection the result is Delphi7.
TCompilerVersion TDelphiProjectPage::SelectedVersion() const {
  const int i = cboVersion->GetItemIndex();
  return i < 0 ? V::Delphi7 : static_cast<V>(TagOf(cboVersion->GetItems(), i));
}

TPlatform TDelphiProjectPage::SelectedPlatform() const {
  const int i = cboPlatform->GetItemIndex();
  return i < 0 ? P::Win32 : static_cast<P>(TagOf(cboPlatform->GetItems(), i));
}

// Rebuilds the list for the version and keeps the given platform if it is still offered; otherwise
// the first one is selected.
void TDelphiProjectPage::FillPlatforms(TCompilerVersion version, TPlatform keep) {
  TStringList names;
  PopulatePlatforms(version, names);
  TStringList& items = cboPlatform->GetItems();
  items.Clear();
  // PopulatePlatforms attaches TPlatform objects. They are wrapped again as int because TagOf
  // casts to int.
  for (int i = 0; i < names.Count(); ++i)
    items.AddObject(names[i], Tag(static_cast<int>(*std::static_pointer_cast<TPlatform>(names.Objects(i)))));
  const int at = IndexOfTag(items, static_cast<int>(keep));
  cboPlatform->SetItemIndex(at < 0 ? 0 : at);
}

// Compiler and Directories ticked give 2 + 8 = 10. The master box is not considered here;
// WriteActionData does that.
int TDelphiProjectPage::Bits() const {
  int bits = 0;
  for (int i = 0; i < 5; ++i)
    if (chkUse[i]->GetChecked()) bits |= 1 << i;
  return bits;
}

// The order matters: the version is selected before ApplyVersionRules asks for it, and the
// configuration text is in place before that method reloads the list and puts the text back.
void TDelphiProjectPage::ReadActionData(const TCustomDelphiCompilerAction& action) {
  FLoading = true;
  TStringList& versions = cboVersion->GetItems();
  versions.Clear();
  for (int ord = 0; ord < kCompilerVersionCount; ++ord)
    if (ord < 5 || ord >= 10) versions.AddObject(CompilerVersionString(static_cast<V>(ord)), Tag(ord));
  txtProjectFile->SetText(action.GetProjectFile());
  chkBuildAll->SetChecked(action.GetBuildAll());
  chkRegenerateResource->SetChecked(action.GetRegenerateResource());
  txtExtra->SetText(action.GetExtraCommandline());
  chkUsePackages->SetChecked(action.GetOptUsePackages());
  txtPackages->SetText(action.GetOptPackages());
  txtIconFile->SetText(action.GetIconFile());
  txtStartingDir->SetText(action.GetStartingDir());
  chkEurekaLog->SetChecked(action.GetUseEurekaLogCompiler());
  chkFastDCC->SetChecked(action.GetUseFastDCCCompiler());
  chk64bit->SetChecked(action.GetUse64bitCompiler());
  chkD5Bug->SetChecked(action.GetWorkAroundD5Bug());
  chkUpdatePackageSource->SetChecked(action.GetUpdatePackageSource());
  cboConfig->SetText(action.GetConfigName());
  cboVersion->SetItemIndex(IndexOfTag(versions, Ord(action.GetDelphiVersion())));
  FillPlatforms(action.GetDelphiVersion(), action.GetPlatform());
  FPlatform = SelectedPlatform();
  ApplyVersionRules(false);
  const int bits = UseProjectBits(action.GetUseProjectSettings());
  for (int i = 0; i < 5; ++i) chkUse[i]->SetChecked((bits & (1 << i)) != 0);
  chkUseProject->SetChecked(bits != 0);
  chkUpdateDof->SetChecked(action.GetUpdateDofFile());
  if (bits & kUseVersionInfo) chkRegenerateResource->SetChecked(true);
  chkUpdatePackageSource->SetEnabled(SameText(DelphiFileExt(action.GetProjectFile()), u".dpk"));
  // Must be cleared before ClickUseProjectSettings, which returns at once while loading.
  FLoading = false;
  const TCompilerVersion version = SelectedVersion();
  const TPlatform platform = SelectedPlatform();
  const String config = cboConfig->GetText();
  // The reload flag is false, so the directories page keeps the library path it has instead of
  // swapping in a default.
  ForEachDelphiPage(Pages,
                    [&](IQLDelphiEditFrame& page) { page.DelphiVersionChange(version, platform, false, config); });
  ClickUseProjectSettings();  // the pages disable themselves
}

void TDelphiProjectPage::WriteActionData(TCustomDelphiCompilerAction& action) const {
  action.SetProjectFile(txtProjectFile->GetText());
  action.SetBuildAll(chkBuildAll->GetChecked());
  action.SetRegenerateResource(chkRegenerateResource->GetChecked());
  action.SetExtraCommandline(txtExtra->GetText());
  action.SetOptUsePackages(chkUsePackages->GetChecked());
  action.SetOptPackages(txtPackages->GetText());
  action.SetIconFile(txtIconFile->GetText());
  action.SetStartingDir(txtStartingDir->GetText());
  action.SetUseEurekaLogCompiler(chkEurekaLog->GetChecked());
  action.SetUseFastDCCCompiler(chkFastDCC->GetChecked());
  action.SetUse64bitCompiler(chk64bit->GetChecked());
  action.SetWorkAroundD5Bug(chkD5Bug->GetChecked());
  action.SetUpdatePackageSource(chkUpdatePackageSource->GetChecked());
  action.SetDelphiVersion(SelectedVersion());
  action.SetPlatform(SelectedPlatform());
  action.SetConfigName(cboConfig->GetText());
  // With the master box off, no group is stored, whatever the ticks say.
  action.SetUseProjectSettings(UseProjectSettingsOf(chkUseProject->GetChecked() ? Bits() : 0));
  // Without the version info group the action keeps its former value.
  if (chkUse[4]->GetChecked()) action.SetUpdateDofFile(chkUpdateDof->GetChecked());
}

// Works out from the selected version what may be edited. Loading calls it without a broadcast,
// ChangeVersion with one.
void TDelphiProjectPage::ApplyVersionRules(bool broadcast) {
  const TCompilerVersion version = SelectedVersion();
  const int ord = Ord(version);
  // SelectedPlatform is evaluated before the list is cleared, so the choice survives if the new
  // version offers it.
  FillPlatforms(version, SelectedPlatform());
  chkD5Bug->SetEnabled(ord == 2);
  chkFastDCC->SetEnabled(ord > 12);
  // Greying is not enough, since WriteActionData reads the tick of a greyed box too.
  if (!chkFastDCC->GetEnabled()) chkFastDCC->SetChecked(false);
  cboConfig->SetEnabled(ord >= 12);
  chk64bit->SetEnabled(ord > 28);
  // Up to ordinal 15 the platform is fixed to the one with ordinal 0; from 16 on it can be chosen.
  if (ord <= 15) {
    cboPlatform->SetItemIndex(IndexOfTag(cboPlatform->GetItems(), 0));
    cboPlatform->SetEnabled(false);
  } else {
    cboPlatform->SetEnabled(true);
  }
  // The broadcast passes FPlatform on, so it has to be final by then.
  FPlatform = SelectedPlatform();
  if (broadcast && !FLoading) {
    const String config = cboConfig->GetText();
    ForEachDelphiPage(Pages,
                      [&](IQLDelphiEditFrame& page) { page.DelphiVersionChange(version, FPlatform, true, config); });
  }
  btnFromProject->SetEnabled(false);
  // The file type depends on the version, so a version change can make a settings file appear or
  // vanish. ReloadConfigs reads FSettingsFile and therefore comes last.
  FSettingsFile = DetectSettingsFile(txtProjectFile->GetText(), version);
  btnFromProject->SetEnabled(!FSettingsFile.empty());
  if (cboConfig->GetEnabled()) ReloadConfigs(cboConfig->GetText());
}

void TDelphiProjectPage::ReloadConfigs(const String& preferred) {
  if (FSettingsFile.empty() || !SameText(DelphiFileExt(FSettingsFile), u".dproj")) return;
  try {
    TStringList& items = cboConfig->GetItems();
    items.Clear();
    for (const String& name : LoadConfigNames(FSettingsFile)) items.Add(name);
    // Set after the refill, even if the file does not name this configuration.
    cboConfig->SetText(preferred);
  } catch (const std::exception& e) {
    // The failure is kept as text instead of being thrown, and during loading it is dropped.
    if (!FLoading) LastError = u"Error loading project configuration list : " + MessageOf(e);
  }
}

void TDelphiProjectPage::ChangeVersion() { ApplyVersionRules(true); }

void TDelphiProjectPage::ChangePlatform() {
  if (FLoading) return;
  // FPlatform still holds the former choice here; the directories page needs it to recognise the
  // old default library path.
  const TPlatform old = FPlatform;
  FPlatform = SelectedPlatform();
  ForEachDelphiPage(Pages, [&](IQLDelphiEditFrame& page) { page.DelphiPlatformChange(FPlatform, old, true); });
}

void TDelphiProjectPage::ChangeConfig() {
  const String config = cboConfig->GetText();
  ForEachDelphiPage(Pages, [&](IQLDelphiEditFrame& page) { page.DelphiConfigChange(config, true); });
}

// The two alternative compilers exclude each other; clearing one does not tick the other.
void TDelphiProjectPage::ClickEurekaLog() {
  if (chkEurekaLog->GetChecked()) chkFastDCC->SetChecked(false);
}
void TDelphiProjectPage::ClickFastDCC() {
  if (chkFastDCC->GetChecked()) chkEurekaLog->SetChecked(false);
}

void TDelphiProjectPage::ClickUseProjectSettings() {
  if (FLoading) return;
  if (!chkUseProject->GetChecked()) {
    // Clearing the groups along with the master box makes Bits return 0 below, which unlocks the
    // pages.
    for (TCheckBox* box : chkUse) box->SetChecked(false);
    chkUpdateDof->SetChecked(false);
  }
  for (TCheckBox* box : chkUse) box->SetEnabled(chkUseProject->GetChecked());
  const bool versionInfo = chkUseProject->GetChecked() && chkUse[4]->GetChecked();
  chkUpdateDof->SetEnabled(versionInfo);
  if (!versionInfo) chkUpdateDof->SetChecked(false);
  // Version info from the project requires the resource to be regenerated, so the box is ticked
  // and locked. Dropping the group reopens the box but leaves the tick.
  if (chkUse[4]->GetChecked()) chkRegenerateResource->SetChecked(true);
  chkRegenerateResource->SetEnabled(!chkUse[4]->GetChecked());
  const int bits = Bits();
  ForEachDelphiPage(Pages, [&](IQLDelphiEditFrame& page) { page.SettingsSourceChanged(bits); });
  // The package fields sit on this page, so group 0 is applied to them by hand. The list also
  // needs runtime packages to be ticked.
  chkUsePackages->SetEnabled(!chkUse[0]->GetChecked());
  txtPackages->SetEnabled(chkUsePackages->GetEnabled() && chkUsePackages->GetChecked());
}

// Finds the .dpr beside a chosen .dproj. An empty result means that there is nothing to replace.
String TDelphiProjectPage::DprInsteadOf(const String& chosen) {
  if (!SameText(DelphiFileExt(chosen), u".dproj")) return String();
  const String dpr = DelphiChangeExt(chosen, u".dpr");
  return PageFileExists(dpr) ? dpr : String();
}

// Tries mainicon.ico beside the project first, then the icon in the resource file. For projects
// other than .dpr, field and preview stay as they are.
void TDelphiProjectPage::LoadProjectIcon() {
  const String project = txtProjectFile->GetText();
  if (!SameText(DelphiFileExt(project), u".dpr")) return;
  const String ico = DelphiFolder(project) + u"mainicon.ico";
  if (PageFileExists(ico)) {
    txtIconFile->SetText(ico);
    // A preview only: an icon that cannot be read, or one too large for an icon, shows none.
    try {
      TReadOptions options;
      // The limit is 16777216 bytes, or 16 MiB. If reading fails, the path in the field is kept
      // and just the preview is emptied.
      options.MaxSize = 16 << 20;
      const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(ico), options);
      IconPreview.assign(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
      IconPreview.clear();
    }
    return;
  }
  txtIconFile->SetText(String());
  IconPreview.clear();
  String res = DelphiChangeExt(project, u".res");
  if (!PageFileExists(res)) res = DelphiChangeExt(project, u".rsb");
  if (!PageFileExists(res)) return;  // no resources: no icon
  try {
    if (auto icon = ExtractIcon(ReadResourceFile(res), u"MAINICON")) IconPreview = *icon;
  } catch (const std::exception& e) {
    LastError = MessageOf(e);  // an unreadable file shows no icon
  }
}

// An empty result means no objection. A .bdsproj path ends the check at once, whereas
// configuration problems are collected.
String TDelphiProjectPage::Validate() const {
  if (SameText(DelphiFileExt(txtProjectFile->GetText()), u".bdsproj"))
    return u"You need to supply the path to the .dpr file (not the .bdsproj)\r\n";
  String errors;
  const int ord = Ord(SelectedVersion());
  if (ord >= 12) {
    const String config = cboConfig->GetText();
    if (Trim(config).empty()) errors += u"Project Config cannot be blank!\r\n";
    if (UpperCase(config).find(u"%CONFIG%") != String::npos)
      errors +=
          u"Config Name cannot contain %CONFIG% as it would cause recursion, CONFIG is a reserved variable name in "
          u"the Delphi Action\r\n";
  }
  return errors;
}

// Returns an error text. It is empty on success, but also when there is nothing to load: no
// settings file, no project file or no loader.
String TDelphiProjectPage::LoadProjectSettings(const TCustomDelphiCompilerAction& action) {
  if (FSettingsFile.empty()) return String();
  const TCompilerVersion version = SelectedVersion();
  const String config = cboConfig->GetText();
  if (Ord(version) >= 12 && config.empty()) return u"Config is blank, unable to load settings!";
  const String project = txtProjectFile->GetText();
  if (!PageFileExists(project)) return String();
  IQLDelphiSettingsLoaderPtr loader = CreateSettingsLoader(version);
  if (!loader) return String();
  // A fresh option set takes the values, so a failed load leaves the pages untouched.
  auto settings = std::make_shared<TDelphiCompilerOptions>();
  String error;
  const String platform = Ord(version) < 16 ? String() : PlatformToString(SelectedPlatform());
  if (!loader->LoadSettings(project, AllProjectSettings, config, platform, *settings, error))
    return error.empty() ? u"Error loading project settings" : error;
  ForEachDelphiPage(Pages, [&](IQLDelphiEditFrame& page) { page.LoadSettingsFromProject(project, *settings); });
  ReloadConfigs(config);
  (void)action;
  return String();
}

String TDelphiProjectPage::RegenerateManifest(const TCustomDelphiCompilerAction&) {
  const String project = txtProjectFile->GetText();
  if (!PageFileExists(project))
    return u"The projects file does not exist. Unable to create manifest file. \r\n[" + project + u"]";
  String error;
  // Exceptions are caught per page so that the remaining pages still run; the first message is the
  // one returned.
  ForEachDelphiPage(Pages, [&](IQLDelphiEditFrame& page) {
    try {
      page.RegenerateManifestFile(project);
    } catch (const std::exception& e) {
      if (error.empty()) error = MessageOf(e);
    }
  });
  return error;
}

}  // namespace ql::delphipack
