// The managed-runtime layer: the host on Mono's library, its option page and the cache.
#include "core/scripting/CLRHost.h"

#include <algorithm>

#include "base/Format.h"
#include "core/appservices/options/Def.h"
#include "core/engine/ProjectRunnerMessageService.h"
#include "core/foundation/Path.h"
#include "core/foundation/FileMutex.h"
#include "core/foundation/IniFile.h"
#include "core/foundation/Utils.h"
#include "core/scripting/DotNetFrameWork.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- the exception ----------------------------------------------------------------------------------

ECLRException::ECLRException(const String& message, String source, String stackTrace, String toString,
                             std::shared_ptr<ECLRException> inner)
    : Exception(message),
      FStackTrace(std::move(stackTrace)),
      FSource(std::move(source)),
      FToString(std::move(toString)),
      FInner(std::move(inner)) {}

// The inner exception is shared with the copy. FToString travels unchanged, so when it is set
// ToString still gives the original text and the added words appear in Message and ReportLines.
ECLRException ECLRException::Clone(const String& extra) const {
  return ECLRException(extra.empty() ? Message() : Message() + u" " + extra, FSource, FStackTrace, FToString, FInner);
}

std::vector<String> ECLRException::ReportLines() const {
  return {Message(), u"Source     : " + FSource, u"StackTrace : " + FStackTrace};
}

// ---- the host -----------------------------------------------------------------------------------------

namespace {
using TManagedRuntimeEntry = IManagedRuntime* (*)();
// The address of a function compiled into this module. LoadModuleBeside takes it as the reference
// point for finding the runtime's library in the same folder.
const void* HostAnchor() { return reinterpret_cast<const void*>(&CLRHost); }
}  // namespace

// Refuses a second start as well as a start after Stop, and in both cases leaves FStartProblem as
// it was. The flavour and the flags of the interface are ignored. SetHeapLimit has to come before
// this call, since FHeapLimit is handed over here.
bool TOVCLRHost::Start(const String& clrVersion, int, uint32_t) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FIsStarted || FUnloaded) return false;
  // Opened here, not at load: a build without .NET code never maps the runtime. Global: the
  // runtime's own native libraries (libmono-native) take its symbols from the process.
  const TLazyModule module = LoadModuleBeside(HostAnchor(), kManagedRuntimeModuleFile, "QLManagedRuntime", true);
  // A failure here or below leaves FIsStarted and FUnloaded false, so a later Start tries again
  // from the beginning.
  if (!module.Entry) {
    FStartProblem = module.Problem;
    return false;
  }
  IManagedRuntime* runtime = reinterpret_cast<TManagedRuntimeEntry>(module.Entry)();
  String error;
  if (!runtime || !runtime->Start(clrVersion, FHeapLimit, error)) {
    FStartProblem = error;
    return false;
  }
  // The pointer is stored before the flag because Runtime, CurrentManagedThread and
  // AbortManagedThread test FIsStarted without taking FLock. In the opposite order another thread
  // could see the host as started and call through a null FRuntime.
  FRuntime = runtime;
  FIsStarted = true;
  return true;
}

String TOVCLRHost::GetStartProblem() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FStartProblem;
}

// The gate for the domain calls that must fail loudly. CurrentManagedThread, AbortManagedThread
// and UnloadDomain test the flag themselves and answer quietly instead.
IManagedRuntime* TOVCLRHost::Runtime() const {
  if (!FIsStarted) throw Exception(u"CLR not loaded!");
  return FRuntime;
}

void TOVCLRHost::Stop() {
  // Mono cannot start twice in a process: a stopped host makes no more calls into it.
  std::lock_guard<std::mutex> guard(FLock);
  if (!FIsStarted) return;
  // Clearing the flag closes the gate while FRuntime keeps its value. FUnloaded is not reset
  // afterwards, which is what makes a later Start answer false.
  FIsStarted = false;
  FUnloaded = true;
}

