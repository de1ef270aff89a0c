// The global Delphi options and the IDEs' registry paths.
#include "packages/delphi/options/DelphiOptions.h"

#include <cstdlib>
#include <utility>

#include "core/appservices/options/Def.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/foundation/Utils.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/FileLock.h"
#include "platform/win/Registry.h"

namespace ql::delphipack {

// Indexed by the release's ordinal and separate from FReadEnvVars in the options object. Changing
// a flag on the object does not reach this array until the INI file is saved and GetSomeOptions
// runs again.
std::array<bool, kCompilerVersionCount> ReadDelphiEnvVars{};

namespace {

using V = TCompilerVersion;
using P = TPlatform;

// Must equal the text returned by TQLDelphiOptions::GetOptionKey, because GetSomeOptions reads the
// flags directly from this section without going through the options object.
constexpr const Char* kSection = u"BorlandDelphi";
constexpr uint32_t kIniMutexWaitMs = 40000;

// Every library-path property: the stored keys in their write order, then the two that exist only
// as properties.
constexpr TLibraryPathKey kPathKeys[] = {
    {u"BCB3LibraryPath", V::BCB3, P::Win32},
    {u"BCB4LibraryPath", V::BCB4, P::Win32},
    {u"BCB5LibraryPath", V::BCB5, P::Win32},
    {u"BCB6LibraryPath", V::BCB6, P::Win32},
    {u"D3LibraryPath", V::Delphi3, P::Win32},
    {u"D4LibraryPath", V::Delphi4, P::Win32},
    {u"D5LibraryPath", V::Delphi5, P::Win32},
    {u"D6LibraryPath", V::Delphi6, P::Win32},
    {u"D7LibraryPath", V::Delphi7, P::Win32},
    {u"D2005LibraryPath", V::Delphi2005, P::Win32},
    {u"D2006LibraryPath", V::Delphi2006, P::Win32},
    {u"D2007LibraryPath", V::Delphi2007, P::Win32},
    {u"D2009LibraryPath", V::Delphi2009, P::Win32},
    {u"D2010LibraryPath", V::Delphi2010, P::Win32},
    {u"DXELibraryPath", V::DelphiXE, P::Win32},
#define QL_KEYS3(stem, v) \
  {stem u"Win32", v, P::Win32}, {stem u"Win64", v, P::Win64}, { stem u"OSX32", v, P::OSX32 }
    QL_KEYS3(u"DXE2LibraryPath", V::DelphiXE2),
    QL_KEYS3(u"DXE3LibraryPath", V::DelphiXE3),
    QL_KEYS3(u"DXE4LibraryPath", V::DelphiXE4),
    QL_KEYS3(u"DXE5LibraryPath", V::DelphiXE5),
    QL_KEYS3(u"DXE6LibraryPath", V::DelphiXE6),
    QL_KEYS3(u"DXE7LibraryPath", V::DelphiXE7),
    QL_KEYS3(u"DXE8LibraryPath", V::DelphiXE8),
    QL_KEYS3(u"D10SeattleLibraryPath", V::Delphi10Seattle),
    QL_KEYS3(u"D10BerlinLibraryPath", V::Delphi10Berlin),
    QL_KEYS3(u"D10TokyoLibraryPath", V::Delphi10Tokyo),
    {u"D10TokyoLibraryPathLinux64", V::Delphi10Tokyo, P::Linux64},
    QL_KEYS3(u"D10RioLibraryPath", V::Delphi10_3),
    {u"D10RioLibraryPathOSX64", V::Delphi10_3, P::OSX64},
    {u"D10RioLibraryPathLinux64", V::Delphi10_3, P::Linux64},
    QL_KEYS3(u"D10SydneyLibraryPath", V::Delphi10_4),
    {u"D10SydneyLibraryPathOSX64", V::Delphi10_4, P::OSX64},
    {u"D10SydneyLibraryPathLinux64", V::Delphi10_4, P::Linux64},
    QL_KEYS3(u"D11LibraryPath", V::Delphi11),
    {u"D11LibraryPathOSX64", V::Delphi11, P::OSX64},
    {u"D11LibraryPathOSXArm64", V::Delphi11, P::OSXARM64},
    {u"D11LibraryPathLinux64", V::Delphi11, P::Linux64},
#undef QL_KEYS3
#define QL_KEYS6(stem, v)                                                                     \
  {stem u"Win32", v, P::Win32}, {stem u"Win64", v, P::Win64}, {stem u"Win64x", v, P::Win64x}, \
      {stem u"OSX64", v, P::OSX64}, {stem u"OSXArm64", v, P::OSXARM64}, {                     \
    stem u"Linux64", v, P::Linux64                                                            \
  }
    QL_KEYS6(u"D12LibraryPath", V::Delphi12),
    QL_KEYS6(u"D13LibraryPath", V::Delphi13),
#undef QL_KEYS6
    {u"D12LibraryPathOSX32", V::Delphi12, P::OSX32},
    {u"D13LibraryPathOSX32", V::Delphi13, P::OSX32},
};
constexpr size_t kAllPathKeys = std::size(kPathKeys);
// Leaves out the last two rows of the table, the OSX32 paths of Delphi 12 and 13, which are
// properties without an INI key. New stored keys therefore belong above those two rows.
constexpr size_t kStoredPathKeys = kAllPathKeys - 2;
// 15 single rows up to Delphi XE, 30 for XE2 to 10 Tokyo plus its Linux64 row, 5 each for 10.3 and
// 10.4, 6 for Delphi 11 and 12 for Delphi 12 and 13 make 74. A change to the table must update
// this number.
static_assert(kStoredPathKeys == 74, "the stored library-path keys");

// The releases with an environment-variable flag, in the order the keys are written.
constexpr std::pair<V, const Char*> kEnvKeys[] = {
    {V::BCB6, u"ReadBCB6EnvVars"},
    {V::Delphi6, u"ReadD6EnvVars"},
    {V::Delphi7, u"ReadD7EnvVars"},
    {V::Delphi2005, u"ReadD9EnvVars"},
    {V::Delphi2006, u"ReadD2006EnvVars"},
    {V::Delphi2007, u"ReadD2007EnvVars"},
    {V::Delphi2009, u"ReadD2009EnvVars"},
    {V::Delphi2010, u"ReadD2010EnvVars"},
    {V::DelphiXE, u"ReadDXEEnvVars"},
    {V::DelphiXE2, u"ReadDXE2EnvVars"},
    {V::DelphiXE3, u"ReadDXE3EnvVars"},
    {V::DelphiXE4, u"ReadDXE4EnvVars"},
    {V::DelphiXE5, u"ReadDXE5EnvVars"},
    {V::DelphiXE6, u"ReadDXE6EnvVars"},
    {V::DelphiXE7, u"ReadDXE7EnvVars"},
    {V::DelphiXE8, u"ReadDXE8EnvVars"},
    {V::Delphi10Seattle, u"ReadD10SeattleEnvVars"},
    {V::Delphi10Berlin, u"ReadD10BerlinEnvVars"},
    {V::Delphi10Tokyo, u"ReadD10TokyoEnvVars"},
    {V::Delphi10_3, u"ReadD10RioEnvVars"},
    {V::Delphi10_4, u"ReadD10SydneyEnvVars"},
    {V::Delphi11, u"ReadD11EnvVars"},
    {V::Delphi12, u"ReadD12EnvVars"},
    {V::Delphi13, u"ReadD13EnvVars"},
};

// The platform as the IDE's registry folders and this object's keys spell it ("OSXArm64").
String LibraryPlatformName(P platform) {
  return platform == P::OSXARM64 ? String(u"OSXArm64") : PlatformToString(platform);
}

String RegistryString(win::HKEY root, const String& key, StringView name) {
  // An empty key is how LibraryRegistryKey says that a release has no location, so the registry is
  // not asked. A missing value also comes back empty, and callers cannot tell the two apart.
  if (key.empty()) return String();
  try {
    return win::TRegistry::GetString(root, key, name).value_or(String());
  } catch (const win::ERegistryError&) {
    return String();  // an unreadable hive holds nothing for us
  }
}

// The user's locale as a Windows locale id, from the process locale's language and territory.
int32_t UserDefaultLocaleId() {
  static const std::pair<const char*, int32_t> kIds[] = {
      {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129}, {"en_IE", 6153},
      {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055}, {"fr_FR", 1036}, {"fr_CA", 3084}, {"es_ES", 3082},
      {"it_IT", 1040}, {"nl_NL", 1043}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"ja_JP", 1041}, {"zh_CN", 2052},
      {"ru_RU", 1049}, {"pl_PL", 1045}, {"sv_SE", 1053}, {"da_DK", 1030}, {"nb_NO", 1044}, {"fi_FI", 1035}};
  // The variables are tried in order of precedence, and an unset or empty one is passed over.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    const std::string locale(value);
    // Only the first five characters count, so "de_AT.UTF-8" matches "de_AT" and gives 3079. A
    // bare "de" matches nothing.
    for (const auto& [name, id] : kIds)
      if (locale.compare(0, 5, name) == 0) return id;
    // The first variable with a value decides, even if its locale is not in the table. With LC_ALL
    // set to "C", LANG is not looked at and the result is 1033.
    break;
  }
  return 1033;
}

