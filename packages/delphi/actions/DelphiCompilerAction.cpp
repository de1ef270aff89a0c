// The Delphi compile action: its model, the local variables it offers and the compile run.
#include "packages/delphi/actions/DelphiCompilerAction.h"

#include <system_error>

#include "base/Exception.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "core/process/Spawn.h"
#include "core/reflection/MethodTable.h"
#include "packages/delphi/actions/PackageSource.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "packages/delphi/eurekalog/EurekaLogPaths.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/versioninfo/DelphiVersionInfo.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

using V = TCompilerVersion;

namespace {

// Each marker counts once per line however often it stands there; two markers count twice.
int CountOf(StringView line, StringView marker) { return line.find(marker) != StringView::npos ? 1 : 0; }

// The global Delphi options, or their defaults where the options service is not running.
std::shared_ptr<TQLDelphiOptions> DelphiDefaults() {
  // The service is asked again on each call, so options that become available later replace the
  // fallback for the calls that follow. Callers may hold the returned pointer past the call
  // because it shares ownership.
  if (auto options = DelphiOptions()) return options;
  // Built on the first call that finds no service and then shared by later callers, so a change
  // made through the returned pointer would show up for them too.
  static const auto defaults = std::make_shared<TQLDelphiOptions>();
  return defaults;
}

}  // namespace

// The timeout interface is declared on the base class, while the properties, EnableTimeout and
// TimeoutLength among them, are declared on the derived class below.
QL_DEFINE_CLASS(TCustomDelphiCompilerAction, TQLAction) { b.Implements<IQLTimeoutAction>(); }