IAppDomainPtr TOVCLRHost::GetDefaultDomain() { return Runtime()->GetDefaultDomain(); }

void* TOVCLRHost::CurrentManagedThread() { return FIsStarted ? FRuntime->CurrentThread() : nullptr; }

// Accepts the null that CurrentManagedThread gives before the start, so a caller can pass on what
// it recorded without checking it.
void TOVCLRHost::AbortManagedThread(void* thread) {
  if (FIsStarted && thread) FRuntime->AbortThread(thread);
}

std::shared_ptr<void> TOVCLRHost::CreateDomainSetup() {
  // Called for its exception alone: a setup is refused while the runtime is not started.
  Runtime();
  auto setup = std::make_shared<TAppDomainSetup>();
  setup->ApplicationBase = TPathUtils::GetAppPath();
  return setup;
}

bool TOVCLRHost::CreateDomainEx(const String& friendlyName, const std::shared_ptr<void>& setup, IAppDomainPtr& domain,
                                const std::shared_ptr<void>&) {
  // Emptied first, so that a caller whose call throws is not left holding an earlier domain.
  domain.reset();
  if (!setup) throw Exception(u"CreateDomainSetup returned invalid interface type");
  // The cast from void is unchecked: setup must be an object from CreateDomainSetup or another
  // shared TAppDomainSetup.
  domain = Runtime()->CreateDomain(friendlyName, *std::static_pointer_cast<TAppDomainSetup>(setup));
  return domain != nullptr;
}

// Unlike the creating calls this one does not throw for a host that is not started; it answers
// E_FAIL, as it does for a null domain.
HRESULT TOVCLRHost::UnloadDomain(const IAppDomainPtr& domain) {
  if (!FIsStarted || !domain) return E_FAIL;
  return FRuntime->UnloadDomain(domain) ? S_OK : E_FAIL;
}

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
  // The default carries a "v" while the field starts as "4.0". Both lead to the same framework,
  // because HostedFrameworkVersionOf adds the letter where it is absent.
  FHostedFrameworkVersion = reader->ReadString(u"HostedFrameworkVersion", u"v4.0");
  FCustomAppDomain = reader->ReadBool(u"UseCustomAppDomain", true);
  FUnloadOnBuildEnd = reader->ReadBool(u"UnloadOnBuildEnd", false);
  FMemoryLimit = reader->ReadInteger(u"MemoryLimit", kDefaultMemoryLimit);
}

void TQLCLROptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"HostedFrameworkVersion", FHostedFrameworkVersion);
  writer->WriteBool(u"UseCustomAppDomain", FCustomAppDomain);
  writer->WriteBool(u"UnloadOnBuildEnd", FUnloadOnBuildEnd);
  writer->WriteInteger(u"MemoryLimit", FMemoryLimit);
}

namespace CLROptions {

void Register() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLCLROptions>(), u"DOTNETOPT"); }

String GetHostedVersion() { return u"4.0"; }

// Goes to the INI file directly and needs no options service. CoreAssemblyCache asks once, when it
// makes the cache, so a later change of the option does not reach the existing cache.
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

// The cast turns a missing page, or one of another class, into null; callers have to test for it.
std::shared_ptr<IQLCLROptions> GetCLROptions() {
  return std::dynamic_pointer_cast<IQLCLROptions>(
      OptionsService()->GetOptionsObject(TQLCLROptions::GetCategory(), TQLCLROptions::GetName()));
}

// ---- the assembly cache ---------------------------------------------------------------------------------

TQLAssemblyCache::TQLAssemblyCache(bool useCustomAppDomain, String applicationBase)
    : FApplicationBase(applicationBase.empty() ? TPathUtils::GetAppPath() : std::move(applicationBase)),
      FUseCustomAppDomain(useCustomAppDomain) {
  // VersionsHolding appends relative folders by plain concatenation, so "/opt/app" has to become
  // "/opt/app/".
  if (!FApplicationBase.empty() && FApplicationBase.back() != u'/') FApplicationBase += u'/';
}

