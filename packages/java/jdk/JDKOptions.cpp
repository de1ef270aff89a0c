// The JDK option page and the discovery of installed JDKs.
#include "packages/java/jdk/JDKOptions.h"

#include <algorithm>

#include "core/appservices/options/Def.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Path.h"
#include "core/foundation/Utils.h"
#include "core/reflection/MethodTable.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileLock.h"
#include "platform/win/PrivateProfile.h"
#include "packages/java/compiler/CompilerSupport.h"
#include "platform/win/Registry.h"

namespace ql::javapack {

// Keeps the list of JDKs as an options page and fills the stored list from the machine when it is
// empty. The page and the discovery meet only in the numbered keys (Name0, Home0 and so on):
// DiscoverJDKs writes them through the options store and LoadOptions reads them back into FList.
// Lookups return the shared entries themselves, so a change made through one is seen by every
// holder. Scripts reach the same entries through Variant wrappers.
QL_DEFINE_CLASS(TJDKInfo, TObject) {
  using T = TJDKInfo;
  b.String(u"Name", &T::getName, &T::setName);
  b.String(u"JDKDir", &T::getJDKDir, &T::setJDKDir);
  b.String(u"ClassPath", &T::getClassPath, &T::setClassPath);
  b.String(u"CompilerType", &T::GetCompilerType, &T::SetCompilerType);
  b.Bool(u"IsDefault", &T::GetIsDefault, &T::SetIsDefault);
}

QL_DEFINE_CLASS(TQLJDKOptions, TQLOptionsObject) {
  using T = TQLJDKOptions;
  // These are views computed from FList; the entries themselves are stored by SaveOptions under
  // numbered keys.
  b.Object(u"DefaultJDK", u"IJDKInfo", &T::DefaultJDKObject).NoSerialize();
  b.Integer(u"JDKCount", &T::getJDKCount).NoSerialize();
  b.Variant<Variant>(u"DefaultConfig", &T::GetDefaultJDKVar).NoSerialize();
}

namespace {

constexpr StringView kJavaSoftKey = u"\\SOFTWARE\\JavaSoft\\Java Development Kit";
constexpr uint32_t kIniMutexWait = 40000;

// Builds the key of one entry: Numbered(u"Home", 2) gives "Home2".
String Numbered(const Char* key, int n) { return key + IntToStr(n); }

}  // namespace

// The default flag is copied too, so putting a copy of the default entry into the same list gives
// two flagged entries, of which getDefaultJDK returns the earlier.
TJDKInfo::TJDKInfo(const IJDKInfo& other)
    : FName(other.getName()),
      FJDKDir(other.getJDKDir()),
      FClassPath(other.getClassPath()),
      FCompilerType(other.GetCompilerType()),
      FIsDefault(other.GetIsDefault()) {}

// ---- the page ----

TQLOptionsObjectClassRef TQLJDKOptions::GetClass() const { return OptionsClassOf<TQLJDKOptions>(); }

void TQLJDKOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  // Without this a second load would append the stored entries to those already held.
  FList.clear();
  for (int n = 0;; ++n) {
    const String name = reader->ReadString(Numbered(u"Name", n), String());
    // The first empty name ends the list, there being no stored count: with Name0, Name1 and Name3
    // present, two entries are loaded.
    if (name.empty()) break;
    FList.push_back(std::make_shared<TJDKInfo>(name, reader->ReadString(Numbered(u"Home", n), String()),
                                               reader->ReadString(Numbered(u"ClassPath", n), String()),
                                               reader->ReadString(Numbered(u"CompilerType", n), String()),
                                               reader->ReadBool(Numbered(u"IsDefault", n), false)));
  }
}

// Numbers run from 0 without gaps, and names must not be empty, because LoadOptions stops at the
// first number without a name.
void TQLJDKOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  int n = 0;
  for (const IJDKInfoPtr& jdk : FList) {
    writer->WriteString(Numbered(u"Name", n), jdk->getName());
    writer->WriteString(Numbered(u"Home", n), jdk->getJDKDir());
    writer->WriteString(Numbered(u"ClassPath", n), jdk->getClassPath());
    writer->WriteString(Numbered(u"CompilerType", n), jdk->GetCompilerType());
    writer->WriteBool(Numbered(u"IsDefault", n), jdk->GetIsDefault());
    ++n;
  }
}

IJDKInfoPtr TQLJDKOptions::getJDKInfo(int index) const {
  if (index < 0 || index >= getJDKCount()) return nullptr;
  return FList[static_cast<size_t>(index)];
}

IJDKInfoPtr TQLJDKOptions::getJDKInfoByName(const String& name) const {
  for (const IJDKInfoPtr& jdk : FList)
    if (jdk->getName() == name) return jdk;
  return nullptr;
}

