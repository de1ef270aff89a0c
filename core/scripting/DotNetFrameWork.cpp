// The .NET framework list.
#include "core/scripting/DotNetFrameWork.h"

#include <cstdlib>
#include <mutex>

#include "core/foundation/OSInfo.h"
#include "core/foundation/Path.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/XML.h"
#include "platform/rtl/WinFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"

namespace ql {

namespace {

// Builds the list of installed .NET frameworks and works out where their tools lie. Refresh joins
// the registry's install root with the entries of DotNetConfig.xml, keeps those whose folder
// exists and lets AddMono append a Mono entry last. Each framework keeps a raw pointer to the
// service that made it, through which GetToolPath finds a backup framework by version. The
// process-wide service is made under one lock on first use, but Refresh and the lookups take no
// lock themselves, so a refresh must not overlap them.
const Char kProductName[] = u"Quillon";
const Char kNetFrameworkKey[] = u"Software\\Microsoft\\.NETFramework";
const Char kMonoVersion[] = u"v4.0";

// An empty path stays empty instead of turning into "/", so an unset location never points at the
// file system's root.
String WithTrailingDelimiter(const String& path) {
  if (path.empty() || path.back() == u'/' || path.back() == u'\\') return path;
  return path + u"/";
}

bool FolderExists(const String& path) { return !path.empty() && TPathUtils::DirectoryExists(path); }

// The value of the candidate's key, or empty. The registry layer has one view on Linux.
String ReadCandidate(const TXMLNode& candidate, bool is64) {
  const TXMLNode key = candidate.SelectSingleNode(u"Key");
  const TXMLNode value = candidate.SelectSingleNode(u"Value");
  if (!key || !value) return String();
  String keyPath = key.Text();
  // The x64 attribute is appended as it stands, so it must bring its own separator when it names a
  // subkey.
  if (is64) keyPath += key.GetAttribute(u"x64");
  return win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, keyPath, value.Text()).value_or(String());
}

// Candidates are tried in document order and the search stops at the first whose folder exists. A
// Bin folder below it is preferred: "/sdk4" becomes "/sdk4/Bin/" when that folder is there.
String FindSDK(const TXMLNode& framework, bool is64) {
  String location;
  for (const TXMLNode& candidate : framework.SelectNodes(u"SDKInstallPath")) {
    location = ReadCandidate(candidate, is64);
    if (FolderExists(location)) break;
  }
  if (!location.empty()) {
    const String bin = WithTrailingDelimiter(location) + u"Bin";
    if (FolderExists(bin)) location = bin + u"/";
  }
  return location;
}

String ChildText(const TXMLNode& element, StringView name) {
  const TXMLNode child = element.SelectSingleNode(name);
  return child ? child.Text() : String();
}

// Trailing delimiters go first, since otherwise "/root/v2.0.50727/" would give an empty name
// instead of "v2.0.50727".
String FolderName(const String& folder) {
  String path = folder;
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  const size_t at = path.find_last_of(u"/\\");
  return at == String::npos ? path : path.substr(at + 1);
}

}  // namespace

TQLDotNetFrameWork::TQLDotNetFrameWork(String version, int64_t versionInt, String location, String location64,
                                       String backup, String sdk, String sdk64, String clrVersion,
                                       String customActionDir, const IDotNetFrameWorkInfoService* owner)
    : FFrameWorkVersion(std::move(version)),
      FFrameWorkLocation(std::move(location)),
      FFrameWork64Location(std::move(location64)),
      FBackupFramework(std::move(backup)),
      FSDKLocation(std::move(sdk)),
      FSDK64Location(std::move(sdk64)),
      FCLRVersion(std::move(clrVersion)),
      FCustomActionDir(std::move(customActionDir)),
      FVersionInt(versionInt),
      FOwner(owner) {}

String TQLDotNetFrameWork::ToolFileName(const String& toolName) const {
  const String key = LowerCase(toolName);
  for (const auto& [windowsName, fileName] : FToolNames)
    if (windowsName == key) return fileName;
  return toolName;
}