// The string names here are also spelled out in GetHiddenProperties, GetPropertyHelp and
// GetPropertyAlias. The compiler does not check that they agree, so renaming a property means
// changing those lists as well, and a changed name no longer matches what was saved under the old
// one.
QL_DEFINE_CLASS(TDelphiCompilerAction, TCustomDelphiCompilerAction) {
  using T = TDelphiCompilerAction;
  b.SerializeAs(u"action.delphi.build");
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
  b.String(u"SettingsFile", &T::GetSettingsFile, &T::SetSettingsFile);
  b.Bool(u"IncludeVerInfo", &T::VIGetIncludeVerInfo, &T::VISetIncludeVerInfo).Default(false);
  b.Bool(u"AutoIncBuild", &T::GetAutoIncBuild, &T::SetAutoIncBuild).Default(true);
  b.Integer(u"MajorVersion", &T::VIGetMajorVersion, &T::VISetMajorVersion);
  b.Integer(u"MinorVersion", &T::VIGetMinorVersion, &T::VISetMinorVersion);
  b.Integer(u"ReleaseVersion", &T::VIGetReleaseVersion, &T::VISetReleaseVersion);
  b.Integer(u"BuildVersion", &T::VIGetBuildVersion, &T::VISetBuildVersion);
  b.Bool(u"IsDebug", &T::VIGetIsDebugFlag, &T::VISetIsDebugFlag);
  b.Bool(u"IsPreRelease", &T::VIGetIsPreReleaseFlag, &T::VISetIsPreReleaseFlag);
  b.Bool(u"IsSpecial", &T::VIGetIsSpecialFlag, &T::VISetIsSpecialFlag);
  b.Bool(u"IsPrivate", &T::VIGetIsPrivateFlag, &T::VISetIsPrivateFlag);
  b.Bool(u"IsDLL", &T::VIGetIsDLLFileType, &T::VISetIsDLLFileType);
  b.Integer(u"Locale", &T::VIGetLocale, &T::VISetLocale);
  // Zero is not kept as a value: SetCodePage turns it into the default code page from the Delphi
  // options.
  b.Integer(u"CodePage", &T::GetCodePage, &T::SetCodePage);
  b.String(u"VersionInfoKeys", &T::VIGetVersionInfoKeys, &T::VISetVersionInfoKeys);
  b.Bool(u"BuildAll", &T::GetBuildAll, &T::SetBuildAll).Default(true);
  // Second view of the field behind DelphiVersion, as a plain number. It is left out of storage so
  // that a saved action carries the release once, under DelphiVersion, and the two cannot disagree
  // on loading.
  b.Integer(u"CompilerVersion", &T::GetCompilerVersion, &T::SetCompilerVersion).Stored(false);
  b.Enum<TCompilerVersion>(u"DelphiVersion", &T::GetDelphiVersion, &T::SetDelphiVersion);
  b.String(u"ExtraCommandline", &T::GetExtraCommandline, &T::SetExtraCommandline);
  b.String(u"IconFile", &T::GetIconFile, &T::SetIconFile);
  b.Bool(u"RegenerateResource", &T::GetRegenerateResource, &T::SetRegenerateResource).Default(true);
  b.String(u"StartingDir", &T::GetStartingDir, &T::SetStartingDir);
  b.Bool(u"IncludeCompileDate", &T::VIGetIncludeCompileDate, &T::VISetIncludeCompileDate).Default(false);
  b.Bool(u"WorkAroundD5Bug", &T::GetWorkAroundD5Bug, &T::SetWorkAroundD5Bug).Default(false);
  b.Bool(u"UpdateDofFile", &T::GetUpdateDofFile, &T::SetUpdateDofFile).Default(false);
  b.Bool(u"UpdateVersionInfoKeys", &T::GetUpdateVersionInfoKeys, &T::SetUpdateVersionInfoKeys).Default(false);
  b.Bool(u"WarningsAsError", &T::GetWarningsAsError, &T::SetWarningsAsError).Default(false);
  b.Bool(u"HintsAsError", &T::GetHintsAsError, &T::SetHintsAsError).Default(false);
  b.Bool(u"UseEurekaLogCompiler", &T::GetUseEurekaLogCompiler, &T::SetUseEurekaLogCompiler).Default(false);
  b.Bool(u"EurekalogVerboseLogging", &T::GetEurekalogVerboseLogging, &T::SetEurekalogVerboseLogging).Default(false);
  b.Bool(u"UseFastDCCCompiler", &T::GetUseFastDCCCompiler, &T::SetUseFastDCCCompiler).Default(false);
  b.String(u"FastDCCOptions", &T::GetFastDCCOptions, &T::SetFastDCCOptions);
  b.Bool(u"AutoUpdateFileVersion", &T::VIGetAutoUpdateFileVersionString, &T::VISetAutoUpdateFileVersionString)
      .Default(true);
  b.Bool(u"AutoUpdateProductVersion", &T::VIGetAutoUpdateProductVersionString, &T::VISetAutoUpdateProductVersionString)
      .Default(false);
  b.Bool(u"KeepCFG", &T::GetKeepCFG, &T::SetKeepCFG).Default(false);
  b.Bool(u"UseVersionFromDOF", &T::GetUseVersionFromDOF, &T::SetUseVersionFromDOF).Default(false);
  b.Enum<TQLDelphiResourceCompiler>(u"ResourceCompilerType", &T::GetResourceCompilerType, &T::SetResourceCompilerType)
      .Default(rcBorland);
  b.String(u"ResourceCompilerPath", &T::GetResourceCompilerPath, &T::SetResourceCompilerPath);
  b.String(u"ResourceCompilerOptions", &T::GetResourceCompilerOptions, &T::SetResourceCompilerOptions);
  b.Bool(u"AllowImplicitImport", &T::GetAllowImplicitImport, &T::SetAllowImplicitImport).Default(true);
  b.Bool(u"UpdatePackageSource", &T::GetUpdatePackageSource, &T::SetUpdatePackageSource).Default(false);
  b.String(u"VersionInfoPropertySetName", &T::GetVersionInfoPropertySetName, &T::SetVersionInfoPropertySetName);
  b.Bool(u"UsePropertySet", &T::GetUsePropertySet, &T::SetUsePropertySet).Default(false);
  b.Bool(u"DebugVersionNumbers", &T::GetDebugVersionNumbers, &T::SetDebugVersionNumbers).Default(false);
  b.Bool(u"LinkProductVersionToFileVersion", &T::VIGetLinkFileAndProductVersion, &T::VISetLinkFileAndProductVersion)
      .Default(true);
  b.Set<TQLUseProjectSetting>(u"UseProjectSettings", u"TQLUseProjectSettings", &T::GetUseProjectSettings,
                              &T::SetUseProjectSettings);
  b.String(u"ConfigName", &T::GetConfigName, &T::SetConfigName);
  b.Bool(u"IncludeManifest", &T::GetIncludeManifest, &T::SetIncludeManifest).Default(false);
  b.String(u"ManifestFile", &T::GetManifestFile, &T::SetManifestFile);
  b.String(u"GenTLBOptions", &T::GetGenTLBOptions, &T::SetGenTLBOptions);
  b.Bool(u"CompileRIDL", &T::GetCompileRIDL, &T::SetCompileRIDL).Default(true);
  b.Bool(u"RIDLOutputSameFolder", &T::GetRIDLOutputSameFolder, &T::SetRIDLOutputSameFolder).Default(true);
  b.Bool(u"CompileProjectResources", &T::GetCompileProjectResources, &T::SetCompileProjectResources).Default(false);
  b.Enum<TPlatform>(u"Platform", &T::GetPlatform, &T::SetPlatform);
  b.Bool(u"NoConfig", &T::GetOptNoConfig, &T::SetOptNoConfig);
// The stringised name joins the empty u"" literal, so QL_INT(Mapfile) yields the property
// u"Mapfile" bound to GetOptMapfile and SetOptMapfile. An accessor that does not follow this
// pattern fails to compile. These values are not stored with the action's own properties; the
// option object itself is handed over as a child in GetChildren.
#define QL_BOOL(Name) b.Bool(u"" #Name, &T::GetOpt##Name, &T::SetOpt##Name).Stored(false);
#define QL_INT(Name) b.Integer(u"" #Name, &T::GetOpt##Name, &T::SetOpt##Name).Stored(false);
#define QL_SIZE(Name) b.Int64(u"" #Name, &T::GetOpt##Name, &T::SetOpt##Name).Stored(false);
#define QL_TEXT(Name) b.String(u"" #Name, &T::GetOpt##Name, &T::SetOpt##Name).Stored(false);
  // Each list macro applies the macro it is given to its names, so a property added to a list is
  // declared here without touching this function. Single entries stand between the lists where one
  // name needs another type than its neighbours.
  QL_FORWARD_BOOLS(QL_BOOL)
  QL_INT(Mapfile)
  QL_FORWARD_LINKER_BOOLS(QL_BOOL)
  QL_INT(LinkerOutput)
  QL_FORWARD_OUTPUT_BOOLS(QL_BOOL)
  QL_FORWARD_SIZES(QL_SIZE)
  QL_FORWARD_TEXTS(QL_TEXT)
  QL_TEXT(NamspacePrefixes)
  QL_FORWARD_PATHS(QL_TEXT)
  QL_FORWARD_LAST_BOOLS(QL_BOOL)
  b.Bool(u"AlwaysUseConditionalsFromDOF", &T::GetOptAlwaysUseConditionalsFromDOF,
         &T::SetOptAlwaysUseConditionalsFromDOF);
#undef QL_BOOL
#undef QL_INT
#undef QL_SIZE
#undef QL_TEXT
  // The three counters have no setter: they can be read as properties but not assigned, and they
  // are results of a run, so they are not stored.
  b.Integer(u"ErrorCount", &T::GetErrorCount).Stored(false);
  b.Integer(u"WarningCount", &T::GetWarningCount).Stored(false);
  b.Integer(u"HintCount", &T::GetHintCount).Stored(false);
  b.Enum<TFrameWorkType>(u"FrameWorkType", &T::GetFrameWorkType, &T::SetFrameWorkType);
  b.String(u"CustomVCLStyles", &T::GetOptCustomVCLStyles, &T::SetOptCustomVCLStyles);
  b.Enum<TPlatformSDKType>(u"PlatformSDKType", &T::GetPlatformSDKTypeValue, &T::SetPlatformSDKType);
  b.String(u"PlatformSDKFile", &T::GetPlatformSDKFile, &T::SetPlatformSDKFile);
  b.String(u"PlatformSDKSysRoot", &T::GetPlatformSDKSysRoot, &T::SetPlatformSDKSysRoot);
  b.String(u"PlatformSDKLibPath", &T::GetPlatformSDKLibPath, &T::SetPlatformSDKLibPath);
  b.String(u"PlatformSDKFrameworkPath", &T::GetPlatformSDKFrameworkPath, &T::SetPlatformSDKFrameworkPath);
  b.Bool(u"VerboseOutput", &T::GetVerboseOutput, &T::SetVerboseOutput).Default(false);
  b.Bool(u"EnableTimeout", &T::GetEnableTimeout, &T::SetEnableTimeout).Default(false);
  b.Int64(u"TimeoutLength", &T::GetTimeoutMinutes, &T::SetTimeoutMinutes);
  b.Bool(u"Use64bitCompiler", &T::GetUse64bitCompiler, &T::SetUse64bitCompiler).Default(false);
  // The getter builds a script wrapper around the option object, which has no meaning in a saved
  // file, so it is kept out of serialisation.
  b.Variant<Variant>(u"CompilerOpt", &T::GetCompilerOpt).NoSerialize();
}