void ReportWarning(const String& text) {
  ICorePackageLoaderServicePtr loader = CorePackageLoaderService();
  // Without a loader service or a registered callback the warning is dropped silently, so callers
  // must not depend on it being seen.
  TPackageLoadErrorCallback callback = loader ? loader->GetErrorCallback() : nullptr;
  if (callback) callback(erCustomErrorMessage, String(), text);
}

}  // namespace

String LibraryRegistryKey(TCompilerVersion version, TPlatform platform) {
  // The range check comes first because the ordinal is used for the lookups below. BCB7 is ruled
  // out separately, having no library key here.
  if (!IsValidCompilerVersion(Ord(version)) || version == V::BCB7) return String();
  // The version number in the key is worked out from the distance to BCB3: BCB3 itself gives 0 + 3
  // and thus "3.0". This needs the C++Builder releases up to BCB6 to have consecutive ordinals.
  if (IsCBuilder(version))
    return u"Software\\Borland\\C++Builder\\" + IntToStr(Ord(version) - Ord(V::BCB3) + 3) + u".0\\Library";
  String key = String(CompilerVersionInfo(version).RegistryKey) + u"\\Library";
  // From XE2 on each platform has a subfolder of its own, such as "\OSXArm64" for OSXARM64. Older
  // releases ignore the platform, so every platform gives them the same key. The comparison
  // depends on the enumeration being in release order.
  if (version >= V::DelphiXE2) {
    key += u"\\" + LibraryPlatformName(platform);
  }
  return key;
}