// A framework tool missing from this framework's own folder is asked of the backup framework,
// which may in turn ask its own backup. Without a backup, path keeps the file name composed here
// although no such file exists, so callers can't take a filled path as proof of the tool.
void TQLDotNetFrameWork::GetToolPath(const String& toolName, TQLDotNetToolType toolType, String& path,
                                     TQLDotNetArchitectureVer architecture) const {
  switch (toolType) {
    case ttFramework: {
      path = WithTrailingDelimiter(architecture == ta64 ? FFrameWork64Location : FFrameWorkLocation) +
             ToolFileName(toolName);
      if (winfiles::FileExists(ToUtf8(path)) || FBackupFramework.empty() || !FOwner) return;
      // The comparison with this keeps a framework that names itself as its backup from calling
      // itself without end.
      if (const IQLDotNetFrameWorkPtr backup = FOwner->GetFrameWorkByVersion(FBackupFramework))
        if (backup.get() != this) backup->GetToolPath(toolName, toolType, path, architecture);
      return;
    }
    case ttSDK:
      // SDK paths are composed without a look at the disk and have no backup.
      path = WithTrailingDelimiter(architecture == ta64 ? FSDK64Location : FSDKLocation) + ToolFileName(toolName);
      return;
    case ttNone:
    case ttBoth: return;
  }
}

// Refresh appends the file name directly to the folder, so a given folder gets its delimiter here.
TDotNetFrameWorkInfoService::TDotNetFrameWorkInfoService(String configFolder, String monoPrefix)
    : FConfigFolder(configFolder.empty() ? TPathUtils::GetAppPath() : WithTrailingDelimiter(configFolder)),
      FMonoPrefix(std::move(monoPrefix)) {
  if (FMonoPrefix.empty()) {
    const char* prefix = std::getenv("QL_MONO_PREFIX");
    // A variable that is set but empty counts as unset.
    FMonoPrefix = prefix && *prefix ? FromUtf8(prefix) : String(u"/usr");
  }
  FMonoPrefix = WithTrailingDelimiter(FMonoPrefix);
}

// Mono's class library of the 4.x profile stands for the framework version v4.0; its tools lie in
// the prefix's bin folder under their own names, for both bitnesses and as framework and SDK tools.
// Custom-action assemblies of that framework lie below "ActionDefs/Assemblies/4.0".
void TDotNetFrameWorkInfoService::AddMono() {
  const String version = kMonoVersion;
  // The configured entries are already in the list at this point, so a configured v4.0 keeps Mono
  // out.
  if (GetFrameWorkByVersion(version)) return;
  if (!winfiles::FileExists(ToUtf8(FMonoPrefix + u"lib/mono/4.5/mscorlib.dll"))) return;
  const String bin = FMonoPrefix + u"bin/";
  // The version integer comes out as 40, on the scale of the configuration's integer attribute, so
  // GetHighestFramework can compare both kinds. The empty string says that there is no backup.
  auto mono = std::make_shared<TQLDotNetFrameWork>(version, VersionToBigInt(version), bin, bin, String(), bin, bin,
                                                   u"v4.0.30319", u"4.0", this);
  // The keys must be lower case, because ToolFileName lowers only the requested name: "CSC.exe"
  // finds "csc.exe" and gives "mcs".
  mono->SetToolNames({{u"csc.exe", u"mcs"},
                      {u"msbuild.exe", u"xbuild"},
                      {u"resgen.exe", u"resgen"},
                      {u"sn.exe", u"sn"},
                      {u"al.exe", u"al"},
                      {u"gacutil.exe", u"gacutil"},
                      {u"ilasm.exe", u"ilasm"},
                      {u"nunit-console.exe", u"nunit-console"}});
  FFrameWorkList.push_back(std::move(mono));
}

IQLDotNetFrameWorkPtr TDotNetFrameWorkInfoService::GetFrameWork(int index) const {
  if (index < 0 || index >= GetInstalledFrameWorkCount()) return nullptr;
  return FFrameWorkList[static_cast<size_t>(index)];
}

// With duplicate versions the earliest entry in the list answers.
IQLDotNetFrameWorkPtr TDotNetFrameWorkInfoService::GetFrameWorkByVersion(const String& version) const {
  for (const auto& framework : FFrameWorkList)
    if (SameText(framework->GetFrameWorkVersion(), version)) return framework;
  return nullptr;
}

IQLDotNetFrameWorkPtr TDotNetFrameWorkInfoService::GetHighestFramework() const {
  IQLDotNetFrameWorkPtr best;
  for (const auto& framework : FFrameWorkList)
    if (framework->GetFrameWorkVersionBigInt() > 0 &&
        (!best || framework->GetFrameWorkVersionBigInt() > best->GetFrameWorkVersionBigInt()))
      best = framework;
  return best;
}

