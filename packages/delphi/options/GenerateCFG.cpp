// Compiler configuration lines.
#include "packages/delphi/options/GenerateCFG.h"

#include "base/Format.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "packages/delphi/discovery/DelphiVariables.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/options/PlatformSDKSupport.h"
#include "packages/delphi/versions/DelphiText.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

namespace {

using V = TCompilerVersion;

constexpr TReplaceFlags kAllNoCase{rfReplaceAll, rfIgnoreCase};
// These limits count characters of the joined values. The switch in front, such as -U or -LU,
// comes on top of them.
constexpr int kPathGroupLimit = 998;
constexpr int kDefineGroupLimit = 249;
constexpr int kPackageLineLimit = 1020;

const Char* PM(bool b) { return b ? u"+" : u"-"; }

// Release tests use explicit lists where an option belongs to scattered releases, and plain
// comparisons elsewhere. The comparisons rely on the order of the enum.
bool In(V version, std::initializer_list<V> versions) {
  for (V v : versions)
    if (v == version) return true;
  return false;
}

// A blank or a quote: something the quoting would strip or add. A plain loop: find_first_of on
// UTF-16 text scans once per character sought.
bool HasBlankOrQuote(StringView text) {
  for (Char c : text)
    if (c == u' ' || c == u'\'' || c == u'"') return true;
  return false;
}

// Single quotes from XE3 on, double quotes before; only texts with a blank are quoted.
String VersionQuote(V version, StringView text) {
  // Most paths leave here unchanged, so the quoting functions only see texts that have a blank or
  // a quote in them.
  if (!HasBlankOrQuote(text)) return String(text);
  return version >= V::DelphiXE3 ? QuoteString(text, true) : DoubleQuoteString(text, true);
}

// Pieces between ";"; the piece after the last ";" only when it is not empty.
std::vector<String> SplitEntries(StringView text) {
  std::vector<String> entries;
  size_t start = 0;
  // Empty pieces in the middle are kept: "a;;b" gives "a", "" and "b", while "a;" gives only "a".
  // An empty text gives no entries at all, a case PathLines handles on its own.
  for (size_t at; (at = text.find(u';', start)) != StringView::npos; start = at + 1)
    entries.emplace_back(text.substr(start, at - start));
  if (start < text.size()) entries.emplace_back(text.substr(start));
  return entries;
}

// Items joined with ";" into groups of at most `limit` units; each group handed to `emit` with a
// ";" closing it when `close`. An item longer than the limit gets a group of its own.
template <class Emit>
void Group(const std::vector<String>& items, size_t limit, bool close, const Emit& emit) {
  String group;
  // The two spare units are for separators the size check below leaves out. With a limit of 998,
  // items of 500 and 498 still share a group: 999 with the ";" between them and 1000 with the
  // closing one.
  group.reserve(limit + 2);
  auto flush = [&] {
    if (close) group += u';';
    emit(Trim(group));
    group.clear();
  };
  // The index moves only when an item has been added. After a flush the same item is tried again
  // on an empty group, which takes an item of any length, so an oversized one cannot loop forever.
  for (size_t i = 0; i < items.size();) {
    if (!group.empty() && items[i].size() + group.size() > limit) {
      flush();
      continue;
    }
    // The test is on the group's text, not on the number of items, so empty items at the start add
    // no separator: "" followed by "a" gives "a". A list of nothing but empty items emits nothing.
    if (!group.empty()) group += u';';
    group += items[i];
    ++i;
  }
  if (!group.empty()) flush();
}

// A temporary option set filled from the project's settings file; none when that fails.
std::shared_ptr<TDelphiCompilerOptions> FromProject(V version, const String& settingsFile, TQLUseProjectSettings areas,
                                                    const String& platformName, const String& configName) {
  IQLDelphiSettingsLoaderPtr loader = CreateSettingsLoader(version);
  if (!loader) return nullptr;  // the C++ Builder releases: as a failed load
  auto options = std::make_shared<TDelphiCompilerOptions>();
  String error;
  // The loader's error text is dropped here. Callers only see a null pointer and carry on with an
  // empty search path or no conditionals, or look elsewhere for the SDK name.
  return loader->LoadSettings(settingsFile, areas, configName, platformName, *options, error) ? options : nullptr;
}

// Reduces the outcome to yes or no and drops the error code; the callers raise their own message
// with the folder's name.
bool MakeDirectory(const String& dir) {
  int error = 0;
  return winfiles::ForceDirectories(ToUtf8(dir), error);
}

// Expanded (errors raised) and made absolute against the project's folder; empty stays empty.
String ResolveDir(ICFGHost& host, const String& value, const String& projectFolder, bool dropTrailingDelimiter) {
  String dir = host.ExpandExpression(Trim(value), true);
  // Removes one closing delimiter, so that a value such as "out\" does not put a backslash right
  // before the closing quote that LibraryDirectoryLines adds.
  if (dropTrailingDelimiter && !dir.empty() && (dir.back() == u'/' || dir.back() == u'\\')) dir.pop_back();
  return dir.empty() ? dir : TPathUtils::ExpandRelativePath(dir, projectFolder, false);
}

void RaiseUnableToCreate(const String& dir, bool unit = false) {
  throw Exception(Format(
      unit ? u"Unable to create the unit output directory [%s]." : u"Unable to create the output directory [%s].",
      dir));
}

// The library path's entries, unquoted and then quoted the release's way.
std::vector<String> LibraryPath(IDelphiCompilerOptions& options, ICFGHost& host, const String& settingsFile, V version,
                                TPlatform platform, const String& platformName, const String& configName) {
  String lib;
  // Either the release's own library path, from the registry or from the kept options as the user
  // chose, or the path given in these options. The two are not merged.
  if (options.GetAlwaysUseDelphiLibraryPath())
    lib = UseRegistryForLibraryPath() ? GetLibraryPathFromRegistry(version, platform)
                                      : GetDelphiLibraryPath(version, platform);
  else
    lib = options.GetLibraryPath();

  if (options.GetUseDebugDCU()) {
    String debug = GetDebugDCUPathFromRegistry(version, platform);
    if (!debug.empty()) {
      // Derives the release twin of the debug path by swapping the word in any letter case:
      // "c:\lib\Debug" gives "c:\lib\release;". Where the library path holds exactly that text, it
      // is taken out, and the debug path then goes in front.
      const String release =
          host.ExpandExpression(SuperFastStringReplace(debug, u"debug", u"release", kAllNoCase) + u";", true);
      lib = SuperFastStringReplace(lib, release, u"", kAllNoCase);
      if (debug.back() != u';') debug += u';';
      lib = debug + lib;
    }
  }

  // Translated units matter only when a language folder is set. Their path goes ahead of the debug
  // path, and it is the Win32 one whatever the target platform.
  if (!host.ExpandExpression(u"%LANGDIR%", false).empty()) {
    String translated = GetTranslatedLibraryPathFromRegistry(version, TPlatform::Win32);
    if (!translated.empty()) {
      if (translated.back() != u';') translated += u';';
      lib = translated + lib;
    }
  }

  String search;
  // The project's search path replaces the one in the options. When the project's settings cannot
  // be loaded the search path stays empty and does not fall back on the options.
  if (options.GetAlwaysUseDOFSearchPath()) {
    if (auto fromProject = FromProject(version, settingsFile, {usDirectories}, platformName, configName))
      search = fromProject->GetSearchPath();
  } else {
    search = options.GetSearchPath();
  }
  search = Trim(search);
  // Added last and therefore first in the result: search path, translated path, debug path,
  // library path.
  if (!search.empty()) lib = search + u";" + lib;

  try {
    lib = host.ExpandExpression(lib, true);
  } catch (const Exception& e) {
    throw Exception(u"Error expanding variables in Library Path : " + e.Message());
  }
  // The host sees the fully expanded text and may return another one. Removing line breaks and
  // quotes must come after this call, so that it also covers what the host put in.
  lib = host.RunOnGenerateCFG(lib);
  // Takes out only the pair of carriage return and line feed; a lone one of either is left to the
  // check at the end of GenerateCFG.
  lib = SuperFastStringReplace(lib, u"\r\n", u"", {rfReplaceAll});
  std::erase(lib, u'"');

  // Joined with ";" and split again these entries come back the same (none holds a ";"), so
  // they are kept as they are.
  std::vector<String> entries = SplitEntries(lib);
  for (String& entry : entries)
    if (HasBlankOrQuote(entry)) entry = VersionQuote(version, StripQuotes(entry));
  return entries;
}

// The compiler has separate search lists for units, objects, includes and resources, and all four
// get the same entries. A path that needs two groups therefore gives eight lines.
void PathLines(TStringList& lines, const std::vector<String>& entries) {
  auto emit = [&](const String& group) {
    for (const Char* sw : {u"-U", u"-O", u"-I", u"-R"}) lines.Add(sw + group);
  };
  // Without entries the four bare switches are still written; Group would emit nothing for an
  // empty list.
  if (entries.empty()) {
    emit(String());
    return;
  }
  // The entries are quoted already; quoting them again would change nothing.
  Group(entries, kPathGroupLimit, true, emit);
}

void SwitchLines(IDelphiCompilerOptions& o, TStringList& lines, V version) {
  static constexpr const Char* kAlign[] = {u"1", u"2", u"4", u"8", u"16"};
  const TFieldAlign align = o.GetRecordFieldAlign();
  // These releases take alignment only as on or off, so fa1 is "-" and every wider setting becomes
  // "+". Later ones get the size, for which the order of kAlign must match that of the enum.
  if (In(version, {V::Delphi3, V::Delphi4, V::Delphi5, V::BCB3, V::BCB4, V::BCB5}))
    lines.Add(align == fa1 ? u"-$A-" : u"-$A+");
  else
    lines.Add(String(u"-$A") + kAlign[static_cast<int>(align)]);

  // Turns one letter and a flag into a line: B switched on gives "-$B+".
  auto sw = [&](Char letter, bool on) { lines.Add(String(u"-$") + letter + PM(on)); };
  sw(u'B', o.GetBoolEval());
  sw(u'C', o.GetAssertions());
  sw(u'D', o.GetDebugInfo());
  lines.Add(u"-$E-");
  lines.Add(u"-$F-");
  lines.Add(u"-$G+");
  sw(u'H', o.GetHugeStrings());
  sw(u'I', o.GetIOChecking());
  sw(u'J', o.GetAssignableConst());
  lines.Add(u"-$K-");
  sw(u'L', o.GetLocalSymbols());
  // Only these three releases follow the option; for the others the line is always "-$M-". It is
  // unrelated to the -$M line with two numbers that LinkerAndMessageLines writes for the stack.
  sw(u'M', In(version, {V::Delphi2010, V::DelphiXE, V::DelphiXE2}) && o.GetEmitRuntimeTypeInformation());
  lines.Add(u"-$N+");
  sw(u'O', o.GetOptimisation());
  sw(u'P', o.GetOpenStrings());
  sw(u'Q', o.GetOverflowChecking());
  sw(u'R', o.GetRangeChecking());
  lines.Add(u"-$S-");
  sw(u'T', o.GetTypedPointers());
  sw(u'U', o.GetSafeDivide());
  sw(u'V', o.GetVarStringChecks());
  sw(u'W', o.GetStackFrames());
  sw(u'X', o.GetExtendedSyntax());
  // Three results from two options: without reference info the answer is "-$Y-", and
  // DefinitionsOnly counts only when reference info is on.
  lines.Add(!o.GetReferenceInfo() ? u"-$Y-" : o.GetDefinitionsOnly() ? u"-$YD" : u"-$Y");
  if (version != V::Delphi3 && version != V::BCB3) lines.Add(u"-$Z1");
}

void LinkerAndMessageLines(IDelphiCompilerOptions& o, TStringList& lines, V version, TPlatform platform) {
  lines.Add(o.GetConsoleApp() ? u"-cc" : u"-cg");
  if ((platform == TPlatform::Win32 || platform == TPlatform::Win64 || platform == TPlatform::Win64x) &&
      o.GetIncludeTD32()) {
    lines.Add(u"-vn");
    // Sits inside the block for -vn, so the external form is never asked for without the debug
    // info itself.
    if (version >= V::DelphiXE && o.GetExternalTD32()) lines.Add(u"-vt");
  }
  if (platform != TPlatform::Linux64 && o.GetIncludeRemoteSymbols()) lines.Add(u"-vr");
  lines.Add(u"-A" + o.GetUnitAliases());
  lines.Add(String(u"-H") + PM(o.GetShowHints()));
  // Warnings as errors win over the show-warnings option, which is not looked at in that case.
  // Before Delphi 2009 the level has no effect and only plus or minus is written.
  if (version >= V::Delphi2009 && o.GetWarningsLevel() == wsError)
    lines.Add(u"-W^");
  else
    lines.Add(String(u"-W") + PM(o.GetShowWarnings()));
  lines.Add(u"-$M" + IntToStr(o.GetMinStackSize()) + u"," + IntToStr(o.GetMaxStackSize()));
  if (platform == TPlatform::Win32) {
    // The notation depends on the release: an image base of 4194304 is "-K4194304" for the first
    // list and "-K$00400000" for later ones. BCB3, BCB4 and BCB7 get no line.
    if (In(version, {V::Delphi3, V::Delphi4, V::Delphi5, V::BCB5}))
      lines.Add(u"-K" + IntToStr(o.GetImageBase()));
    else if (!In(version, {V::BCB3, V::BCB4, V::BCB7}))
      lines.Add(u"-K$" + IntToHex(o.GetImageBase(), 8));
  }
  if (In(version, {V::Delphi2009, V::Delphi2010, V::DelphiXE})) {
    static constexpr const Char* kInline[] = {u"on", u"off", u"auto"};
    lines.Add(String(u"--inline:") + kInline[static_cast<int>(o.GetInlining())]);
  }
  if (In(version, {V::Delphi2009, V::Delphi2010}))
    lines.Add(String(u"--string-checks:") + (o.GetStringChecks() ? u"on" : u"off"));
}

void DirectoryLines(IDelphiCompilerOptions& o, ICFGHost& host, TStringList& lines, V version,
                    const String& projectFolder) {
  // A blank option writes no line. One that is filled but expands to nothing still writes a bare
  // "-E", without creating a folder.
  if (!Trim(o.GetOutputDir()).empty()) {
    const String dir = ResolveDir(host, o.GetOutputDir(), projectFolder, false);
    if (!dir.empty() && !MakeDirectory(dir)) RaiseUnableToCreate(dir);
    lines.Add(u"-E" + VersionQuote(version, Trim(dir)));
  }
  if (!Trim(o.GetUnitOutputDir()).empty()) {
    const String dir = ResolveDir(host, o.GetUnitOutputDir(), projectFolder, false);
    if (!dir.empty() && !MakeDirectory(dir)) RaiseUnableToCreate(dir, true);
    // The switch for the unit folder changed twice: -N before Delphi 2007, -N0 from there up to
    // XE2, and -NU from XE3 on.
    const Char* sw = version < V::Delphi2007 ? u"-N" : version <= V::DelphiXE2 ? u"-N0" : u"-NU";
    lines.Add(sw + VersionQuote(version, Trim(dir)));
  }
}

void PackageAndDefineLines(IDelphiCompilerOptions& o, ICFGHost& host, TStringList& lines, V version,
                           const String& settingsFile, const String& platformName, const String& configName) {
  if (o.GetUsePackages()) {
    String packages;
    try {
      packages = host.ExpandExpression(o.GetPackages(), true);
    } catch (const Exception&) {
      // A package list that cannot be expanded is used as it was typed. Conditionals are stricter:
      // their expansion error below goes up to the caller.
      packages = o.GetPackages();
    }
    // Relies on SplitLongString cutting the piece it returns off the front of `packages`; that
    // shortening is what ends the loop. The remainder gets its own -LU line.
    while (packages.size() > static_cast<size_t>(kPackageLineLimit))
      lines.Add(u"-LU" + Trim(SplitLongString(packages, u';', kPackageLineLimit)));
    if (!packages.empty()) lines.Add(u"-LU" + Trim(packages));
  }

  String defines;
  // As with the search path, the project's conditionals replace the ones in the options, and a
  // failed load leaves none.
  if (o.GetAlwaysUseConditionalsFromDOF()) {
    if (auto fromProject = FromProject(version, settingsFile, {usDirectories}, platformName, configName))
      defines = fromProject->GetConditionals();
  } else if (!Trim(o.GetConditionals()).empty()) {
    defines = host.ExpandExpression(o.GetConditionals(), true);
  }
  if (Trim(defines).empty()) return;
  TStringList list;
  // Both separators end up as commas, so mixed input is read as one list: "A,B;C" becomes three
  // items and then the line -D"A;B;C".
  list.SetCommaText(SuperFastStringReplace(defines, u";", u",", {rfReplaceAll}));
  Group(list.ToVector(), kDefineGroupLimit, false, [&](const String& g) { lines.Add(u"-D\"" + g + u"\""); });
}

void LibraryDirectoryLines(IDelphiCompilerOptions& o, ICFGHost& host, TStringList& lines, V version,
                           const String& projectFolder) {
  auto quoted = [](const String& dir) { return u"\"" + Trim(dir) + u"\""; };
  if (!Trim(o.GetBPLOutputDir()).empty()) {
    const String dir = ResolveDir(host, o.GetBPLOutputDir(), projectFolder, true);
    if (!dir.empty() && !MakeDirectory(dir)) RaiseUnableToCreate(dir);
    lines.Add(u"-LE" + quoted(dir));
  }
  // Declared outside the block because the resolved folder is the fallback for the object and BPI
  // folders further down.
  String dcp;
  if (!Trim(o.GetDCPOutputDir()).empty()) {
    dcp = ResolveDir(host, o.GetDCPOutputDir(), projectFolder, true);
    lines.Add(u"-LN" + quoted(dcp));
    if (!dcp.empty() && !MakeDirectory(dcp)) RaiseUnableToCreate(dcp);
  }
  // The object, BPI and header switches below are written from Delphi 2006 on only.
  if (version < V::Delphi2006) return;
  // The fallback is already expanded and absolute, so it is handed on without a second pass
  // through ResolveDir.
  auto resolved = [&](const String& value) {
    return Trim(value).empty() ? dcp : ResolveDir(host, value, projectFolder, true);
  };
  const String obj = resolved(o.GetOBJOutputDir());
  if (!obj.empty()) {
    lines.Add(u"-NO" + quoted(obj));
    // Only an exception counts here; a plain refusal passes.
    try {
      MakeDirectory(obj);
    } catch (const Exception&) {
      RaiseUnableToCreate(obj);
    }
  }
  const String bpi = resolved(o.GetBPIOutputDir());
  if (!bpi.empty()) {
    lines.Add(u"-NB" + quoted(bpi));
    if (!MakeDirectory(bpi)) RaiseUnableToCreate(bpi);
  }
  // Falls back on the BPI folder, which itself may have come from the DCP folder. With only the
  // DCP folder set, -LN, -NO, -NB and -NH all name the same place.
  const String hpp =
      Trim(o.GetHPPOutputDir()).empty() ? bpi : ResolveDir(host, o.GetHPPOutputDir(), projectFolder, true);
  if (!hpp.empty()) {
    lines.Add(u"-NH" + quoted(hpp));
    if (!MakeDirectory(hpp)) RaiseUnableToCreate(hpp);
  }
}

void OutputKindLines(IDelphiCompilerOptions& o, TStringList& lines, V version, TPlatform platform) {
  static constexpr const Char* kMap[] = {nullptr, u"-GS", u"-GP", u"-GD"};
  const int map = o.GetMapfile();
  // The range test keeps the null at index 0 from being added, and numbers beyond the table write
  // nothing.
  if (map >= 1 && map <= 3) lines.Add(kMap[map]);
  switch (o.GetLinkerOutput()) {
    case 1: lines.Add(u"-J"); break;
    case 2:
      // The letters follow -JP in the fixed order H, N, E: headers and exported symbols without
      // namespaces give "-JPHE".
      lines.Add(String(u"-JP") + (o.GetGenerateHPP() ? u"H" : u"") + (o.GetIncludeNamespaces() ? u"N" : u"") +
                (o.GetExportAllSymbols() ? u"E" : u""));
      break;
    case 3:
      // Before Delphi 2006 this choice writes no line at all, as for the default case.
      if (version >= V::Delphi2006) {
        lines.Add(u"-JL");
        if ((version == V::Delphi12 || version == V::Delphi13) && platform == TPlatform::Win64x)
          lines.Add(u"-JF:COFFI");
      }
      break;
    default: break;
  }
}

void WarningAndNamespaceLines(IDelphiCompilerOptions& o, ICFGHost& host, TStringList& lines, V version,
                              TPlatform platform) {
  if (version == V::Delphi7 || version >= V::Delphi2005) {
    const TStringList& warnings = o.GetCompilerWarnings();
    for (int i = 0; i < warnings.Count(); ++i) {
      // A value that is not a number counts as 1. So 0 turns the warning off, 2 makes it an error,
      // and anything else turns it on.
      const int value = DelphiStrToIntDef(warnings.ValueFromIndex(i), 1);
      const TCodeGearTriState state = value == 0 ? wsFalse : value == 2 ? wsError : wsTrue;
      const String name = warnings.Names(i);
      // The stored names carry three leading characters that the option does not want; a name no
      // longer than that leaves just the prefix.
      lines.Add(PrefixFromTriState(state) + (name.size() > 3 ? name.substr(3) : String()));
    }
  }
  if (version < V::Delphi2005) return;
  String prefixes = o.GetNamespacePrefix().empty() ? String() : host.ExpandExpression(o.GetNamespacePrefix(), false);
  // From XE2 on the list also depends on the framework and the platform, so it is completed after
  // the user's own prefixes were expanded.
  if (version >= V::DelphiXE2)
    prefixes = TCustomDelphiCompilerOptions::EnsureNamespaces(prefixes, o.GetFrameworkType(), platform);
  if (!prefixes.empty()) lines.Add(u"-NS" + prefixes);
  if (!o.GetDefaultNamespace().empty()) {
    String value;
    // The line is written only when the expansion succeeds; a failure leaves the default namespace
    // out and generation goes on.
    if (host.TryExpandExpression(u"Default Namespace", o.GetDefaultNamespace(), value, false))
      lines.Add(u"--default-namespace:" + value);
  }
}

// Accepts both kinds of slash. A bare file name gives an empty folder.
String CfgFolderOf(const String& file) {
  const size_t at = file.find_last_of(u"/\\");
  return at == String::npos ? String() : file.substr(0, at);
}

}  // namespace

