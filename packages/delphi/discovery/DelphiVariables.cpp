// Installation discovery and the IDE variable table.
#include "packages/delphi/discovery/DelphiVariables.h"

#include <array>
#include <optional>
#include <mutex>
#include <shared_mutex>

#include "base/Exception.h"
#include "base/Format.h"
#include "core/appservices/packages/Context.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellFolders.h"

namespace ql::delphipack {

namespace {

using V = TCompilerVersion;
using TLines = std::vector<std::pair<String, String>>;

// Finds the installed Delphi versions in the registry and publishes their paths in two places:
// system variables, through the package load context, and a table of IDE variables for each
// version. InitSystemVariables drives this by probing one version after another; for each it
// writes defaults first and then the user's own IDE settings over them. ExpandVariables later
// replaces $(name) references from that table, and an overlay can supply values for a single run.
// The table is shared by the whole process, so its readers take the lock shared and its writers
// take it exclusively.
std::shared_mutex& TableLock() {
  static std::shared_mutex lock;
  return lock;
}
// Indexed by the version's ordinal, which callers check with IsValidCompilerVersion before they
// index. Callers must hold TableLock while they use the returned reference. Lines keep the order
// in which they were added, and ExpandVariables depends on that order.
std::array<TLines, kCompilerVersionCount>& Table() {
  static std::array<TLines, kCompilerVersionCount> table;
  return table;
}

// Every occurrence of the pattern, ASCII case ignored.
String ReplaceAllText(StringView text, StringView pattern, StringView value) {
  // An empty pattern matches at every position without moving forward, so the loop would not end.
  if (pattern.empty()) return String(text);
  // Positions found in the lowered copy are used to cut the original text, which requires that
  // lowering keeps the length.
  const String lower = AsciiLower(text), lowerPattern = AsciiLower(pattern);
  String out;
  size_t from = 0;
  for (size_t at = lower.find(lowerPattern); at != String::npos; at = lower.find(lowerPattern, from)) {
    out.append(text.substr(from, at - from)).append(value);
    // The search goes on behind the match in the source text, so an inserted value is not searched
    // again. A value that contains its own pattern therefore cannot cause an endless loop.
    from = at + pattern.size();
  }
  return out.append(text.substr(from));
}

String WithoutTrailingDelimiter(String path) {
  while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

// A registry error reads as a missing value, so one unreadable key does not stop the discovery.
std::optional<String> RegString(win::HKEY root, const String& key, StringView name) {
  try {
    return win::TRegistry::GetString(root, key, name);
  } catch (const win::ERegistryError&) {
    return std::nullopt;
  }
}

// A missing key and a registry error both give an empty list, and the loops over it then do
// nothing.
std::vector<String> RegValueNames(win::HKEY root, const String& key) {
  try {
    return win::TRegistry::GetValueNames(root, key).value_or(std::vector<String>());
  } catch (const win::ERegistryError&) {
    return {};
  }
}

// Throws when the system call fails or returns an empty path, so callers need no check of their
// own.
String ShellFolder(int csidl, const Char* what) {
  String path;
  const int result = win::GetShellFolderPath(csidl, path);
  if (result != 0 || path.empty())
    throw Exception(Format(u"Unable to get %s folder path for user : %d", String(what), result));
  // Callers append folder names directly and rely on this closing slash.
  if (path.back() != u'/') path += u'/';
  return path;
}

String BdsKey(V version) { return CompilerVersionToBDSVersionString(version); }

// "Software\<maker>\BDS\<key>" as the IDE's user settings name it.
String UserIdeKey(V version) {
  // The comparisons here and below need the version enum to be declared in release order.
  if (version <= V::Delphi7) return u"Software\\Borland\\Delphi\\" + BdsKey(version);
  // Versions up to 2007 use Borland, those after it up to 2010 use CodeGear, and XE onwards uses
  // Embarcadero.
  const Char* maker = version <= V::Delphi2007 ? u"Borland" : version <= V::Delphi2010 ? u"CodeGear" : u"Embarcadero";
  return u"Software\\" + String(maker) + u"\\BDS\\" + BdsKey(version);
}

// The IDE's own override of one of its folders, else the folder under the documents folder.
String IdeFolder(V version, const Char* valueName, const String& fallback) {
  // The maker is fixed here because RegisterIdeVariables asks for these folders only from XE6 on,
  // where UserIdeKey names the same maker. An empty override counts as none.
  const std::optional<String> value =
      RegString(win::HKEY_CURRENT_USER, u"Software\\Embarcadero\\BDS\\" + BdsKey(version) + u"\\Environment Variables",
                valueName);
  return value && !value->empty() ? *value : fallback;
}

// Keeps only a reference to the context, which must outlive this object.
class TDiscovery {
 public:
  explicit TDiscovery(IPackageLoadContext& context) : FContext(context) {}

  // Order matters: RegisterIdeVariables writes defaults, and the three readers after it replace
  // them, because setting an existing name overwrites its value. Moving a reader up would let the
  // defaults win over the user's settings.
  void Probe(V version) {
    const String key = CompilerVersionInfo(version).RegistryKey;
    // A version without a registry key cannot be looked up and is skipped.
    if (key.empty()) return;
    std::optional<String> rootDir;
    try {
      if (!win::TRegistry::KeyExists(win::HKEY_LOCAL_MACHINE, key)) return;
      rootDir = win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, key, u"RootDir");
    } catch (const win::ERegistryError&) {
      // If the registry cannot be read, the version counts as not installed and the next one is
      // still probed.
      return;
    }
    if (!rootDir || rootDir->empty()) return;
    // Trimmed because the paths below are built by appending parts such as /bin/dcc32.exe.
    const String root = WithoutTrailingDelimiter(*rootDir);
    RegisterSystemVariables(version, root);
    RegisterIdeVariables(version, root);
    if (ReadDelphiEnvVars[Ord(version)]) ReadEnvironment(version);
    if (version >= V::Delphi2010) ReadRtlLanguage(version);
    if (version >= V::DelphiXE5) ReadPlatformSDKDefaults(version);
  }

 private:
  void System(const String& name, const String& value, const String& description) {
    FContext.AddSystemVariable(name, value, description);
  }

  void RegisterSystemVariables(V version, const String& root) {
    const String prefix = CompilerVersionToVariablePrefix(version);
    const String name = CompilerVersionString(version);
    auto compiler = [&](const Char* suffix, const Char* file, const String& what) {
      System(prefix + suffix, root + file, u"The path to the " + name + what);
    };
    System(prefix + u"DIR", root, u"The directory where " + name + u" is installed");
    // The name without a suffix and the WIN32 name point to the same file.
    compiler(u"", u"/bin/dcc32.exe", u" command line compiler");
    compiler(u"WIN32", u"/bin/dcc32.exe", u" Win32 command line compiler");
    // The resource compiler's file changes with the version: brcc32 before 2010, rc for 2010 and
    // XE, cgrc from XE2. The variable keeps its _BRCC32 suffix for all of them, so users of the
    // name need not know which one is installed.
    const Char* rc = version < V::Delphi2010 ? u"/bin/brcc32.exe" : version <= V::DelphiXE ? u"/bin/rc.exe"
                                                                                           : u"/bin/cgrc.exe";
    compiler(u"_BRCC32", rc, u" Resource compiler");
    if (version >= V::DelphiXE2) {
      compiler(u"WIN64", u"/bin/dcc64.exe", u" Win64 command line compiler");
      compiler(u"OSX32", u"/bin/dccosx.exe", u" OSX32 command line compiler");
    }
    if (version >= V::Delphi10Tokyo) compiler(u"LINUX64", u"/bin/dcclinux64.exe", u" LINUX64 command line compiler");
    if (version >= V::Delphi10_3) {
      compiler(u"OSX64", u"/bin/dccosx64.exe", u" OSX64 command line compiler");
      compiler(u"OSXARM64", u"/bin/dccosxarm64.exe", u" OSX ARM 64 command line compiler");
    }
    // These come from the bin64 folder and stand beside the bin entries above without replacing
    // them.
    if (version >= V::Delphi12) {
      compiler(u"WIN32_x64", u"/bin64/dcc32.exe", u" Win32 command line compiler (x64 binary)");
      compiler(u"WIN64_x64", u"/bin64/dcc64.exe", u" Win64 command line compiler(x64 binary)");
    }
  }

  void RegisterIdeVariables(V version, const String& root) {
    // A reference to the system variable that RegisterSystemVariables adds, not the path itself.
    // BDS below gets the literal root instead.
    const String dir = u"%" + CompilerVersionToVariablePrefix(version) + u"DIR%";
    // Writes to the version's table only; nothing set here becomes a system variable.
    auto set = [&](const Char* n, const String& value) { TDelphiVariables::RegisterOrSetVariable(version, n, value); };
    set(u"DELPHI", dir);
    if (version >= V::Delphi2005) set(u"BDS", root);
    if (version >= V::DelphiXE) {
      set(u"BCB", dir);
      set(u"BDSLIB", dir + u"/lib");
      set(u"BDSBIN", dir + u"/bin");
      set(u"BDSINCLUDE", dir + u"/include");
    }
    // The IDE spells it with three O.
    if (version >= V::DelphiXE && version <= V::DelphiXE7)
      set(u"CG_BOOST_ROOOT", dir + (version == V::DelphiXE7 ? u"/include/boost_1_55" : u"/include/boost_1_39"));
    if (version >= V::DelphiXE2) {
      set(u"TroveCompiler", CompilerVersionToTroveString(version));
      set(u"TroveCache", u"$(APPDATA)/.trove/packages");
      set(u"Trove", u"$(TroveCache)/$(TroveCompiler)/$(Platform)");
      set(u"TroveSearch", u"");
    }
    // Older versions need none of the folders below. Leaving here also spares them the folder
    // lookups, which throw on failure.
    if (version < V::Delphi2005) return;
    const String docs = UserDocumentsFolder(), publicDocs = PublicDocumentsFolder();
    // For XE5 the user folder is the documents folder plus Rad Studio/ and the version key; from
    // XE6 on, Embarcadero/Studio/ takes the middle place.
    const String studio = version <= V::DelphiXE5 ? u"Rad Studio/" : u"Embarcadero/Studio/";
    if (version >= V::DelphiXE6) set(u"BDSPLATFORMSDKSDIR", GetPlatformSDKsDIR(version));
    set(u"BDSUSERDIR", docs + studio + BdsKey(version));
    set(u"BDSPROJECTSDIR", docs + studio + u"Projects");
    set(u"BDSCOMMONDIR", publicDocs + studio + BdsKey(version));
    if (version >= V::DelphiXE8) set(u"BDSCatalogRepository", GetCatalogRepositoryPath(version));
    if (version >= V::Delphi10Tokyo) set(u"BDSCatalogRepositoryAllUsers", GetCatalogRepositoryAllUsersPath(version));
    set(u"LANGDIR", u"");
    // An empty value still defines the name, so $(CC_SUFFIX) expands to nothing instead of staying
    // in the text.
    if (version >= V::Delphi12) set(u"CC_SUFFIX", u"");
  }

  void ReadEnvironment(V version) {
    const String key = UserIdeKey(version) + u"\\Environment Variables";
    for (const String& name : RegValueNames(win::HKEY_CURRENT_USER, key)) {
      // The user's Path override is left out, so it becomes neither a system variable nor an IDE
      // variable.
      if (name.empty() || SameText(name, u"Path")) continue;
      // A value that cannot be read is registered as empty, not skipped.
      const String value = RegString(win::HKEY_CURRENT_USER, key, name).value_or(String());
      System(name, value, Format(u"%s Environment variable: %s", CompilerVersionString(version), name));
      // Replaces a default of the same name, for example a BDSCOMMONDIR that the user has
      // redirected.
      TDelphiVariables::RegisterOrSetVariable(version, name, value);
    }
  }

  void ReadRtlLanguage(V version) {
    // Probe already checks the version; this guards against a new caller that does not.
    if (version < V::Delphi2010) throw EArgumentOutOfRangeException(u"Invalid compiler version for GetRTLLanguage");
    const Char* maker = version == V::Delphi2010 ? u"CodeGear" : u"Embarcadero";
    const String key = u"Software\\" + String(maker) + u"\\BDS\\" + BdsKey(version) + u"\\MUI";
    const String folder = RegString(win::HKEY_CURRENT_USER, key, u"Translated Library Directory").value_or(String());
    // Without a translated library folder, the empty LANGDIR from RegisterIdeVariables or a value
    // from the user's environment stays in force.
    if (folder.empty()) return;
    System(u"LANGDIR", folder, Format(u"%s RTL Language", CompilerVersionString(version)));
    TDelphiVariables::RegisterOrSetVariable(version, u"LANGDIR", folder);
  }

  void ReadPlatformSDKDefaults(V version) {
    if (version < V::DelphiXE5)
      throw EArgumentOutOfRangeException(u"Invalid compiler version for AddPlatformSDKDefaults");
    const String key = u"Software\\Embarcadero\\BDS\\" + BdsKey(version) + u"\\PlatformSDKs";
    for (const String& name : RegValueNames(win::HKEY_CURRENT_USER, key)) {
      const String value = RegString(win::HKEY_CURRENT_USER, key, name).value_or(String());
      // Empty entries are skipped here, unlike in ReadEnvironment. The prefix keeps these names
      // apart from the IDE's own variables.
      if (!value.empty()) TDelphiVariables::RegisterOrSetVariable(version, u"SDK_" + name, value);
    }
  }

  IPackageLoadContext& FContext;
};

}  // namespace

// Names are compared without regard to case, and a repeated name keeps its first spelling and
// position while taking the new value.
void TDelphiVariableOverlay::Set(const String& name, const String& value) {
  for (auto& [n, v] : FValues)
    if (SameText(n, name)) {
      v = value;
      return;
    }
  FValues.emplace_back(name, value);
}

// Leaves value untouched when the name is missing. ExpandVariables relies on this by passing in
// the table's value as the default.
bool TDelphiVariableOverlay::Find(StringView name, String& value) const {
  for (const auto& [n, v] : FValues)
    if (SameText(n, name)) {
      value = v;
      return true;
    }
  return false;
}

// An invalid version is ignored silently.
void TDelphiVariables::RegisterOrSetVariable(TCompilerVersion version, const String& name, const String& value) {
  if (!IsValidCompilerVersion(Ord(version))) return;
  // Held across both the search and the append, so two threads cannot add the same name twice.
  std::unique_lock lock(TableLock());
  TLines& lines = Table()[Ord(version)];
  for (auto& [n, v] : lines)
    if (SameText(n, name)) {
      v = value;
      return;
    }
  lines.emplace_back(name, value);
}

// Tells an undefined name from one defined as empty, which GetVariable cannot do, since it returns
// an empty string for both.
bool TDelphiVariables::IsVariableDefined(TCompilerVersion version, StringView name) {
  if (!IsValidCompilerVersion(Ord(version))) return false;
  std::shared_lock lock(TableLock());
  for (const auto& [n, v] : Table()[Ord(version)])
    if (SameText(n, name)) return true;
  return false;
}

String TDelphiVariables::GetVariable(TCompilerVersion version, StringView name) {
  if (!IsValidCompilerVersion(Ord(version))) return String();
  std::shared_lock lock(TableLock());
  for (const auto& [n, v] : Table()[Ord(version)])
    if (SameText(n, name)) return v;
  return String();
}

std::vector<std::pair<String, String>> TDelphiVariables::Lines(TCompilerVersion version) {
  if (!IsValidCompilerVersion(Ord(version))) return {};
  std::shared_lock lock(TableLock());
  // Returns a copy made under the lock, so callers can walk it while other threads change the
  // table.
  return Table()[Ord(version)];
}

// Makes one pass in table order, so a reference brought in by a value is expanded only if its own
// line comes later. If X is $(Y)/lib and a later line sets Y to /r, $(X) becomes /r/lib; with Y
// listed first, the result stays $(Y)/lib. Names found in neither the table nor the overlay remain
// in the text.
String TDelphiVariables::ExpandVariables(TCompilerVersion version, StringView text,
                                         const TDelphiVariableOverlay* overlay) {
  String result(text);
  if (result.find(u"$(") == String::npos) return result;
  // Works on a copy, so the lock is not held during the replacements.
  const TLines lines = Lines(version);
  for (const auto& [name, value] : lines) {
    String own = value;
    // A value from the overlay wins over the table's, but is applied at the table line's position.
    if (overlay) overlay->Find(name, own);
    result = ReplaceAllText(result, u"$(" + name + u")", own);
  }
  // The run's own names that the table does not have come last.
  if (overlay)
    for (const auto& [name, value] : overlay->Values()) {
      bool inTable = false;
      for (const auto& line : lines) inTable = inTable || SameText(line.first, name);
      // Names that are in the table were already replaced above with the overlay's value.
      if (!inTable) result = ReplaceAllText(result, u"$(" + name + u")", value);
    }
  return result;
}

void TDelphiVariables::CollectVariableNames(TCompilerVersion version, TStringList& list, bool withType,
                                            bool withDescription) {
  // If both flags are set, the type is added and the description is not.
  for (const auto& [name, value] : Lines(version))
    list.Add(withType ? name + u"=btString" : withDescription ? name + u"=Rad Studio Environment Variable" : name);
}

void TDelphiVariables::Clear() {
  std::unique_lock lock(TableLock());
  // Empties each version's lines but keeps the array, whose size is fixed by the number of
  // versions.
  for (TLines& lines : Table()) lines.clear();
}

String UserDocumentsFolder() { return ShellFolder(win::CSIDL_PERSONAL, u"Documents"); }
String PublicDocumentsFolder() { return ShellFolder(win::CSIDL_COMMON_DOCUMENTS, u"Public Documents"); }

String GetCatalogRepositoryPath(TCompilerVersion version) {
  return IdeFolder(version, u"BDSCatalogRepository",
                   UserDocumentsFolder() + u"Embarcadero/Studio/" + BdsKey(version) + u"/CatalogRepository");
}

String GetCatalogRepositoryAllUsersPath(TCompilerVersion version) {
  return IdeFolder(version, u"BDSCatalogRepositoryAllUsers",
                   PublicDocumentsFolder() + u"Embarcadero/Studio/" + BdsKey(version) + u"/CatalogRepository");
}

// The fallback folder carries no version key, so versions without an override share it.
String GetPlatformSDKsDIR(TCompilerVersion version) {
  return IdeFolder(version, u"BDSPLATFORMSDKSDIR", UserDocumentsFolder() + u"Embarcadero/Studio/SDKs");
}

namespace {
// The versions InitSystemVariables probes, in its order; the options come after the third.
std::vector<V> ProbedVersions() {
  std::vector<V> versions = {V::Delphi3, V::Delphi4, V::Delphi5};
  // Covers every later ordinal, so a newly added version is probed without a change here unless it
  // is a C++Builder one.
  for (int v = Ord(V::Delphi6); v < kCompilerVersionCount; ++v)
    if (!IsCBuilder(static_cast<V>(v))) versions.push_back(static_cast<V>(v));
  return versions;
}
}  // namespace

void InitSystemVariables(IPackageLoadContext& context) {
  TDiscovery discovery(context);
  const std::vector<V> versions = ProbedVersions();
  for (size_t i = 0; i < versions.size(); ++i) {
    // Index 3 is the first entry added by the loop in ProbedVersions, so this runs once, just
    // before that version is probed.
    if (i == 3) GetSomeOptionsOrWarn(40000);
    discovery.Probe(versions[i]);
  }
}

// Lists the keys that Probe would look up, in the same order, whether or not the version is
// installed.
std::vector<String> DiscoveryRegistryKeys() {
  std::vector<String> keys;
  for (V version : ProbedVersions()) {
    const String key = CompilerVersionInfo(version).RegistryKey;
    if (!key.empty()) keys.push_back(key);
  }
  return keys;
}

}  // namespace ql::delphipack