String GetLibraryPathFromRegistry(TCompilerVersion version, TPlatform platform) {
  return RegistryString(win::HKEY_CURRENT_USER, LibraryRegistryKey(version, platform),
                        version == V::Delphi3 ? u"SearchPath" : u"Search Path");
}

String GetDebugDCUPathFromRegistry(TCompilerVersion version, TPlatform platform) {
  return RegistryString(win::HKEY_CURRENT_USER, LibraryRegistryKey(version, platform), u"Debug DCU Path");
}

String GetTranslatedLibraryPathFromRegistry(TCompilerVersion version, TPlatform platform) {
  // Earlier releases are answered without touching the registry.
  if (version < V::Delphi2010) return String();
  return RegistryString(win::HKEY_CURRENT_USER, LibraryRegistryKey(version, platform), u"Translated Library Path");
}

// The span stops before the two rows that exist only as properties, so loading, saving and the
// lookup in GetDelphiLibraryPath never meet them.
std::span<const TLibraryPathKey> LibraryPathKeys() { return std::span(kPathKeys, kStoredPathKeys); }

// GetPlatformLibraryPath uses this as its lower bound. The results agree with the first row of
// each platform in kPathKeys, so a new platform needs both rows there and a case here; without the
// case it would be accepted from Delphi 3 on.
TCompilerVersion FirstVersionWithLibraryPath(TPlatform platform) {
  switch (platform) {
    case P::Win64:
    case P::OSX32: return V::DelphiXE2;
    case P::Linux64: return V::Delphi10Tokyo;
    case P::OSX64: return V::Delphi10_3;
    case P::OSXARM64: return V::Delphi11;
    case P::Win64x: return V::Delphi12;
    default: return V::Delphi3;
  }
}

