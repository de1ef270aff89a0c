// The .NET registry lookups.
#include "packages/dotnet/base/RegistryLookups.h"

#include <cstdlib>

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/ShellFolders.h"

namespace ql::dotnetpack {

namespace {

// Finds type libraries, the assembly cache, assembly folders and installed programs by building
// key paths and reading them through TRegistry, with a folder below Windows or beside it as the
// answer in some cases. WindowsFolder cuts closing separators so that callers can append their
// own, and DefaultValue turns a missing key, a missing value or an exception into an empty string.
// The lookups do not depend on each other and keep no state here between calls.
String WindowsFolder() {
  const char* folder = std::getenv("QL_WINDIR");
  String path = folder && *folder ? FromUtf8(folder) : win::GetWindowsDirectory();
  while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  return path;
}

// A key path as the callers write it may start with a separator; the layer wants none.
String KeyPath(const String& path) { return !path.empty() && path[0] == u'\\' ? path.substr(1) : path; }

// The empty value name asks for the key's default value.
String DefaultValue(win::HKEY root, const String& key) {
  try {
    if (!win::TRegistry::KeyExists(root, key)) return String();
    return win::TRegistry::GetString(root, key, String()).value_or(String());
  } catch (const Exception&) {
    return String();
  }
}

}  // namespace

// The cast makes a negative number print as its 32-bit pattern: -1 gives FFFFFFFF.
String ShortHex(int value) { return Format(u"%X", static_cast<uint32_t>(value)); }

String FindTypLib(const String& guid, int major, int minor, int locale) {
  const String base = u"TypeLib\\" + guid + u"\\";
  const String tail = u"\\" + ShortHex(locale) + u"\\win32";
  // Version 1 with minor 10 is tried as "1.A" and then as "1.10". Below 10 both spellings are the
  // same key.
  for (const String& version : {ShortHex(major) + u"." + ShortHex(minor), IntToStr(major) + u"." + IntToStr(minor)}) {
    const String key = base + version + tail;
    try {
      // The first key that exists ends the search, even when its default value is empty.
      if (win::TRegistry::KeyExists(win::HKEY_CLASSES_ROOT, key)) return DefaultValue(win::HKEY_CLASSES_ROOT, key);
    } catch (const Exception&) {
      return String();
    }
  }
  return String();
}

String GetGACFolder() {
  try {
    const auto cache =
        win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fusion", u"CacheLocation");
    // Returned as stored: unlike the folder below, it is not checked on disk and gets no closing
    // separator.
    if (cache && !cache->empty()) return *cache;
  } catch (const Exception&) {
  }
  const String folder = WindowsFolder() + u"/assembly/GAC/";
  return winfiles::DirectoryExists(ToUtf8(folder)) ? folder : String();
}

String FindAssemblyKeyFolder(const String& key) {
  const size_t cut = key.rfind(u'\\');
  if (cut == String::npos) return String();
  const String component = key.substr(cut + 1);
  // The comparison is case-sensitive, so other spellings of this name go to the registry.
  if (component == u"primary interop assemblies") {
    const String windows = WindowsFolder();
    // "/x/win/Windows" gives "/x/win" as the drive.
    const size_t parent = windows.find_last_of(u"/\\");
    const String drive = parent == String::npos ? String() : windows.substr(0, parent);
    return drive + u"/Program Files/Microsoft.NET/Primary Interop Assemblies/";
  }
  return DefaultValue(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\.NETFramework\\AssemblyFolders\\" + component);
}

String FindAssemblyPath(const String& fileName, win::HKEY root, const String& keyPath) {
  try {
    const auto names = win::TRegistry::GetKeyNames(root, KeyPath(keyPath));
    if (!names) return String();
    // Both sides are put in upper case, and the name may match anywhere in the subkey, since
    // subkeys hold whole paths.
    const String wanted = UpperCase(fileName);
    for (const String& name : *names)
      if (UpperCase(name).find(wanted) != String::npos) {
        String path = name;
        for (Char& c : path)
          if (c == u'|') c = u'/';
        return path;
      }
  } catch (const Exception&) {
  }
  return String();
}

}  // namespace ql::dotnetpack