// The old list goes first, so a refresh that raises does not bring it back. Frameworks handed out
// earlier live on through their shared pointers.
void TDotNetFrameWorkInfoService::Refresh() {
  FFrameWorkList.clear();
  const String root = WithTrailingDelimiter(
      win::TRegistry::GetString(win::HKEY_LOCAL_MACHINE, kNetFrameworkKey, u"InstallRoot").value_or(String()));
  // Only a 32-bit process on a 64-bit system reads a second view; this one never does.
  const String root64 = TOSInfo::IsWOW64() ? root : String();
  // A root of a single delimiter counts as none. The configuration file is not even looked for
  // then, so a machine without .NET needs no such file.
  if (root.empty() || root == u"/" || root == u"\\") {
    AddMono();
    return;
  }

  const String path = FConfigFolder + u"DotNetConfig.xml";
  if (!winfiles::FileExists(ToUtf8(path)))
    throw Exception(u".NET Configuration File " + path + u" not found. You may need to reinstall " + kProductName);
  TXMLDocumentPtr document;
  try {
    document = NewXMLDocument(true);
  } catch (const Exception& e) {
    throw Exception(u"Failed to initialise MSXML 6 : " + e.Message());
  }
  if (!document->Load(path))
    throw Exception(u"Error loading .NET configuration file " + path + u": " + document->ParseError().Reason +
                    u"\r\nYou may need to reinstall " + kProductName);
  // The double slash finds Framework elements at every depth, so the file may group them. Document
  // order becomes list order.
  for (const TXMLNode& element : document->DocumentElement().SelectNodes(u"//Framework")) {
    const String directory = ChildText(element, u"Directory");
    const String folder = root + directory;
    String folder64 = root64.empty() ? String() : root64 + directory;
    // An absent 64-bit folder only empties the 64-bit locations; the 32-bit folder alone decides
    // whether the entry is listed.
    if (!FolderExists(folder64)) folder64.clear();
    if (!FolderExists(folder)) continue;
    const int64_t versionInt = StrToInt64(element.GetAttribute(u"integer"));
    const TXMLNode clr = element.SelectSingleNode(u"CLRVersion");
    // The framework gets this as its owner without sharing ownership, so the service must outlive
    // every GetToolPath call on it. The folder's name stands in for the CLR version only when the
    // CLRVersion element is absent, not when it is empty.
    FFrameWorkList.push_back(std::make_shared<TQLDotNetFrameWork>(
        element.GetAttribute(u"version"), versionInt, WithTrailingDelimiter(folder),
        folder64.empty() ? String() : WithTrailingDelimiter(folder64), ChildText(element, u"BackupFramework"),
        FindSDK(element, false), folder64.empty() ? String() : FindSDK(element, true),
        clr ? clr.Text() : FolderName(folder), ChildText(element, u"CustomActionDirectory"), this));
  }
  AddMono();
}

namespace {

std::mutex& ServiceLock() {
  static std::mutex lock;
  return lock;
}

// Read or change the slot only while holding ServiceLock.
IDotNetFrameWorkInfoServicePtr& ServiceSlot() {
  static IDotNetFrameWorkInfoServicePtr service;
  return service;
}

}  // namespace

IDotNetFrameWorkInfoServicePtr DotNetFrameWorkInfoService() {
  std::lock_guard<std::mutex> guard(ServiceLock());
  IDotNetFrameWorkInfoServicePtr& service = ServiceSlot();
  if (!service) {
    auto made = std::make_shared<TDotNetFrameWorkInfoService>();
    // This runs with the lock held, so nothing below Refresh may call DotNetFrameWorkInfoService:
    // the mutex is not recursive. The slot is filled only after Refresh returns.
    made->Refresh();
    service = std::move(made);
  }
  return service;
}

IDotNetFrameWorkInfoServicePtr ReplaceDotNetFrameWorkInfoService(IDotNetFrameWorkInfoServicePtr service) {
  std::lock_guard<std::mutex> guard(ServiceLock());
  // After the swap the parameter holds the former service, which its other holders can go on
  // using.
  std::swap(ServiceSlot(), service);
  return service;
}

int64_t VersionToBigInt(const String& text) {
  int64_t value = 0;
  // For "v4.0.30319" the groups catch 4 and 0, and the rest is dropped, giving 40. A text that
  // does not match stays whole: "none" fails the conversion and gives 0, while a plain "40" stays
  // 40.
  return TryStrToInt64(RegEx::Replace(text, u"^\\w*(\\d)\\.(\\d).*", u"$1$2"), value) ? value : 0;
}

}  // namespace ql
