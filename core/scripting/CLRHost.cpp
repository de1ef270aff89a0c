// The managed-runtime layer of Linux: a host that never starts, its option page and the cache.
#include "core/scripting/CLRHost.h"

#include <algorithm>

#include "core/appservices/options/Def.h"
#include "core/foundation/FileMutex.h"
#include "core/foundation/IniFile.h"
#include "core/foundation/Utils.h"
#include "core/scripting/DotNetFrameWork.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- the exception ----------------------------------------------------------------------------------

ECLRException::ECLRException(const String& message, String source, String stackTrace, String toString)
    : Exception(message),
      FStackTrace(std::move(stackTrace)),
      FSource(std::move(source)),
      FToString(std::move(toString)) {}

ECLRException ECLRException::Clone(const String& extra) const {
  return ECLRException(extra.empty() ? Message() : Message() + u" " + extra, FSource, FStackTrace, FToString);
}

std::vector<String> ECLRException::ReportLines() const {
  return {Message(), u"Source     : " + FSource, u"StackTrace : " + FStackTrace};
}

// ---- the host -----------------------------------------------------------------------------------------

bool TOVCLRHost::Start(const String&, int, uint32_t) {
  // The runtime library does not exist here: the bind fails as it does where it is missing.
  return false;
}

void TOVCLRHost::Stop() {
  if (!FIsStarted) return;
  FIsStarted = false;
  FUnloaded = true;
}

IAppDomainPtr TOVCLRHost::GetDefaultDomain() {
  if (!FIsStarted) throw Exception(u"CLR not loaded!");
  return nullptr;
}

std::shared_ptr<void> TOVCLRHost::CreateDomainSetup() {
  if (!FIsStarted) throw Exception(u"CLR not loaded!");
  throw Exception(u"CreateDomainSetup returned invalid interface type");
}

bool TOVCLRHost::CreateDomainEx(const String&, const std::shared_ptr<void>&, IAppDomainPtr& domain,
                                const std::shared_ptr<void>&) {
  domain.reset();
  return false;
}

HRESULT TOVCLRHost::UnloadDomain(const IAppDomainPtr&) { return E_FAIL; }

IOVCLRHostPtr CLRHost() {
  static const IOVCLRHostPtr host = std::make_shared<TOVCLRHost>();
  return host;
}

// ---- the option page -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCLROptions, TQLOptionsObject) {
  b.String(u"HostedFrameworkVersion", &TQLCLROptions::GetHostedFrameworkVersion,
           &TQLCLROptions::SetHostedFrameworkVersion);
  b.Bool(u"UseCustomAppDomain", &TQLCLROptions::GetUseCustomAppDomain, &TQLCLROptions::SetUseCustomAppDomain);
  b.Bool(u"UnloadOnBuildEnd", &TQLCLROptions::GetUnloadOnBuildEnd, &TQLCLROptions::SetUnloadOnBuildEnd);
}

TQLOptionsObjectClassRef TQLCLROptions::GetClass() const { return OptionsClassOf<TQLCLROptions>(); }

void TQLCLROptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FHostedFrameworkVersion = reader->ReadString(u"HostedFrameworkVersion", u"v4.0");
  FCustomAppDomain = reader->ReadBool(u"UseCustomAppDomain", true);
  FUnloadOnBuildEnd = reader->ReadBool(u"UnloadOnBuildEnd", false);
}

void TQLCLROptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"HostedFrameworkVersion", FHostedFrameworkVersion);
  writer->WriteBool(u"UseCustomAppDomain", FCustomAppDomain);
  writer->WriteBool(u"UnloadOnBuildEnd", FUnloadOnBuildEnd);
}

namespace CLROptions {

void Register() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLCLROptions>(), u"DOTNETOPT"); }

String GetHostedVersion() { return u"4.0"; }

bool GetUseCustomAppDomain() {
  try {
    const String file = GetProductIniFileName();
    TFileMutex mutex;
    mutex.Acquire(file);
    TOrvelIniFile ini(file);
    return ini.ReadBool(u"CLRHOST", u"UseCustomAppDomain", true);
  } catch (const Exception&) {
    // An INI file that cannot be read leaves the default.
    return true;
  }
}

}  // namespace CLROptions

std::shared_ptr<IQLCLROptions> GetCLROptions() {
  return std::dynamic_pointer_cast<IQLCLROptions>(
      OptionsService()->GetOptionsObject(TQLCLROptions::GetCategory(), TQLCLROptions::GetName()));
}

// ---- the assembly cache ---------------------------------------------------------------------------------

TQLAssemblyCache::TQLAssemblyCache(bool useCustomAppDomain) : FUseCustomAppDomain(useCustomAppDomain) {}

String TQLAssemblyCache::AssemblyKey(const String& name) {
  if (name.find(u',') != String::npos) return name;
  const size_t dot = name.find_last_of(u'.');
  const size_t slash = name.find_last_of(u"/\\");
  if (dot == String::npos || (slash != String::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

bool TQLAssemblyCache::Initialize() {
  if (FDomain) return true;
  const IQLDotNetFrameWorkPtr framework = DotNetFrameWorkInfoService()->GetFrameWorkByVersion(FHostedVersion);
  if (!framework) throw Exception(u".NET Framework " + FHostedVersion + u" not found.");
  const String privatePath = u"ActionDefs/Assemblies/" + framework->GetCustomActionDirectory();
  const IOVCLRHostPtr host = CLRHost();
  if (FUseCustomAppDomain) {
    host->CreateDomainEx(u"Quillon8", host->CreateDomainSetup(), FDomain, nullptr);
  } else {
    FDomain = host->GetDefaultDomain();
  }
  if (!FDomain) return false;
  FDomain->AppendPrivatePath(privatePath);
  return true;
}

IAppDomainPtr TQLAssemblyCache::GetAppDomain() {
  try {
    return Initialize() ? FDomain : nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

IManagedAssemblyPtr TQLAssemblyCache::GetAssembly(const String& name) {
  if (!GetAppDomain()) return nullptr;
  const String key = AssemblyKey(name);
  for (const auto& [cached, assembly] : FAssemblies)
    if (cached == key) return assembly;
  IManagedAssemblyPtr assembly = FDomain->Load(key);
  if (assembly) FAssemblies.emplace_back(key, assembly);
  return assembly;
}

void TQLAssemblyCache::UnloadAppDomain() {
  if (!FDomain || !FUseCustomAppDomain) return;
  std::lock_guard<std::mutex> guard(FLock);
  for (const auto& listener : FUnloadNotifyList) listener->AppDomainUnloading();
  FAssemblies.clear();
  CLRHost()->UnloadDomain(FDomain);
  FDomain.reset();
}

void TQLAssemblyCache::BuildFinished() {
  if (!FUseCustomAppDomain) return;
  if (const std::shared_ptr<IQLCLROptions> options = GetCLROptions(); options && options->GetUnloadOnBuildEnd())
    UnloadAppDomain();
}

void TQLAssemblyCache::AddUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) {
  std::lock_guard<std::mutex> guard(FLock);
  FUnloadNotifyList.push_back(listener);
}

void TQLAssemblyCache::RemoveUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) {
  std::lock_guard<std::mutex> guard(FLock);
  FUnloadNotifyList.erase(std::remove(FUnloadNotifyList.begin(), FUnloadNotifyList.end(), listener),
                          FUnloadNotifyList.end());
}

IAssemblyCachePtr CoreAssemblyCache() {
  static const IAssemblyCachePtr cache = std::make_shared<TQLAssemblyCache>(CLROptions::GetUseCustomAppDomain());
  return cache;
}

}  // namespace ql