String TQLAssemblyCache::AssemblyKey(const String& name) {
  if (name.find(u',') != String::npos) return name;
  const size_t dot = name.find_last_of(u'.');
  const size_t slash = name.find_last_of(u"/\\");
  if (dot == String::npos || (slash != String::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

namespace {

constexpr const char16_t* kNeedsFramework = u" - Quillon requires at least version 2.0 of the .NET framework.";

// The runtime's heap budget from the option page: without one a managed loop that allocates takes
// the machine's memory, the build with it.
size_t HeapLimitBytes() {
  int32_t megabytes = TQLCLROptions::kDefaultMemoryLimit;
  try {
    if (const std::shared_ptr<IQLCLROptions> options = GetCLROptions()) megabytes = options->GetMemoryLimit();
  } catch (const Exception&) {
    // No options service (a tool without it): the default.
  }
  // Tested outside the try block, so that a budget set too low is reported and not replaced by the
  // default. 31 is refused, 32 passes.
  if (megabytes < TQLCLROptions::kLeastMemoryLimit)
    throw Exception(
        Format(u"The .NET memory budget of %d MB (option MemoryLimit of CLRHOST) is below the least of %d MB.",
               megabytes, TQLCLROptions::kLeastMemoryLimit));
  // Megabytes to bytes: 256 becomes 268435456. Widening before the shift keeps 2048 MB and more
  // from overflowing 32 bits where size_t has 64.
  return static_cast<size_t>(megabytes) << 20;
}

// Starts the runtime for the hosted framework on the first use; the texts of start-up otherwise.
void StartRuntimeOnFirstUse(const IQLDotNetFrameWorkPtr& framework) {
  const IOVCLRHostPtr host = CLRHost();
  if (host->GetIsStarted()) return;
  // The heap limit is no part of IOVCLRHost, hence the cast. It is set before Start because the
  // runtime receives its budget there and nowhere later.
  if (auto* mono = dynamic_cast<TOVCLRHost*>(host.get())) mono->SetHeapLimit(HeapLimitBytes());
  // A stopped host cannot be revived, so it gets the same message as a failed start. The detailed
  // reason of a failed start stays in the host's GetStartProblem.
  if (host->GetUnloaded() || !host->Start(framework->GetCLRVersion(), 1, 1))
    throw Exception(String(u"Unable to start the .NET CLR") + kNeedsFramework);
}

// Tells the cache that a build ended; the option page says whether its domain goes.
class TBuildEndSubscriber final : public IProjectRunnerMessageSubscriber {
 public:
  void Dispatch(const TProjectRunnerMessage& message) override {
    if (message.Msg != TProjectCompletedMessage::ID) return;
    // An included project ends inside the build that includes it, which may still need the domain.
    if (static_cast<const TProjectCompletedMessage&>(message).IsIncludedProject) return;
    CoreAssemblyCache()->BuildFinished();
  }
};

}  // namespace

// The framework the option page names ("v4.0" unless it says otherwise).
static String HostedFrameworkVersionOf(const String& fallback) {
  String version;
  try {
    if (const std::shared_ptr<IQLCLROptions> options = GetCLROptions())
      version = Trim(options->GetHostedFrameworkVersion());
  } catch (const Exception&) {
    // No options service (a tool without it): the fixed version.
  }
  if (version.empty()) return fallback;
  // "4.0" becomes "v4.0"; "v4.0" and "V4.0" stay as they are.
  return version[0] == u'v' || version[0] == u'V' ? version : u"v" + version;
}

// Repeated calls return at once while a domain exists. After UnloadAppDomain the next call builds
// a new domain in the runtime that is already running. The framework is looked up before the start
// because it supplies the CLR version.
bool TQLAssemblyCache::Initialize() {
  std::lock_guard<std::recursive_mutex> guard(FDomainLock);
  if (FDomain) return true;
  const String hosted = HostedFrameworkVersionOf(FHostedVersion);
  const IQLDotNetFrameWorkPtr framework = DotNetFrameWorkInfoService()->GetFrameWorkByVersion(hosted);
  if (!framework) throw Exception(u".NET Framework " + hosted + u" not found.");
  StartRuntimeOnFirstUse(framework);
  const String privatePath = u"ActionDefs/Assemblies/" + framework->GetCustomActionDirectory();
  const IOVCLRHostPtr host = CLRHost();
  if (FUseCustomAppDomain) {
    const std::shared_ptr<void> setup = host->CreateDomainSetup();
    // Replaces the program's folder, which CreateDomainSetup filled in, by the base this cache was
    // made with.
    std::static_pointer_cast<TAppDomainSetup>(setup)->ApplicationBase = FApplicationBase;
    // The result is not needed: a failure leaves FDomain null, and the test below covers both
    // branches.
    host->CreateDomainEx(u"Quillon8", setup, FDomain, nullptr);
  } else {
    FDomain = host->GetDefaultDomain();
  }
  if (!FDomain) throw Exception(String(u"Unable to initialise the .NET CLR") + kNeedsFramework);
  // The path is relative and is searched below the domain's application base, after the base
  // itself.
  FDomain->AppendPrivatePath(privatePath);
  return true;
}

// Turns any Exception of Initialize into null, whereas GetAssembly lets it through. The mutex is
// recursive because Initialize locks it again on the same thread.
IAppDomainPtr TQLAssemblyCache::GetAppDomain() {
  try {
    std::lock_guard<std::recursive_mutex> guard(FDomainLock);
    return Initialize() ? FDomain : nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

std::vector<String> TQLAssemblyCache::VersionsHolding(const String& key) const {
  std::vector<String> versions;
  const String folder = FApplicationBase + u"ActionDefs/Assemblies/";
  TDirectoryListing listing;
  if (!CurrentFileSystem().ListDirectory(ToUtf8(folder), listing, true)) return versions;
  // Reduces the key to a bare file name: "lib/Tools" is looked for as "Tools.dll" in the version
  // folders.
  String file = key;
  if (const size_t slash = file.find_last_of(u"/\\"); slash != String::npos) file = file.substr(slash + 1);
  if (const size_t dot = file.find_last_of(u'.'); dot != String::npos) file.resize(dot);
  file += u".dll";
  for (const TDirectoryListing::TEntry& entry : listing.Entries) {
    const String name = FromUtf8(listing.Name(entry));
    if (entry.Kind != TFileKind::Directory || name == u"1.0") continue;
    TFileStatus status;
    if (CurrentFileSystem().Stat(ToUtf8(folder + name + u"/" + file), status) && status.Kind == TFileKind::Regular)
      versions.push_back(name);
  }
  // Gives the message a fixed order whatever the file system lists first. The order is textual, so
  // "10.0" would come before "2.0".
  std::sort(versions.begin(), versions.end());
  return versions;
}

IManagedAssemblyPtr TQLAssemblyCache::GetAssembly(const String& name) {
  std::lock_guard<std::recursive_mutex> guard(FDomainLock);
  // A runtime that cannot start says so; a domain that cannot be made answers nothing.
  if (!Initialize()) return nullptr;
  const String key = AssemblyKey(name);
  for (const auto& [cached, assembly] : FAssemblies)
    if (cached == key) return assembly;
  try {
    IManagedAssemblyPtr assembly = FDomain->Load(key);
    // An empty result is not stored, so the next request for the name loads again.
    if (assembly) FAssemblies.emplace_back(key, assembly);
    return assembly;
  } catch (const ECLRException& e) {
    // Recognises the not-found error by its exact text, which must match what IAppDomain::Load
    // raises. Any other managed error goes on unchanged, as does this one when no version folder
    // holds the file.
    if (e.Message() != u"File or assembly name " + key + u", or one of its dependencies, was not found.") throw;
    const std::vector<String> versions = VersionsHolding(key);
    if (versions.empty()) throw;
    String joined;
    for (const String& version : versions) joined += (joined.empty() ? u"" : u", ") + version;
    // Clone keeps the source and stack trace of the original error. With folders "2.0" and "4.0"
    // holding the file, the added text lists "2.0, 4.0".
    throw e.Clone(u"Assembly " + key + u" is only available under CLR version(s) " + joined +
                  u". To change your CLR version, go to Tools->Options->Dot Net Tools->CLR Hosting.");
  }
}

// Drops the cache's own references and leaves the domain loaded; the next GetAssembly asks the
// domain again.
void TQLAssemblyCache::ClearAssemblies() {
  std::lock_guard<std::recursive_mutex> guard(FDomainLock);
  FAssemblies.clear();
}

namespace {
std::atomic<int> gCallsLeftRunning{0};
}  // namespace

// The count only grows: after the first such call UnloadAppDomain does nothing for the rest of the
// process.
void NoteManagedCallLeftRunning() { gCallsLeftRunning.fetch_add(1); }
bool ManagedCallsLeftRunning() { return gCallsLeftRunning.load() > 0; }

// The default domain is left alone, since it is not the cache's own. Locks are taken in the order
// FDomainLock, then FLock; code that needs both must keep to it.
void TQLAssemblyCache::UnloadAppDomain() {
  std::lock_guard<std::recursive_mutex> domainGuard(FDomainLock);
  if (!FDomain || !FUseCustomAppDomain || ManagedCallsLeftRunning()) return;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // FLock stays held during the calls, so RemoveUnloadNotify on another thread waits and the
    // listener remains valid. A listener must not add or remove itself from here: FLock is not
    // recursive.
    for (IAppDomainUnloadNotify* listener : FUnloadNotifyList) listener->NotifyUnloadPending();
  }
  // The assemblies belong to the domain, so the references to them go first, after the listeners
  // have had their chance to release theirs.
  FAssemblies.clear();
  CLRHost()->UnloadDomain(FDomain);
  FDomain.reset();
}

// Reads the option at the end of the build, so a change made on the page counts from the next
// build that ends.
void TQLAssemblyCache::BuildFinished() {
  if (!FUseCustomAppDomain) return;
  bool unload = false;
  try {
    const std::shared_ptr<IQLCLROptions> options = GetCLROptions();
    unload = options && options->GetUnloadOnBuildEnd();
  } catch (const Exception&) {
    // No options service: the default, which keeps the domain.
  }
  if (unload) UnloadAppDomain();
}

void TQLAssemblyCache::AddUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) {
  std::lock_guard<std::mutex> guard(FLock);
  // Duplicates are not filtered: a listener added twice is told twice, and one RemoveUnloadNotify
  // takes out both entries.
  FUnloadNotifyList.push_back(listener);
}

void TQLAssemblyCache::RemoveUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) {
  std::lock_guard<std::mutex> guard(FLock);
  FUnloadNotifyList.erase(std::remove(FUnloadNotifyList.begin(), FUnloadNotifyList.end(), listener),
                          FUnloadNotifyList.end());
}

IAssemblyCachePtr CoreAssemblyCache() {
  // Never destroyed: actions that listen remove themselves as late as the process's exit.
  static const IAssemblyCachePtr* const cache = [] {
    auto* made = new IAssemblyCachePtr(std::make_shared<TQLAssemblyCache>(CLROptions::GetUseCustomAppDomain()));
    // Subscribed inside the initialiser, so it happens once per process. Dispatch calls
    // CoreAssemblyCache itself, so no completed message may be delivered on this thread before the
    // initialiser has returned.
    ProjectRunnerMessageService()->SubScribe(std::make_shared<TBuildEndSubscriber>(), 0);
    return made;
  }();
  return *cache;
}

}  // namespace ql
