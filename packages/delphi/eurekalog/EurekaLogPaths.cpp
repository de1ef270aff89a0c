// EurekaLog installation lookup.
#include "packages/delphi/eurekalog/EurekaLogPaths.h"

#include <array>

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/Registry.h"

namespace ql::delphipack {

namespace {

// Looks up where each EurekaLog version is installed, keeps the folders in one shared array and
// builds compiler paths from them on demand. InitEurekaLogPaths has to run first; until then every
// slot is empty and no version counts as installed. The slot is the version minus 6, and a filled
// one ends in "/", so callers append names directly. ELCompiler tries the version's own folders,
// then, except for version 8, the IDE's bin folder found through IDERegistryKey.
std::array<String, 3>& Folders() {  // EurekaLog 6, 7, 8
  static std::array<String, 3> folders;
  return folders;
}

bool PathExists(const String& path) {
  const uint32_t attributes = winfiles::FileGetAttr(ToUtf8(path));
  return attributes != winfiles::kInvalidAttributes;
}

bool IsFolder(const String& path) {
  const uint32_t attributes = winfiles::FileGetAttr(ToUtf8(path));
  return attributes != winfiles::kInvalidAttributes && (attributes & winfiles::faDirectory) != 0;
}

// Version 7 gives \Software\EurekaLab\EurekaLog\7.0, while 6 has a key without a number. Below 6
// the key is empty, which ReadRegistryString answers with its default.
String ELRegistryKey(TEurekaLogVersion version) {
  if (version >= 7) return u"\\Software\\EurekaLab\\EurekaLog\\" + IntToStr(version) + u".0";
  if (version == 6) return u"\\Software\\EurekaLog";
  return String();
}

String IDERootDir(TIDEVersion ide, TIDEPersonality personality) {
  String root = ReadRegistryString(IDERegistryKey(ide, personality), u"RootDir", u"");
  // An empty root stays empty instead of becoming "/", because InIdeBin takes empty to mean that
  // the IDE was not found.
  if (!root.empty() && root.back() != u'/' && root.back() != u'\\') root += u'/';
  return root;
}

// emake (else ecc32) for C++ Builder, ecc32 for Delphi.
String CompilerIn(const String& folder, TIDEPersonality personality) {
  if (personality == ipCBuilder && PathExists(folder + u"emake.exe")) return folder + u"emake.exe";
  // This path is returned without a check, so callers must test that the file exists.
  return folder + u"ecc32.exe";
}

String InIdeBin(TIDEVersion ide, TIDEPersonality personality) {
  const String root = IDERootDir(ide, personality);
  if (root.empty()) return String();
  const String file = CompilerIn(root + u"bin/", personality);
  return PathExists(file) ? file : String();
}

}  // namespace

String ReadRegistryString(StringView key, StringView valueName, StringView defaultValue) {
  if (key.empty() || valueName.empty()) return String(defaultValue);
  // The keys built here start with a backslash, but the registry is read relative to a root key,
  // so leading ones are stripped.
  String path(key);
  while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
  try {
    if (auto value = win::TRegistry::GetString(win::HKEY_CURRENT_USER, path, valueName)) return *value;
    if (auto value = win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, path, valueName)) return *value;
  } catch (const Exception&) {
  }
  return String(defaultValue);
}

// The numbering has two breaks: 12 gives 6, 13 gives 6 again, 19 gives 12 and 20 gives 14. No
// input yields 13.
int DelphiVerToBDSVer(int ide) {
  if (ide < 8) throw EEurekaLogPathsError(Format(u"DelphiVerToBDSVer: invalid Ver (%d)", ide));
  if (ide <= 12) return ide - 6;
  if (ide <= 19) return ide - 7;
  return ide - 6;
}

