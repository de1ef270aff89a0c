// The MSBuild locator.
#include "packages/dotnet/msbuild/MSBuildLocator.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/base/DotNetAction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/Registry.h"

namespace ql::dotnetpack {

namespace {

// Resolves the path of msbuild.exe for one version and bitness, searching at most once for what it
// finds by probing. Locate turns the pair into a key and asks the cache first; on a miss the
// version picks the source: the framework service, the registry, or an environment variable
// followed by the Visual Studio folders. Results pass through Remember on their way out, except a
// path taken from the environment. The map and its mutex are shared by the whole process, and no
// call has to come before another.
const Char* const kNames[] = {u"v2.0",  u"v3.0",  u"v3.5",  u"v4.0",  u"v12.0",
                              u"v14.0", u"v15.0", u"v16.0", u"v17.0", u"v18.0"};

// Number completes the environment variable's name, Year is the folder below "Microsoft Visual
// Studio", and Folder the one below "MSBuild".
struct TVisualStudio {
  const char* Number;
  const Char* Year;
  const Char* Folder;
};

std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

// Touch the map only while CacheLock is held; the function itself takes no lock.
std::map<String, String>& Cache() {
  static std::map<String, String> cache;
  return cache;
}

// On a miss `path` stays as it was. The lock is released before the search starts, so two threads
// may both search for one key; the later store simply overwrites the earlier.
bool Cached(const String& key, String& path) {
  std::lock_guard<std::mutex> guard(CacheLock());
  const auto found = Cache().find(key);
  if (found == Cache().end()) return false;
  path = found->second;
  return true;
}

// An empty path is not stored, so a failed search is repeated on the next call and a tool
// installed meanwhile can be found.
String Remember(const String& key, const String& path) {
  if (path.empty()) return path;
  std::lock_guard<std::mutex> guard(CacheLock());
  Cache()[key] = path;
  return path;
}

String Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? FromUtf8(value) : String();
}

// The two program folders the installers use; the environment names them as Windows does.
String ProgramFolder(bool x86) {
  const String value = Environment(x86 ? "ProgramFiles(x86)" : "ProgramFiles");
  if (!value.empty()) return value;
  return x86 ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
}

// Every version other than v12 reads the 14.0 key, so call it with v12 or v14 only.
String FromRegistry(TMSBuildVersion version) {
  try {
    const String key = version == v12 ? u"SOFTWARE\\Microsoft\\MSBuild\\12.0" : u"SOFTWARE\\Microsoft\\MSBuild\\14.0";
    const auto value = win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, key, u"MSBuildOverrideTasksPath");
    return value ? WithSeparator(*value) + u"msbuild.exe" : String();
  } catch (const Exception&) {
    return String();  // an unreadable hive reads as no installation
  }
}

String FromVisualStudio(TQLDotNetArchitectureVer architecture, const TVisualStudio& vs, const String& key) {
  const std::string variable = std::string("MSBuild") + vs.Number + (architecture == ta64 ? "Path64" : "Path");
  const String value = Environment(variable);
  if (!value.empty()) {
    // The length test keeps `size() - 11` from wrapping below zero; 11 is the length of
    // "msbuild.exe". A variable may thus name the file or its folder.
    if (value.size() >= 11 && SameText(value.substr(value.size() - 11), u"msbuild.exe")) return value;
    return WithSeparator(value) + u"MSBuild.exe";
  }
  const String tail = architecture == ta64 ? u"/Bin/amd64/MSBuild.exe" : u"/Bin/MSBuild.exe";
  // The edition outranks the folder: Enterprise under the x86 program folder wins over
  // Professional under the plain one.
  for (const Char* edition : {u"Enterprise", u"Professional", u"Community", u"BuildTools", u"Preview", u"Insiders"})
    for (const bool x86 : {false, true}) {
      const String path = ProgramFolder(x86) + u"/Microsoft Visual Studio/" + vs.Year + u"/" + edition + u"/MSBuild/" +
                          vs.Folder + tail;
      if (winfiles::FileExists(ToUtf8(path))) return Remember(key, path);
    }
  return String();
}

}  // namespace

String TMSBuildLocator::GetMSBuildVersionName(TMSBuildVersion version) {
  // The enum value is the index, so kNames must keep the order and number of the versions before
  // vUnknown.
  return version >= v2 && version < vUnknown ? String(kNames[version]) : String();
}

TMSBuildVersion TMSBuildLocator::GetMSBuildVersionFromName(StringView name) {
  for (int i = v2; i < vUnknown; ++i)
    if (name == kNames[i]) return static_cast<TMSBuildVersion>(i);
  return v4;
}

void TMSBuildLocator::ClearCache() {
  std::lock_guard<std::mutex> guard(CacheLock());
  Cache().clear();
}

String TMSBuildLocator::Locate(TQLDotNetArchitectureVer architecture, TMSBuildVersion version) {
  if (version == vUnknown) return String();
  const String key = GetMSBuildVersionName(version) + (architecture == ta64 ? u"_64" : u"_32");
  String path;
  // A kept path is returned without looking at the disk or the environment again; ClearCache is
  // what forces a new search.
  if (Cached(key, path)) return path;
  switch (version) {
    case v2:
    case v3:
    case v35:
    case v4:
      if (const IDotNetFrameWorkInfoServicePtr list = FrameworkList())
        if (const IQLDotNetFrameWorkPtr framework = list->GetFrameWorkByVersion(GetMSBuildVersionName(version)))
          framework->GetToolPath(u"msbuild.exe", ttFramework, path, architecture);
      return Remember(key, path);
    case v12:
    case v14: return Remember(key, FromRegistry(version));
    case v15: return FromVisualStudio(architecture, {"15", u"2017", u"15.0"}, key);
    case v16: return FromVisualStudio(architecture, {"16", u"2019", u"Current"}, key);
    case v17: return FromVisualStudio(architecture, {"17", u"2022", u"Current"}, key);
    case v18: return FromVisualStudio(architecture, {"18", u"18", u"Current"}, key);
    case vUnknown: break;
  }
  return String();
}

}  // namespace ql::dotnetpack