// The environment-variable flags are not published here; they are reached through
// GetReadEnvironmentVars and SetReadEnvironmentVars.
QL_DEFINE_CLASS(TQLDelphiOptions, TQLOptionsObject) {
  b.Bool(u"UseRegForLibraryPath", &TQLDelphiOptions::GetUseReg, &TQLDelphiOptions::SetUseReg);
  b.Integer(u"DefaultCodePage", &TQLDelphiOptions::GetDefaultCodePage, &TQLDelphiOptions::SetDefaultCodePage);
  b.Integer(u"DefaultLocale", &TQLDelphiOptions::GetDefaultLocale, &TQLDelphiOptions::SetDefaultLocale);
  b.Enum<TCompilerVersion>(u"DefaultCompilerVersion", &TQLDelphiOptions::GetDefaultCompilerVersion,
                           &TQLDelphiOptions::SetDefaultCompilerVersion);
  // The INI file calls this value "ResCompiler", so the property name and the stored key differ.
  b.String(u"ResourceCompilerLocation", &TQLDelphiOptions::GetResourceCompilerLocation,
           &TQLDelphiOptions::SetResourceCompilerLocation);
  // Expands to one b.String call per row of kPathKeys, in table order. Each index gets its own
  // instantiation of the getter and setter, so a new row becomes a property without further code.
  // It runs over all rows, including the two that are not stored.
  [&]<size_t... I>(std::index_sequence<I...>) {
    (b.String(kPathKeys[I].Name, &TQLDelphiOptions::GetKeyedLibraryPath<I>, &TQLDelphiOptions::SetKeyedLibraryPath<I>),
     ...);
  }
  (std::make_index_sequence<kAllPathKeys>{});
}

// The bodies of these two templates live in this source file, so the accessors can be instantiated
// only here, where the class definition above uses them.
template <size_t I>
String TQLDelphiOptions::GetKeyedLibraryPath() const {
  // Reads the slot directly, without the version check of GetPlatformLibraryPath; the rows of the
  // table supply the release and platform.
  return PathSlot(kPathKeys[I].Version, kPathKeys[I].Platform);
}

template <size_t I>
void TQLDelphiOptions::SetKeyedLibraryPath(const String& value) {
  Change(PathSlot(kPathKeys[I].Version, kPathKeys[I].Platform), value);
}

TQLDelphiOptions::TQLDelphiOptions() {
  FOptionType = ktUser;
  // Fills the slots at once, so the paths are there even if LoadOptions never runs. With the
  // registry in use, LoadOptions leaves these values alone, which means that later changes in an
  // IDE do not show up in this object.
  for (const TLibraryPathKey& key : LibraryPathKeys())
    PathSlot(key.Version, key.Platform) = GetLibraryPathFromRegistry(key.Version, key.Platform);
  // The system's code page and locale replace the initial values from the class declaration. A
  // later LoadOptions overwrites both, falling back to 1252 and 3081 for missing keys, not to the
  // values set here.
  FDefaultCodePage = TEncoding::ANSI()->CodePage();
  FDefaultLocale = UserDefaultLocaleId();
}

TQLOptionsObjectClassRef TQLDelphiOptions::GetClass() const { return OptionsClassOf<TQLDelphiOptions>(); }

String TQLDelphiOptions::GetPlatformLibraryPath(TPlatform platform, TCompilerVersion version) const {
  // Both checks come before PathSlot, which indexes the array without one of its own. Linux64 with
  // Delphi XE8, for example, raises because Linux64 starts with 10 Tokyo.
  if (version < FirstVersionWithLibraryPath(platform) || !IsValidCompilerVersion(Ord(version)))
    throw EArgumentOutOfRangeException(u"Invalid compiler version for " + LibraryPlatformName(platform) +
                                       u" library path");
  return PathSlot(version, platform);
}