// The function-local static is built once and lives until the program ends, so callers may keep
// the reference.
const TQLActionTypeInfo& TDelphiCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Build Delphi", u"delphi compile dcc32 dcc64", false};
  return info;
}

// ---- output parsing ---------------------------------------------------------------------------

void CountCompilerLine(StringView line, bool countImplicitImports, TCompilerOutputCounts& counts) {
  // Adds to the counts passed in, so a caller feeds one output line at a time with the same
  // struct. Implicit imports are counted just when the caller asks for them, and such a line is
  // still tested against the markers below.
  if (countImplicitImports && line.find(u"implicitly imported into package") != StringView::npos)
    ++counts.ImplicitImports;
  // The markers cover English, French and German compiler output. The leading bracket is the one
  // closing the line number, as in "Unit1.pas(12) Warning: W1000", which keeps the bare word
  // "Warning" elsewhere in a line from counting.
  for (StringView m : {u") Warning: ", u") Avertissement: ", u") Warnung: "}) counts.Warnings += CountOf(line, m);
  for (StringView m : {u") Hint: ", u") Conseil: ", u") Hinweis: "}) counts.Hints += CountOf(line, m);
  // The error markers also include the first letter of the message code, so ") Error: E2003"
  // counts while the same word followed by other text does not.
  for (StringView m : {u") Error: E", u") Fatal: F", u") Fehler: E", u") Fataler: F"})
    counts.Errors += CountOf(line, m);
  // Picks the total out of the closing summary: in "1234 lines, 0.50 seconds" the marker is found
  // at index 4, and the four characters before it give 1234. The total is assigned rather than
  // added, so a later summary replaces an earlier one, and text that is not a number gives 0.
  size_t at = line.find(u" lines, ");
  if (at == StringView::npos) at = line.find(u" zeilen, ");
  if (at != StringView::npos) counts.Lines = StrToIntDef(Trim(String(line.substr(0, at))), 0);
}

// ---- command lines ----------------------------------------------------------------------------

String CompilerParameters(const TCompilerCommand& c) {
  // One argument whatever it holds; a project that begins with "-" goes as "./-...".
  const String project = ArgumentText(OperandPath(c.Project));
  // Each part brings its own leading space, so the result can be appended straight after the
  // compiler's name. With BuildAll, NoConfig and Quiet set and a project text of App.dpr, the
  // string becomes " --no-config /B App.dpr /Q".
  String params = (c.BuildAll ? u" /B " : u" /M ") + project;
  // Put in front of what has been built so far, so this switch comes before the project, while the
  // parts below follow it.
  if (c.NoConfig) params = u" --no-config" + params;
  // Inserted as given, without quoting, so that it can hold several switches. Quoting it would
  // turn them into one argument.
  if (!c.Extra.empty()) params += u" " + c.Extra;
  if (c.Quiet) params += u" /Q";
  // Names the Delphi compiler that EurekaLog's own compiler is to run, and is needed just for the
  // Win64 case. The quotes keep a path with spaces together as one argument.
  if (c.EurekaLog && c.EurekaLogWin64) params += u" --el_compiler=\"" + c.DelphiCompiler + u"\"";
  if (c.EurekaLog && c.EurekaLogVerbose) params += u" --el_verbose";
  if (c.FastDCC) params += u" " + c.FastDCCOptions;
  return params;
}