String IDERegistryKey(TIDEVersion ide, TIDEPersonality personality) {
  // Delphi moves to the BDS key at 9 and C++Builder only at 10, so 9 gives BDS\3.0 for one and
  // C++Builder\9.0 for the other. DelphiVerToBDSVer is called for BDS keys alone, hence never with
  // a number it rejects.
  const bool bds = personality == ipDelphi ? ide >= 9 : ide >= 10;
  const String product = bds ? u"BDS" : personality == ipDelphi ? u"Delphi" : u"C++Builder";
  const int number = bds ? DelphiVerToBDSVer(ide) : ide;
  const Char* company = ide >= 15 ? u"Embarcadero" : ide >= 12 ? u"CodeGear" : u"Borland";
  return u"\\Software\\" + String(company) + u"\\" + product + u"\\" + IntToStr(number) + u".0";
}

void ClearEurekaLogPaths() {
  for (String& folder : Folders()) folder.clear();
}

void InitEurekaLogPaths() {
  // Clearing first keeps a repeated call from leaving the folder of a version that is gone.
  ClearEurekaLogPaths();
  for (TEurekaLogVersion version : {6, 7, 8}) {
    String dir = ReadRegistryString(ELRegistryKey(version), u"AppDir", u"");
    while (!dir.empty() && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
    if (dir.empty() || !IsFolder(dir)) continue;
    // A registry entry is not enough: process.exe must exist, directly in the folder for version 6
    // and under Bin for 7 and 8.
    const String marker = dir + (version == 6 ? u"/process.exe" : u"/Bin/process.exe");
    if (PathExists(marker)) Folders()[static_cast<size_t>(version - 6)] = dir + u"/";
  }
}

bool ELExists(TEurekaLogVersion version) { return !ELPath(version).empty(); }

String ELPath(TEurekaLogVersion version) {
  // The range test comes before the subtraction; version 4 would otherwise index outside the
  // array.
  return version >= 6 && version <= 8 ? Folders()[static_cast<size_t>(version - 6)] : String();
}

TEurekaLogVersion GetHighestInstalledEurekalogVersion() {
  for (TEurekaLogVersion version : {8, 7, 6})
    if (ELExists(version)) return version;
  // The caller cannot tell this 8 from an installed one and needs ELExists for that.
  return 8;
}

String ELCompiler(TEurekaLogVersion version, TIDEVersion ide, TIDEPersonality personality) {
  const String n = IntToStr(ide);
  // Without the version's folder only the IDE's own folder can hold the compiler.
  if ((version >= 6 && version <= 8) && !ELExists(version)) return version == 8 ? String() : InIdeBin(ide, personality);
  if (version == 7 || version == 8) {
    const String packages = ELPath(version) + u"Packages/";
    // From 8 on, both personalities share one folder, such as Packages/Studio20/. Lower numbers
    // have a folder per personality, and C++Builder borrows Delphi's when its own is missing.
    String folder = ide >= 8 ? packages + u"Studio" + n + u"/" : String();
    if (folder.empty()) {
      folder = packages + (personality == ipCBuilder ? u"CBuilder" : u"Delphi") + n + u"/";
      if (personality == ipCBuilder && !IsFolder(folder)) folder = packages + u"Delphi" + n + u"/";
    }
    if (!IsFolder(folder)) folder.clear();
    const String result = folder.empty() ? String() : CompilerIn(folder, personality);
    if (!result.empty() && PathExists(result)) return result;
    return version == 7 ? InIdeBin(ide, personality) : String();
  }
  if (version == 6) {
    // Version 6 folders carry no IDE number, so one compiler serves every release of a
    // personality.
    String folder = ELPath(6) + (personality == ipCBuilder ? u"Cbuilder/" : u"Delphi/");
    if (personality == ipCBuilder && !IsFolder(folder)) folder = ELPath(6) + u"Delphi/";
    const String result = CompilerIn(folder, personality);
    if (PathExists(result)) return result;
    return InIdeBin(ide, personality);
  }
  // Reached only for versions outside 6 to 8, which have no folder of their own here.
  return InIdeBin(ide, personality);
}

}  // namespace ql::delphipack