void TQLDelphiOptions::SetPlatformLibraryPath(TPlatform platform, TCompilerVersion version, const String& value) {
  // The returned path is discarded; the call is made for its exception, which leaves the slot
  // unchanged.
  GetPlatformLibraryPath(platform, version);  // the same check and message
  Change(PathSlot(version, platform), value);
}

String TQLDelphiOptions::LocateMicrosoftResourceCompiler() {
  struct TCandidate {
    const Char* Key;
    const Char* Value;
    const Char* Tail;
  };
  // Ordered from the newest release to the oldest, and the first hit wins. The 6.0 entry has
  // another value name and another folder below it.
  static const TCandidate kCandidates[] = {
      {u"SOFTWARE\\Microsoft\\VisualStudio\\10.0\\Setup\\VS", u"VS7CommonDir", u"Tools/Bin/RC.exe"},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\9.0\\Setup\\VS", u"VS7CommonDir", u"Tools/Bin/RC.exe"},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\8.0\\Setup\\VS", u"VS7CommonDir", u"Tools/Bin/RC.exe"},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\7.1\\Setup\\VS", u"VS7CommonDir", u"Tools/Bin/RC.exe"},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\7.0\\Setup\\VS", u"VS7CommonDir", u"Tools/Bin/RC.exe"},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup", u"VSCommonDir", u"MSDev98/Bin/RC.exe"},
  };
  for (const TCandidate& c : kCandidates) {
    String folder = RegistryString(win::HKEY_LOCAL_MACHINE, c.Key, c.Value);
    if (folder.empty()) continue;
    // The stored folder may or may not end in a separator, and one is added only when missing:
    // "C:/VS/Common7" and "C:/VS/Common7/" lead to the same file name. Calling back() needs the
    // empty check before it.
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    const String file = folder + c.Tail;
    // A registry entry can outlast the installation, so a folder without the program does not end
    // the search.
    if (winfiles::FileExists(ToUtf8(file))) return file;
  }
  return String();
}

void TQLDelphiOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FDefaultCodePage = reader->ReadInteger(u"DefaultCodePage", 1252);
  FDefaultLocale = reader->ReadInteger(u"DefaultLocale", 3081);
  // Has to be read before the paths, since it decides below whether they are taken from the INI
  // file.
  FUseReg = reader->ReadBool(u"UseRegForLibraryPath", true);
  // Sets only the object's own flags; the global ReadDelphiEnvVars is filled by GetSomeOptions.
  for (const auto& [version, key] : kEnvKeys) FReadEnvVars[Ord(version)] = reader->ReadBool(key, false);
  // The default is an ordinary argument, so the registry and disk search runs on every load, even
  // when the key is present.
  FResourceCompilerLocation = reader->ReadString(u"ResCompiler", LocateMicrosoftResourceCompiler());
  String name = reader->ReadString(u"DefaultCompilerVersion", u"Delphi10Tokyo");
  // A missing key gives Delphi 10 Tokyo through the default above, whereas a key that is present
  // but empty gives Delphi XE8.
  if (name.empty()) name = u"DelphiXE8";
  // A name no release has falls back to the default of a missing key.
  if (!TryCompilerVersionFromName(name, FDefaultCompilerVersion)) FDefaultCompilerVersion = V::Delphi10Tokyo;
  // A path without a key falls back to the registry value, so switching the registry off starts
  // from the IDE's own paths. With the registry in use, the path keys in the INI file are ignored.
  if (!FUseReg) {
    for (const TLibraryPathKey& key : LibraryPathKeys())
      PathSlot(key.Version, key.Platform) =
          reader->ReadString(key.Name, GetLibraryPathFromRegistry(key.Version, key.Platform));
  }
}

void TQLDelphiOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteBool(u"UseRegForLibraryPath", FUseReg);
  for (const auto& [version, key] : kEnvKeys) writer->WriteBool(key, FReadEnvVars[Ord(version)]);
  writer->WriteInteger(u"DefaultCodePage", FDefaultCodePage);
  writer->WriteInteger(u"DefaultLocale", FDefaultLocale);
  // Stored by name, not by ordinal, which is the form LoadOptions turns back into a release.
  writer->WriteString(u"DefaultCompilerVersion", CompilerVersionName(FDefaultCompilerVersion));
  writer->WriteString(u"ResCompiler", FResourceCompilerLocation);
  // Paths that came from the registry are not written, so the file gets path keys only while the
  // paths are kept here.
  if (FUseReg) return;
  for (const TLibraryPathKey& key : LibraryPathKeys())
    writer->WriteString(key.Name, PathSlot(key.Version, key.Platform));
}

std::shared_ptr<TQLDelphiOptions> DelphiOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  // Null also when the service returns no object or one of another class, so callers have to test
  // the result.
  return std::dynamic_pointer_cast<TQLDelphiOptions>(
      service->GetOptionsObject(TQLDelphiOptions::GetCategory(), TQLDelphiOptions::GetName()));
}

bool UseRegistryForLibraryPath() {
  const std::shared_ptr<TQLDelphiOptions> options = DelphiOptions();
  return options ? options->GetUseReg() : true;
}

String GetDelphiLibraryPath(TCompilerVersion version, TPlatform platform) {
  const std::shared_ptr<TQLDelphiOptions> options = DelphiOptions();
  // An empty result can mean that the registry is in use, that there is no options object or that
  // the release has no path. Callers that need to know which must ask UseRegistryForLibraryPath.
  if (!options || options->GetUseReg() || !IsValidCompilerVersion(Ord(version)) || version == V::BCB7) return String();
  // Releases before XE2 keep one path for every platform.
  if (version < V::DelphiXE2) return options->GetWin32LibraryPath(version);
  // Searching the stored keys first keeps GetPlatformLibraryPath from raising for a pair that does
  // not exist. Delphi 12 with OSX32 gives an empty path, since that row is outside the span.
  for (const TLibraryPathKey& key : LibraryPathKeys())
    if (key.Version == version && key.Platform == platform) return options->GetPlatformLibraryPath(platform, version);
  return String();
}

String ReadEnvVarsKey(TCompilerVersion version) {
  // The key cannot be composed from the release's name: Delphi 2005, for example, has
  // "ReadD9EnvVars".
  for (const auto& [v, key] : kEnvKeys)
    if (v == version) return key;
  return String();
}

void GetSomeOptions() { GetSomeOptions(kIniMutexWaitMs); }

void GetSomeOptions(uint32_t waitMs) {
  // Cleared before the lock is requested, so a time-out leaves no flags from an earlier call
  // behind.
  ReadDelphiEnvVars.fill(false);
  const String fileName = GetProductUserIniFileName();
  // Declared before the INI object and so destroyed after it, which keeps the lock in place for
  // the whole read.
  win::TFileLock lock;
  lock.Acquire(fileName, waitMs);
  TMemIniFile ini(fileName);
  for (const auto& [version, key] : kEnvKeys) ReadDelphiEnvVars[Ord(version)] = ini.ReadBool(kSection, key, false);
}

bool GetSomeOptionsOrWarn(uint32_t waitMs) {
  try {
    GetSomeOptions(waitMs);
    return true;
  } catch (const Exception& e) {
    // A failure can come after some flags have been read, so they are cleared again to avoid a
    // partial set.
    ReadDelphiEnvVars.fill(false);
    ReportWarning(u"WARNING : Delphi options not read, no IDE environment variables are imported : " + e.Message());
    return false;
  }
}

void RegisterOptions(bool /*isIDE*/) {
  // The option pages belong to the IDE, which this host is not.
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLDelphiOptions>(), u"DELPHI");
  // The result can be ignored because a failure has already been reported and the flags are then
  // all false. The options class is registered before this, so it is available either way.
  GetSomeOptionsOrWarn(kIniMutexWaitMs);
}

}  // namespace ql::delphipack