// Builds the arguments for the Borland resource compiler. The script path is stripped of its
// quotes first and then quoted anew by ArgumentText, so a path the user already put in quotes does
// not end up quoted twice.
String BorlandResourceParameters(TCompilerVersion version, int32_t codePage, int32_t locale, const String& script,
                                 const String& output) {
  // The code page is written in decimal but the locale in hexadecimal, padded to four digits: code
  // page 1252 and locale 1033 give "-v -c1252 -l0409 ".
  String params = u"-v -c" + IntToStr(codePage) + u" -l" + IntToHex(locale, 4) + u" ";
  // The test is for equality, so a release added after Delphi13 does not get this switch unless
  // the condition is widened. The path is relative, so what it points to depends on where it is
  // resolved from.
  if (version == V::Delphi13) params += u" -= ..\\bin64\\resinator.exe ";
  params += ArgumentText(OperandPath(StripQuotes(script)));
  // With no output name the switch is left out altogether, because a bare -fo would have no file
  // to go with it; the resource compiler then picks the name.
  if (!output.empty()) params += u" -fo" + DelphiFileName(output);
  return params;
}

// Fills a user-written option template: %1% stands for the script and %2% for the output file.
// Code page and locale reach the command line just for the Microsoft compiler; for another tool
// the template has to carry such switches itself.
String TemplateResourceParameters(bool microsoft, const String& options, int32_t codePage, int32_t locale,
                                  const String& script, const String& output) {
  auto replaceFirst = [](String& text, StringView what, StringView by) {
    // Upper-cased copies are used to find the position, so placeholders match in either case,
    // while the replacement is made in the original text. This relies on upper-casing leaving the
    // length unchanged. One occurrence is replaced, and the result tells the caller whether there
    // was one.
    const size_t at = UpperCase(text).find(UpperCase(String(what)));
    if (at == String::npos) return false;
    text.replace(at, what.size(), by);
    return true;
  };
  // Without options the template is the script alone, so the Microsoft compiler still gets a
  // complete command from the switches added below.
  String t = options.empty() ? String(u"%1%") : options;
  replaceFirst(t, u"%1%", ArgumentText(OperandPath(StripQuotes(script))));
  if (microsoft) t = u" -v " + t;
  // Given an output name, it fills %2%. Without one, "-fo%2%" or "-fo %2%" is removed as a whole,
  // since dropping just the placeholder would leave a -fo that swallows the next argument. A %2%
  // standing alone is removed last, once neither form has matched.
  if (!output.empty()) {
    const String name = DelphiFileName(output);
    replaceFirst(t, u"%2%", name);
    // Covers a template that did not mention the output. The switch goes in front because rc
    // expects its options before the script. With no options, script a.rc and output a.res, the
    // final text is "-c1252 -l0409 -foa.res  -v a.rc" for code page 1252 and locale 1033.
    if (microsoft && t.find(name) == String::npos) t = u" -fo" + name + u" " + t;
  } else if (!replaceFirst(t, u"-fo%2%", u"") && !replaceFirst(t, u"-fo %2%", u"")) {
    replaceFirst(t, u"%2%", u"");
  }
  // Trimming comes before the code page is put in front, so the result starts with a switch and
  // not with a blank whichever parts were added.
  t = Trim(t);
  if (microsoft) t = u"-c" + IntToStr(codePage) + u" -l" + IntToHex(locale, 4) + u" " + t;
  return t;
}

// ---- the model --------------------------------------------------------------------------------

TCustomDelphiCompilerAction::TCustomDelphiCompilerAction()
    : FOptions(std::make_shared<TDelphiCompilerOptions>()),
      FVersionInfo([this](const String& caption, const String& value, String& expanded, bool failIfBlank) {
        // Version info expands its values through this action, so they can use the action's
        // variables. The lambda keeps the raw this pointer, which holds because FVersionInfo is a
        // member and dies with the action; a copied or moved action would still point back at the
        // first one. The qualified name calls the base version directly, bypassing an override.
        return TQLAction::TryExpandExpression(caption, value, expanded, failIfBlank);
      }),
      FDelphiVersion(DelphiDefaults()->GetDefaultCompilerVersion()) {
  // One Name=Value pair per line, the layout that GetVersionInfoKey splits again. The empty
  // entries are there so that the usual names are present before the user fills them in.
  FVersionInfo.SetVersionInfoKeys(
      u"CompanyName=\r\nFileDescription=\r\nFileVersion=0.0.0.0\r\nInternalName=\r\nLegalCopyright=\r\n"
      u"LegalTrademarks=\r\nOriginalFilename=\r\nProductName=\r\nProductVersion=0.0.0.0\r\nComments=");
  FVersionInfo.SetIncludeVerInfo(false);
  // Code page and locale start from the Delphi options as they are now; a later change of those
  // options does not reach an action that already exists.
  FVersionInfo.SetCodePage(DelphiDefaults()->GetDefaultCodePage());
  FVersionInfo.SetLocale(DelphiDefaults()->GetDefaultLocale());
  SetCanTerminate(true);
}