// Adds the SDK lines and returns true, or returns false with `lines` untouched when the release or
// platform has no use for them or no project SDK name can be found.
bool GeneratePlatformSDKOptions(IDelphiCompilerOptions&, ICFGHost& host, const String&, const String& settingsFile,
                                TStringList& lines, TCompilerVersion version, TPlatform platform,
                                const String& configName) {
  const bool osx = platform == TPlatform::OSX32 || platform == TPlatform::OSX64 || platform == TPlatform::OSXARM64;
  if (version < V::DelphiXE5 || !(osx || platform == TPlatform::Linux64)) return false;
  const String platformName = PlatformToString(platform);
  String sysRoot, libPaths, frameworkPaths;
  const TPlatformSDKType kind = host.GetPlatformSDKType();
  // A custom SDK takes its three paths straight from the host and needs no SDK file; the other
  // kinds first work out which file to load.
  if (kind == CustomSDK) {
    sysRoot = host.ExpandExpression(host.GetPlatformSDKSysRoot(), true);
    libPaths = host.ExpandExpression(host.GetPlatformSDKLibPath(), true);
    frameworkPaths = host.ExpandExpression(host.GetPlatformSDKFrameworkPath(), true);
  } else {
    String sdkFile;
    if (kind == ProjectSDK) {
      String name;
      if (auto fromProject = FromProject(version, settingsFile, {}, platformName, configName))
        name = fromProject->GetPlatformSDK(platform);
      // Second source for the name: the release's default SDK variable for this platform, used
      // when the project cannot be loaded or names none.
      if (name.empty()) name = TDelphiVariables::GetVariable(version, u"SDK_Default_" + platformName);
      if (name.empty()) return false;
      sdkFile = TPathUtils::GetUserAppDataFolder() + u"/Embarcadero/BDS/" + CompilerVersionToBDSVersionString(version) +
                u"/" + name;
    } else {
      sdkFile = host.ExpandExpression(host.GetPlatformSDKFile(), true);
    }
    const IPlatformSDKPtr sdk = TPlatformSDK::LoadFromFile(sdkFile);
    sysRoot = host.ExpandExpression(sdk->GetSystemRoot(), true);
    // The form with the doubled bracket must go first. Replacing the shorter one first would turn
    // "$(SDKROOT))/System" into ")/System" and leave nothing for this line to match.
    String frameworks = SuperFastStringReplace(sdk->GetFrameworkPaths(), u"$(SDKROOT))", u"", kAllNoCase);
    frameworks = SuperFastStringReplace(frameworks, u"$(SDKROOT)", u"", kAllNoCase);
    frameworkPaths = host.ExpandExpression(frameworks, true);
    libPaths = host.ExpandExpression(sdk->GetLibPaths(), true);
  }
  lines.Add(u"--syslibroot:" + sysRoot);
  // Apple platforms get the framework path and Linux the library path; the system root above is
  // common to both.
  if (osx)
    lines.Add(u"--frameworkpath:" + frameworkPaths);
  else
    lines.Add(u"--libpath:" + libPaths);
  return true;
}