// All flags are cleared first so that at most one entry stays default. Passing null leaves none,
// and the next getDefaultJDK marks the first entry. The entry should come from this list: the flag
// is set on the object passed, whether the list holds it or not.
void TQLJDKOptions::setDefaultJDK(const IJDKInfoPtr& jdk) {
  for (const IJDKInfoPtr& entry : FList) entry->SetIsDefault(false);
  if (jdk) jdk->SetIsDefault(true);
}

// Not a pure lookup: when no entry is flagged it flags the first one, so later calls and a later
// save agree on the same default.
IJDKInfoPtr TQLJDKOptions::getDefaultJDK() {
  for (const IJDKInfoPtr& jdk : FList)
    if (jdk->GetIsDefault()) return jdk;
  if (FList.empty()) return nullptr;
  FList.front()->SetIsDefault(true);
  return FList.front();
}

void TQLJDKOptions::GetJDKList(TStringList& list) const {
  for (const IJDKInfoPtr& jdk : FList) list.Add(jdk->getName());
}

void TQLJDKOptions::Clear() {
  FList.clear();
  FModified = true;
}

// Stores the caller's pointer, not a copy, and does not look for an equal name; of two entries
// with one name, getJDKInfoByName finds the earlier.
void TQLJDKOptions::AddJDK(const IJDKInfoPtr& jdk) {
  if (!jdk) return;
  FList.push_back(jdk);
  FModified = true;
}

// Compares pointers, not names: a copy with equal values removes nothing. If the default entry
// goes, getDefaultJDK picks a new one when next asked.
void TQLJDKOptions::RemoveJDK(const IJDKInfoPtr& jdk) { std::erase(FList, jdk); }

Variant TQLJDKOptions::Wrap(const IJDKInfoPtr& jdk) {
  // A script thus gets an empty Variant for an index out of range or an unknown name.
  if (!jdk) return Variant();
  auto* object = jdk->GetImplementation();
  // The list keeps the entry alive; the wrapper only borrows it.
  return CoreScriptingService()->GetDispatchWrapper(std::shared_ptr<TObject>(jdk, object), false);
}

Variant TQLJDKOptions::GetJDKVar(int index) const { return Wrap(getJDKInfo(index)); }

Variant TQLJDKOptions::GetDefaultJDKVar() const { return Wrap(const_cast<TQLJDKOptions*>(this)->getDefaultJDK()); }

std::shared_ptr<TObject> TQLJDKOptions::DefaultJDKObject() const {
  IJDKInfoPtr jdk = const_cast<TQLJDKOptions*>(this)->getDefaultJDK();
  // Shares ownership with the list entry, so the object outlives its removal from the list while a
  // caller holds it.
  return jdk ? std::shared_ptr<TObject>(jdk, jdk->GetImplementation()) : nullptr;
}

IQLJDKOptionsPtr JDKOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  // The result is null both when no such page is registered and when the page is of another type,
  // so callers test it once.
  return std::dynamic_pointer_cast<IQLJDKOptions>(
      service->GetOptionsObject(TQLJDKOptions::GetCategory(), TQLJDKOptions::GetName()));
}

void DeclareJDKOptionsMethods() {
  TRttiMethodTables::Declare<TQLJDKOptions>([](TMethodTableBuilder<TQLJDKOptions>& m) {
    using T = TQLJDKOptions;
    // The capitalised methods return Variants for scripts; those differing only in a lower-case
    // first letter return C++ pointers and are not declared here.
    m.Method(u"GetJDKVar", &T::GetJDKVar, {u"Index"});
    m.Method(u"GetJDKByName", &T::GetJDKByName, {u"Name"});
    m.Method(u"GetJDKInfo", &T::GetJDKInfo, {u"Index"});
    m.Method(u"GetDefaultJDK", &T::GetDefaultJDK);
  });
}

// ---- discovery ----

std::vector<TFoundJDK> RegistryJDKs() {
  std::vector<TFoundJDK> found;
  // The registry layer takes the path without its leading backslash.
  const String key(kJavaSoftKey.substr(1));
  const std::optional<std::vector<String>> versions = win::TRegistry::GetKeyNames(win::HKEY_LOCAL_MACHINE, key);
  if (!versions || versions->empty()) return found;
  // Without a CurrentVersion value this is empty and matches no subkey, so no registry JDK is
  // marked default.
  const String current = win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, key, u"CurrentVersion").value_or(String());
  const String keyPath = key + u"\\";
  for (const String& version : *versions) {
    const String home =
        win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, keyPath + version, u"JavaHome").value_or(String());
    if (home.empty()) continue;
    // The registry's two jars, as a class path of this platform.
    const String classPath =
        JoinClassPath({TPathUtils::JoinPath(home, u"lib/tools.jar"), TPathUtils::JoinPath(home, u"jre/lib/rt.jar")});
    // The type takes the first three characters of the version: "1.8.0_202" becomes "JDK
    // 1.8.0_202" with type "Sun Javac 1.8". The default needs the whole text to match, so a
    // CurrentVersion of "1.8" marks the subkey "1.8" and not "1.8.0_202".
    found.push_back({u"JDK " + version, home, classPath, u"Sun Javac " + version.substr(0, 3), version == current});
  }
  return found;
}