TCustomDelphiCompilerAction::~TCustomDelphiCompilerAction() = default;

void TCustomDelphiCompilerAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  // The option set is saved as a child object and not as properties of the action. AddChildObject
  // is the counterpart that takes it back on loading.
  proc(FOptions);
}

void TCustomDelphiCompilerAction::AddChildObject(const ISerializablePtr& child) {
  // The child is recognised by its interface and replaces the set made in the constructor as a
  // whole, not value by value. Returning here keeps the base class from also taking it as an
  // ordinary child. Code that still holds the earlier pointer goes on seeing the old set.
  if (auto options = std::dynamic_pointer_cast<IDelphiCompilerOptions>(child)) {
    FOptions = options;
    return;
  }
  TQLAction::AddChildObject(child);
}

void TCustomDelphiCompilerAction::Loaded() { TQLAction::Loaded(); }

// The cast goes from the options interface to the object base class and gives null for an
// implementation not derived from TObject. A wrapper obtained before AddChildObject swaps the
// option set does not follow the swap, so it should be fetched again.
Variant TCustomDelphiCompilerAction::GetCompilerOpt() const {
  // The action owns the option set; the wrapper only borrows it.
  return CoreScriptingService()->GetDispatchWrapper(std::dynamic_pointer_cast<TObject>(FOptions), false);
}

void TCustomDelphiCompilerAction::SetCodePage(int32_t v) {
  // The default is looked up when the value is set, so what is stored is a real code page and not
  // a marker for "use the default".
  FVersionInfo.SetCodePage(v == 0 ? DelphiDefaults()->GetDefaultCodePage() : v);
}

void TCustomDelphiCompilerAction::SetAutoIncBuild(bool v) {
  // The flag and the dynamic registration of BuildVersion have to change together. Setting the
  // flag on FVersionInfo directly would leave the registration in its former state.
  FVersionInfo.SetAutoIncBuild(v);
  if (v)
    RegisterDynamicProperty(u"BuildVersion");
  else
    UnRegisterDynamicProperty(u"BuildVersion");
}

// Ordinals below 30 are returned unchanged and 30 is returned as 37. SetCompilerVersion undoes
// this, so a number read here and written back selects the same release: 29 stays 29, and 37
// becomes 30 again.
int32_t TCustomDelphiCompilerAction::GetCompilerVersion() const {
  const int ordinal = Ord(FDelphiVersion);
  return ordinal < 30 ? ordinal : ordinal + 7;
}

void TCustomDelphiCompilerAction::SetCompilerVersion(int32_t value) {
  // Up to 30 the number is taken as the ordinal itself; above that 7 is subtracted and the result
  // capped at 30. So 12 gives 12, 36 gives 29, 37 gives 30, and 40 also gives 30.
  int mapped = value > 30 ? std::min(30, value - 7) : value;
  // A negative number ends here, before the assignment, so the release chosen earlier stays in
  // place.
  if (mapped < 0 || mapped > 30) throw EArgumentOutOfRangeException(u"Invalid compiler version : " + IntToStr(value));
  FDelphiVersion = static_cast<TCompilerVersion>(mapped);
}

// Unlike VariableValue and GetFormattedDescription, which answer Win32 for releases before
// DelphiXE2, this gives an empty name for those before DelphiXE. ReloadPackageList passes that
// empty name on to the settings loader.
String TCustomDelphiCompilerAction::GetPlatformName() const {
  if (FDelphiVersion >= V::DelphiXE2) return PlatformToString(FPlatform);
  return FDelphiVersion == V::DelphiXE ? String(u"Win32") : String();
}

String TCustomDelphiCompilerAction::GetVersionInfoKey(const String& name) const {
  TStringList keys;
  keys.SetText(FVersionInfo.GetVersionInfoKeys());
  for (int i = 0; i < keys.Count(); ++i) {
    // Splits at the first equals sign, so "Comments=a=b" yields "a=b". Names compare without
    // regard to case, and the first match wins if a name occurs twice. A missing key gives an
    // empty string, just as a key with a blank value does.
    const String& line = keys[i];
    const size_t eq = line.find(u'=');
    if (eq != String::npos && SameText(line.substr(0, eq), name)) return line.substr(eq + 1);
  }
  return String();
}

void TCustomDelphiCompilerAction::SetDelphiVariable(int32_t version, const String& name, const String& value) {
  // The number comes from a script, so it must be checked before the cast to the enum below. An
  // unknown release is ignored without an error.
  if (!IsValidCompilerVersion(version)) return;
  // The variable is stored under the release and not in this action, so it is visible wherever
  // that release's variables are looked up.
  TDelphiVariables::RegisterOrSetVariable(static_cast<TCompilerVersion>(version), name, value);
}