// Appends one compiler option per line to `lines`, in a fixed order: search paths, switches,
// linker and messages, folders, packages and defines, SDK, output kind, warnings and namespaces.
// Output folders are created along the way, so a call changes the disk as well. Errors leave by
// exception with `lines` partly filled, and a caller should not use the list then.
void GenerateCFG(IDelphiCompilerOptions& options, ICFGHost& host, const String& projectFile, const String& settingsFile,
                 TStringList& lines, TCompilerVersion version, TPlatform platform, const String& configName) {
  // Stays empty before XE2, where settings have no platform; this is the name the project's
  // settings are loaded with.
  const String platformName = version >= V::DelphiXE2 ? PlatformToString(platform) : String();
  const String projectFolder = CfgFolderOf(projectFile);
  PathLines(lines, LibraryPath(options, host, settingsFile, version, platform, platformName, configName));
  SwitchLines(options, lines, version);
  LinkerAndMessageLines(options, lines, version, platform);
  DirectoryLines(options, host, lines, version, projectFolder);
  PackageAndDefineLines(options, host, lines, version, settingsFile, platformName, configName);
  LibraryDirectoryLines(options, host, lines, version, projectFolder);
  // The result is ignored on purpose of flow: false only means that no SDK lines were added, and
  // the remaining options still follow.
  if (version >= V::DelphiXE5)
    GeneratePlatformSDKOptions(options, host, projectFile, settingsFile, lines, version, platform, configName);
  OutputKindLines(options, lines, version, platform);
  WarningAndNamespaceLines(options, host, lines, version, platform);
  // Each line is one option to the compiler: an expanded value with a line break would start
  // another one.
  for (int i = 0; i < lines.Count(); ++i) {
    const String& line = lines[i];
    const size_t at = line.find_first_of(u"\r\n");
    if (at != String::npos)
      throw Exception(u"The compiler configuration line " + line.substr(0, at) +
                      u" holds a line break, which the configuration file cannot carry");
  }
}

}  // namespace ql::delphipack