std::vector<TFoundJDK> InstalledJDKs(const String& javaHome, const String& jvmFolder) {
  // The compilers found here are run: they are looked for where the child runs.
  IFileSystem& files = RealFileSystem();
  auto isFile = [&files](const std::string& path) {
    TFileStatus status;
    return files.Stat(path, status) && status.IsRegular();
  };
  // Order is priority here, since the first candidate that proves to be a JDK becomes the default.
  std::vector<std::string> candidates;
  if (!javaHome.empty()) candidates.push_back(ToUtf8(javaHome));
  if (!jvmFolder.empty()) {
    std::string folder = ToUtf8(jvmFolder);
    if (folder.back() != '/') folder.push_back('/');
    candidates.push_back(folder + "default-java");
    TDirectoryListing listing;
    files.ListDirectory(folder, listing, true);
    std::vector<std::string> rest;
    for (const TDirectoryListing::TEntry& entry : listing.Entries) rest.push_back(folder + listing.CName(entry));
    // A directory listing has no dependable order; sorting makes the result repeatable. It
    // compares bytes, so "java-11" comes before "java-8".
    std::sort(rest.begin(), rest.end());
    candidates.insert(candidates.end(), rest.begin(), rest.end());
  }
  std::vector<TFoundJDK> found;
  std::vector<std::string> seen;
  for (const std::string& candidate : candidates) {
    // Links are resolved before comparing. If default-java points to java-17-openjdk-amd64, both
    // candidates give one real path, and the second, met again in the folder listing, is skipped.
    const std::string home = files.RealPath(candidate);
    if (home.empty() || !isFile(home + "/bin/javac")) continue;
    if (std::find(seen.begin(), seen.end(), home) != seen.end()) continue;
    seen.push_back(home);
    // The jars JDK 8 and earlier bring; later JDKs have neither.
    std::vector<String> jars;
    for (const char* jar : {"/lib/tools.jar", "/jre/lib/rt.jar"})
      if (isFile(home + jar)) jars.push_back(FromUtf8(home + jar));
    // The name is the last part of the real path: /usr/lib/jvm/java-17-openjdk-amd64 is listed as
    // "JDK java-17-openjdk-amd64". found.empty() is evaluated before the entry is added, so it is
    // true for the first one only.
    found.push_back({u"JDK " + FromUtf8(home.substr(home.rfind('/') + 1)), FromUtf8(home), JoinClassPath(jars),
                     u"Oracle Javac 1.8", found.empty()});
  }
  return found;
}

void DiscoverJDKs() {
  const String iniName = GetProductIniFileName();
  win::TFileLock lock;
  // Taken before the check for Name0, so that of two processes starting together the second sees
  // what the first wrote and leaves it alone.
  lock.Acquire(iniName, kIniMutexWait);
  // The file as it is now, not as this process read it at start.
  if (!TIniFile(iniName).ReadString(u"JDK", u"Name0", String()).empty()) return;
  std::vector<TFoundJDK> found;
  try {
    found = RegistryJDKs();
  } catch (const Exception&) {
    // An unreadable registry file leaves the installed JDKs to be found.
  }
  // Worked out before installed JDKs are added, so it speaks for the registry's entries alone.
  const bool registryDefault = std::any_of(found.begin(), found.end(), [](const TFoundJDK& f) { return f.IsDefault; });
  for (TFoundJDK& jdk : InstalledJDKs(TEnvironment::GetValue(u"JAVA_HOME"), u"/usr/lib/jvm")) {
    // Homes are compared as exact text. The registry's entry is kept, with its own compiler type
    // and name.
    if (std::any_of(found.begin(), found.end(), [&](const TFoundJDK& f) { return f.Home == jdk.Home; })) continue;
    // Keeps a single default: the registry's choice wins, and the first installed JDK keeps its
    // flag only when the registry marked none.
    if (registryDefault) jdk.IsDefault = false;
    found.push_back(jdk);
  }
  // Nothing is written, so Name0 stays absent and the next call searches again.
  if (found.empty()) return;
  // Through the options store, so that this process's pages load what was written.
  IQLOptionsWriterPtr writer = NewOptionsWriter(ktMachine);
  writer->SetKey(u"JDK", false);
  // Counts the merged list from 0 without gaps, as LoadOptions expects: one registry JDK and two
  // installed ones become Name0, Name1 and Name2.
  int n = 0;
  for (const TFoundJDK& jdk : found) {
    writer->WriteString(Numbered(u"Name", n), jdk.Name);
    writer->WriteString(Numbered(u"Home", n), jdk.Home);
    writer->WriteString(Numbered(u"ClassPath", n), jdk.ClassPath);
    writer->WriteString(Numbered(u"CompilerType", n), jdk.CompilerType);
    writer->WriteBool(Numbered(u"IsDefault", n), jdk.IsDefault);
    ++n;
  }
  writer->Commit();
}

}  // namespace ql::javapack