void TCustomDelphiCompilerAction::ReloadPackageList() {
  String project, settings, config;
  // The project must not be blank, while the settings file and the configuration may be. If an
  // expansion fails, the method returns with the package list unchanged.
  if (!TQLAction::TryExpandExpression(u"Projectfile", FProjectFile, project, true)) return;
  if (!TQLAction::TryExpandExpression(u"Settingsfile", FSettingsFile, settings, false)) return;
  if (!TQLAction::TryExpandExpression(u"ConfigName", FConfigName, config, false)) return;
  // A blank settings file means the settings are looked for starting from the project file.
  if (settings.empty()) settings = project;
  auto loader = CreateSettingsLoader(FDelphiVersion);
  if (!loader) return;
  // Loading goes into a fresh option set from which the package list alone is copied. The user's
  // other options thus stay untouched, and a load that fails halfway leaves the current list as it
  // was.
  auto fresh = std::make_shared<TDelphiCompilerOptions>();
  String message;
  if (loader->LoadSettings(settings, TQLUseProjectSettings{usPackages}, config, GetPlatformName(), *fresh, message))
    FOptions->SetPackages(fresh->GetPackages());
  else
    LogError(u"Error loading package list from projectsettings : " + message);
}

String TCustomDelphiCompilerAction::GetFormattedDescription() const {
  const String platform = FDelphiVersion < V::DelphiXE2 ? String(u"Win32") : PlatformToString(FPlatform);
  // The project file is shown as entered, with its variables unexpanded, because the description
  // is also needed when no build is running.
  return GetActionName() + u" " + platform + u" [ " + FProjectFile + u" ]";
}

// Both checks run even if the first one fails, so the user sees the problems together and not one
// per attempt.
bool TCustomDelphiCompilerAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FProjectFile.empty()) {
    error->AddError(u"Project File", u"Project file has not been set", nullptr);
    ok = false;
  }
  if (FConfigName.find(u"%CONFIG%") != String::npos) {
    error->AddError(u"Config Name",
                    u"Config Name cannot contain %CONFIG% as it would cause recursion, CONFIG is a reserved variable "
                    u"name in the Delphi Action",
                    nullptr);
    ok = false;
  }
  return ok;
}

// Names are matched as plain text, so a property renamed in the class definition would reappear in
// the list unless it is renamed here too.
void TCustomDelphiCompilerAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  for (const Char* name :
       {u"CompilerOpt", u"VersionInfoKeys", u"CodePage", u"Options", u"AutoIncBuild", u"IncludeVerInfo",
        u"MajorVersion", u"MinorVersion", u"ReleaseVersion", u"BuildVersion", u"IsDebug", u"IsPreRelease", u"IsSpecial",
        u"IsPrivate", u"IsDLL", u"Locale", u"VersionInfoPropertySetName", u"CompilerVersion"})
    props.Add(name);
}

void TCustomDelphiCompilerAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  // Each entry is a property name, an equals sign and the help text. The text runs from the first
  // equals sign to the end, so the name must come first and without spaces around it.
  for (const Char* line :
       {u"CompilerVersion=Select the Delphi Compiler version you wish to use.", u"BuildAll=Build All",
        u"ExtraCommandline=Add Extra command line options you wish to pass to the Delphi compiler here.",
        u"ProjectFile=Delphi Project File", u"IconFile=Select the Icon file to be used as the projects main icon.",
        u"RegenerateResource=Regenerate Resource before compiling. This is needed if you wish to update the version "
        u"info.",
        u"StartingDir=Starting Directory for the compiler.", u"WarningsAsError=Treat Warnings as Errors",
        u"HintsAsError=Treat Hints as Errors",
        u"UseEurekaLogCompiler=Use the EurekaLog Compiler (ecc32.exe) instead of the delphi command line compiler"})
    desc.Add(line);
}

void TCustomDelphiCompilerAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  // A line in square brackets is a heading for the names after it, so the order of the array
  // matters: moving a name past a heading moves it into another group. A name may be followed by
  // an equals sign and the caption to show in its place.
  static const Char* const kLines[] = {u"[Build Options]",
                                       u"DelphiVersion",
                                       u"BuildAll= Build All",
                                       u"ExtraCommandline",
                                       u"RegenerateResource=Regenerate Resource",
                                       u"UseEurekaLogCompiler",
                                       u"[Project]",
                                       u"ProjectFile=Delphi Project",
                                       u"IconFile=Icon",
                                       u"StartingDir=Starting Directory",
                                       u"ExeDescription",
                                       u"Packages",
                                       u"UsePackages",
                                       u"AlwaysUseDOFSearchPath",
                                       u"AlwaysUseDelphiLibraryPath",
                                       u"AlwaysUseConditionalsFromDOF",
                                       u"UseVersionFromDOF=AlwaysUseVersionFromDOF",
                                       u"[Code Generation]",
                                       u"Optimisation",
                                       u"AlignFields",
                                       u"StackFrames",
                                       u"SafeDivide",
                                       u"[Syntax Options]",
                                       u"VarStringChecks",
                                       u"BoolEval",
                                       u"ExtendedSyntax",
                                       u"TypedPointers",
                                       u"OpenStrings",
                                       u"HugeStrings",
                                       u"AssignableConst",
                                       u"[Runtime Errors]",
                                       u"RangeChecking",
                                       u"IOChecking",
                                       u"OverflowChecking",
                                       u"[Debugging]",
                                       u"DebugInfo",
                                       u"LocalSymbols",
                                       u"ReferenceInfo",
                                       u"DefinitionsOnly",
                                       u"Assertions",
                                       u"UseDebugDCU",
                                       u"[Messages]",
                                       u"ShowHints",
                                       u"ShowWarnings",
                                       u"[Map File]",
                                       u"Mapfile",
                                       u"[Exe/DLL Options]",
                                       u"ConsoleApp",
                                       u"IncludeTD32",
                                       u"IncludeRemoteSymbols",
                                       u"[Linker Output]",
                                       u"LinkerOutput",
                                       u"IncludeNamespaces",
                                       u"ExportAllSymbols",
                                       u"GenerateHPP",
                                       u"[Memory Sizes]",
                                       u"MinStackSize",
                                       u"MaxStackSize",
                                       u"ImageBase",
                                       u"[Directories]",
                                       u"OutputDir",
                                       u"UnitOutputDir",
                                       u"BPLOutputDir",
                                       u"DCPOutputDir",
                                       u"Conditionals",
                                       u"SearchPath",
                                       u"LibraryPath",
                                       u"UnitAliases",
                                       u"[Messages]",
                                       u"WarningsAsError",
                                       u"HintsAsError",
                                       u"AllowImplicitImport",
                                       u"[Resource Compiler]",
                                       u"ResourceCompilerType",
                                       u"ResourceCompilerPath",
                                       u"ResourceCompilerOptions",
                                       u"[RIDL]",
                                       u"CompileRIDL",
                                       u"RIDLOutputSameFolder"};
  for (const Char* line : kLines) alias.Add(line);
}

void TCustomDelphiCompilerAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  // These names must match the table in InitialiseScriptParams. An event missing there gets no
  // parameters from this class, and RunEvent passes over a script without parameters as if it were
  // empty.
  for (const Char* name :
       {u"OnSetVersionNumbers", u"OnGenerateResourceScript", u"OnBeforeCompileResource", u"OnAfterCompileResource",
        u"OnGenerateCFG", u"OnCFGGenerated", u"OnBeforeCompile", u"OnAfterCompile"})
    InitialiseScriptParams(AddScript(name));
}

void TCustomDelphiCompilerAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  if (!script) return;
  // The names listed per event are the ones the running code must pass to RunEvent, since values
  // are handed over and read back by name.
  static const std::pair<const Char*, std::vector<const Char*>> kParams[] = {
      {u"OnSetVersionNumbers", {u"MajorVersion", u"MinorVersion", u"ReleaseVersion", u"BuildVersion"}},
      {u"OnGenerateResourceScript", {u"SkipResource", u"FileVersion", u"ProductVersion"}},
      {u"OnBeforeCompileResource", {u"SkipResource"}},
      {u"OnAfterCompileResource", {u"UpdateDOF"}},
      {u"OnGenerateCFG", {u"LibraryPath"}},
      {u"OnCFGGenerated", {u"CFGStrings"}},
      {u"OnBeforeCompile", {u"SkipCompile"}},
      {u"OnAfterCompile", {u"CompilerResult"}}};
  for (const auto& [event, names] : kParams) {
    if (!SameText(script->GetName(), event)) continue;
    IQLActionScriptParamsPtr params = script->Params();
    // Parameters are added just where they are absent, so running this again for a script that
    // already has them creates no duplicates. Action is constant, while the others are variable
    // parameters, because a script answers by assigning to them.
    if (!params->GetItemByName(u"Action")) params->Add(u"Action", ptConst);
    for (const Char* name : names)
      if (!params->GetItemByName(name)) params->Add(name, ptVar);
  }
}

// Returns false just when the script itself fails. Having nothing to run counts as success, with
// out left as the caller passed it, so callers that start with an empty list check both the result
// and whether out holds anything.
bool TCustomDelphiCompilerAction::RunEvent(const String& name, const std::vector<std::pair<String, Variant>>& in,
                                           std::vector<std::pair<String, Variant>>& out) {
  IQLActionScriptPtr script = FindMadeScript(name);
  if (!script || script->Params()->GetCount() == 0 || Trim(script->GetScript()).empty()) return true;
  IQLActionScriptParamsPtr params = script->Params();
  // Requires that the action is already owned by a shared pointer; called on one that is not, or
  // from the constructor, shared_from_this throws.
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  // The wrapper is asked for with false, as in GetCompilerOpt, so the script borrows the action
  // and does not own it.
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  for (const auto& [param, value] : in)
    if (auto p = params->GetItemByName(param)) p->SetValue(value);
  Variant result;
  // The script's return value is not used; its answer is read from the parameters afterwards.
  if (!ExecuteScript(name, result)) return false;
  out.clear();
  // Results come back in the order of the input pairs, and a name the script has no parameter for
  // is skipped. With a single input, out[0] is therefore its value.
  for (const auto& [param, value] : in)
    if (auto p = params->GetItemByName(param)) out.emplace_back(param, p->GetValue());
  return true;
}

// Hands a flag to an event and returns what the script left in it. A missing script and a failed
// one both give back the value passed in, so the caller cannot tell them apart: with SkipCompile
// passed as false, a failing script still yields false.
bool TCustomDelphiCompilerAction::BoolEvent(const String& name, const String& param, bool value) {
  std::vector<std::pair<String, Variant>> out;
  if (RunEvent(name, {{param, Variant(value)}}, out) && !out.empty()) return out[0].second.AsBoolean();
  return value;
}

String TCustomDelphiCompilerAction::RunOnGenerateCFG(const String& libraryPath) {
  std::vector<std::pair<String, Variant>> out;
  // Falls back to the path passed in if there is no script or it fails, so a caller can use the
  // result without a check of its own.
  if (RunEvent(u"OnGenerateCFG", {{u"LibraryPath", Variant(libraryPath)}}, out) && !out.empty())
    return out[0].second.AsString();
  return libraryPath;
}

// ---- local variables --------------------------------------------------------------------------

String TCustomDelphiCompilerAction::VariableValue(StringView name) const {
  if (SameText(name, u"CONFIG")) {
    // The configuration name is itself the value of %CONFIG%, so a name holding that marker would
    // expand into itself without end. Here the marker is cut out, turning "Release%CONFIG%" into
    // "Release", because this can be reached without Validate having rejected the name.
    String config = FConfigName;
    if (config.find(u"%CONFIG%") != String::npos)
      config = StringReplace(config, u"%CONFIG%", u"", TReplaceFlags{rfReplaceAll, rfIgnoreCase});
    return config;
  }
  // Any name other than CONFIG ends up here and gets the platform, so callers must have checked
  // the name first, as GetLocalVariableValueAsString does.
  return FDelphiVersion < V::DelphiXE2 ? String(u"Win32") : PlatformToString(FPlatform);
}

bool TCustomDelphiCompilerAction::IsVariableDefined(const String& name) const {
  return SameText(name, u"CONFIG") || SameText(name, u"PLATFORM") ||
         TDelphiVariables::IsVariableDefined(FDelphiVersion, name) || TQLAction::IsVariableDefined(name);
}

bool TCustomDelphiCompilerAction::GetLocalVariableValueAsString(const String& name, String& value) {
  // Variables of the release are tried first, so one registered there under the name CONFIG or
  // PLATFORM hides the built-in value.
  if (TDelphiVariables::IsVariableDefined(FDelphiVersion, name)) {
    // The stored text may refer to other variables, so it is expanded before being handed out.
    // CONFIG and PLATFORM below are returned without this step.
    value = TQLAction::ExpandExpression(TDelphiVariables::GetVariable(FDelphiVersion, name), false);
    return true;
  }
  if (SameText(name, u"CONFIG") || SameText(name, u"PLATFORM")) {
    value = VariableValue(name);
    return true;
  }
  return false;
}

std::unique_ptr<TStringList> TCustomDelphiCompilerAction::GetDefinedVariables() {
  auto names = std::make_unique<TStringList>();
  // Collects names for the selected release, so the list has to be fetched again after
  // DelphiVersion changes. The caller owns the list it receives.
  TDelphiVariables::CollectVariableNames(FDelphiVersion, *names, false, false);
  names->Add(u"CONFIG");
  names->Add(u"PLATFORM");
  return names;
}

bool TCustomDelphiCompilerAction::GetLocalVariableValue(const String& name, Variant& value) {
  String text;
  // On an unknown name the variant is left untouched, so the caller must look at the result before
  // using it.
  if (!GetLocalVariableValueAsString(name, text)) return false;
  value = Variant(text);
  return true;
}

// Returns a reference to one of its two arguments: value itself when there is nothing to replace,
// which saves a copy, and otherwise rewritten. Both must outlive the use of the result, so a
// temporary passed as value must not be read after the full expression ends.
const String& TCustomDelphiCompilerAction::ActionExpandExpression(const String& value, String& rewritten) {
  if (FDelphiVersion < V::DelphiXE || value.find(u"$(") == String::npos) return value;
  // With configuration Release and platform Win64, "bin\$(Platform)\$(Config)" becomes
  // "bin\Win64\Release". The configuration goes in as entered, without expanding its variables,
  // and because it goes in first, a $(PLATFORM) inside it is replaced by the next line.
  rewritten = StringReplace(value, u"$(CONFIG)", FConfigName, TReplaceFlags{rfReplaceAll, rfIgnoreCase});
  rewritten = StringReplace(rewritten, u"$(PLATFORM)", GetPlatformName(), TReplaceFlags{rfReplaceAll, rfIgnoreCase});
  return rewritten;
}

void RegisterCompileActionScriptMethods() {
  using A = TDelphiCompilerAction;
  // Binds script-visible method names to lambdas that receive the action and the typed arguments.
  // The names in braces belong to the parameters in order, so they must be kept in step with the
  // lambda's signature.
  TRttiMethodTables::Declare<A>([](TMethodTableBuilder<A>& m) {
    m.Method(u"SetVersionInfoKey", [](A& a, String name, String value) { a.SetVersionInfoKey(name, value); },
             {u"Name", u"Value"});
    m.Method(u"GetVersionInfoKey", [](A& a, String name) { return a.GetVersionInfoKey(name); }, {u"Name"});
    m.Method(u"ReloadPackageList", [](A& a) { a.ReloadPackageList(); });
    // The release comes as a variant: the release constants are bytes, which an integer parameter
    // refuses under VBScript.
    m.Method(
        u"SetDelphiVariable",
        [](A& a, Variant version, String name, String value) { a.SetDelphiVariable(version.AsInteger(), name, value); },
        {u"Version", u"Name", u"Value"});
  });
  auto scripting = CoreScriptingService();
  // The second step makes the methods declared above known to the scripting service. The names are
  // repeated as text, so a method added or renamed above must be changed here as well. The service
  // pointer is used unchecked, which means the service has to exist before this function is
  // called.
  for (const Char* method : {u"SetVersionInfoKey", u"GetVersionInfoKey", u"ReloadPackageList", u"SetDelphiVariable"})
    scripting->RegisterMethod(A::StaticClassInfo(), method, String());
}

}  // namespace ql::delphipack
