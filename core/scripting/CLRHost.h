// The managed-runtime layer: the runtime host, its option page "CLRHOST" and the process-wide
// assembly cache, with the exception that carries a managed error. The runtime is Mono, embedded
// by a library of its own (libqlmono.so, core/clr/) that the host opens when it is first started,
// so that a build without .NET code never maps it; the runtime starts the first time the cache is
// asked for an assembly.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Exception.h"
#include "core/appservices/options/Options.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Classes.h"

namespace ql {

// A managed error: its message, source and stack trace, reported as three lines.
class ECLRException : public Exception {
 public:
  ECLRException(const String& message, String source, String stackTrace, String toString = String(),
                std::shared_ptr<ECLRException> inner = nullptr);
  const char* ClassName() const override { return "ECLRException"; }
  // The same error with a blank and the text appended to its message when the text is given.
  ECLRException Clone(const String& extra = String()) const;
  const String& Source() const { return FSource; }
  const String& StackTrace() const { return FStackTrace; }
  String ToString() const { return FToString.empty() ? Message() : FToString; }
  // The managed inner exception, or none.
  const std::shared_ptr<ECLRException>& Get_InnerException() const { return FInner; }
  // The message, "Source     : " + source, "StackTrace : " + stack trace.
  std::vector<String> ReportLines() const;

 private:
  String FStackTrace;
  String FSource;
  String FToString;
  std::shared_ptr<ECLRException> FInner;
};

// What a call into managed code hands over: a value (text, integer or Boolean), a Boolean the
// method may change (a ref parameter), or a native object the managed side sees through one of
// the interop assembly's classes; such an object is reachable only during the call.
struct TManagedArg {
  // The interop classes, as QL80CustomActionInterfaces.Native.Wrap numbers them.
  enum TWrap : int {
    wkValue = 0,
    wkExecuteContext = 1,
    wkValidateContext = 2,
    wkDesignTimeContext = 3,
    wkMailboxContext = 4,
    wkStrings = 5,
    wkCommandLine = 6,
    wkMessage = 7,
    wkMailbox = 8
  };
  TWrap Wrap = wkValue;
  Variant Value;
  bool* RefBool = nullptr;
  std::shared_ptr<IDispatch> Object;

  static TManagedArg Of(Variant value) {
    TManagedArg arg;
    arg.Value = std::move(value);
    return arg;
  }
  static TManagedArg Ref(bool& value) {
    TManagedArg arg;
    arg.RefBool = &value;
    return arg;
  }
  static TManagedArg Native(TWrap kind, std::shared_ptr<IDispatch> object) {
    TManagedArg arg;
    arg.Wrap = kind;
    arg.Object = std::move(object);
    return arg;
  }
};

// An object of the runtime, kept alive until released. Thread-safety: any thread may call; each
// call attaches its thread to the runtime first.
class IManagedObject {
 public:
  virtual ~IManagedObject() = default;
  // The class's full name.
  virtual String GetTypeName() const = 0;
  // Whether the class implements the interop interface of that name ("ICustomAction").
  virtual bool Implements(const String& interfaceName) const = 0;
  // Calls the interface's method with the arguments; answers its result (Empty for none). A
  // managed exception raises ECLRException.
  virtual Variant Invoke(const String& interfaceName, const String& method, std::vector<TManagedArg>& args) = 0;
  // Reflection's InvokeMember on the object's type: a public instance method of that name with
  // one argument.
  virtual Variant InvokeMember(const String& name, const Variant& parameter) = 0;
  // The PropertyDefinition attributes on the class's properties: one line per property, its
  // name and the attribute's fields separated by tabs.
  virtual String PropertyDefinitions() = 0;
};
using IManagedObjectPtr = std::shared_ptr<IManagedObject>;

// An application domain and an assembly of the runtime.
class IManagedAssembly {
 public:
  virtual ~IManagedAssembly() = default;
  // None when the assembly has no class of that name.
  virtual IManagedObjectPtr CreateInstance(const String& typeName, bool ignoreCase) = 0;
};
using IManagedAssemblyPtr = std::shared_ptr<IManagedAssembly>;
class IAppDomain {
 public:
  virtual ~IAppDomain() = default;
  // The assembly of a file path, a file name or a display name, looked for in the application
  // base, then in each private path below it; ECLRException "File or assembly name <key>, or one
  // of its dependencies, was not found." when there is none.
  virtual IManagedAssemblyPtr Load(const String& key) = 0;
  virtual void AppendPrivatePath(const String& path) = 0;
};
using IAppDomainPtr = std::shared_ptr<IAppDomain>;

// The setup of a new domain: the folder its assemblies are looked for in first.
struct TAppDomainSetup {
  String ApplicationBase;
};

// What the runtime's library hands out (its entry QLManagedRuntime).
class IManagedRuntime {
 public:
  virtual ~IManagedRuntime() = default;
  // Starts the runtime for the CLR version ("v4.0.30319") with a heap of at most heapLimit bytes
  // (0: the runtime's own bound); false with the reason.
  virtual bool Start(const String& clrVersion, size_t heapLimit, String& error) = 0;
  virtual IAppDomainPtr GetDefaultDomain() = 0;
  // None when the runtime cannot make one.
  virtual IAppDomainPtr CreateDomain(const String& friendlyName, const TAppDomainSetup& setup) = 0;
  virtual bool UnloadDomain(const IAppDomainPtr& domain) = 0;
  // The calling thread as the runtime knows it (attached to it when it was not).
  virtual void* CurrentThread() = 0;
  // Asks the runtime to abort the managed code of that thread: a ThreadAbortException at its next
  // safe point, where finally blocks still run; a thread in native code sees it on its return.
  virtual void AbortThread(void* thread) = 0;
};

inline constexpr const char* kManagedRuntimeModuleFile = "libqlmono.so";

class IOVCLRHost {
 public:
  virtual ~IOVCLRHost() = default;
  virtual bool GetIsStarted() const = 0;
  virtual bool GetUnloaded() const = 0;
  // False when already started or when the runtime library is missing.
  virtual bool Start(const String& clrVersion, int flavourIndex, uint32_t startupFlags) = 0;
  virtual void Stop() = 0;
  // "CLR not loaded!" while not started.
  virtual IAppDomainPtr GetDefaultDomain() = 0;
  virtual std::shared_ptr<void> CreateDomainSetup() = 0;
  virtual std::shared_ptr<void> CreateEvidence() = 0;
  // False with no domain when the runtime cannot make one.
  virtual bool CreateDomainEx(const String& friendlyName, const std::shared_ptr<void>& setup, IAppDomainPtr& domain,
                              const std::shared_ptr<void>& evidence) = 0;
  virtual HRESULT UnloadDomain(const IAppDomainPtr& domain) = 0;
};
using IOVCLRHostPtr = std::shared_ptr<IOVCLRHost>;

// The runtime host on Mono: Start opens the runtime's library beside the core and starts it;
// false when the library or the runtime cannot be had (the reason in GetStartProblem).
class TOVCLRHost final : public IOVCLRHost {
 public:
  bool GetIsStarted() const override { return FIsStarted; }
  bool GetUnloaded() const override { return FUnloaded; }
  bool Start(const String& clrVersion, int flavourIndex, uint32_t startupFlags) override;
  void Stop() override;
  IAppDomainPtr GetDefaultDomain() override;
  std::shared_ptr<void> CreateDomainSetup() override;
  std::shared_ptr<void> CreateEvidence() override { return nullptr; }
  bool CreateDomainEx(const String& friendlyName, const std::shared_ptr<void>& setup, IAppDomainPtr& domain,
                      const std::shared_ptr<void>& evidence) override;
  HRESULT UnloadDomain(const IAppDomainPtr& domain) override;
  String GetStartProblem() const;
  // The heap budget Start gives the runtime, in bytes (0: none of ours).
  void SetHeapLimit(size_t bytes) { FHeapLimit = bytes; }
  // See IManagedRuntime; nothing while the runtime is not started.
  void* CurrentManagedThread();
  void AbortManagedThread(void* thread);

 private:
  IManagedRuntime* Runtime() const;

  mutable std::mutex FLock;  // the start against a concurrent first use
  std::atomic<bool> FIsStarted{false};
  std::atomic<bool> FUnloaded{false};
  IManagedRuntime* FRuntime = nullptr;
  String FStartProblem;
  size_t FHeapLimit = 0;
};

// The process-wide host, made on the first call.
IOVCLRHostPtr CLRHost();

class IQLCLROptions {
 public:
  virtual ~IQLCLROptions() = default;
  virtual String GetHostedFrameworkVersion() const = 0;
  virtual void SetHostedFrameworkVersion(const String& value) = 0;
  virtual TQLOptionsObject* GetImplementation() = 0;
  virtual bool GetUseCustomAppDomain() const = 0;
  virtual void SetUseCustomAppDomain(bool value) = 0;
  virtual bool GetUnloadOnBuildEnd() const = 0;
  virtual void SetUnloadOnBuildEnd(bool value) = 0;
  // The heap the runtime may hold, in MB ("MemoryLimit"); read when the runtime starts.
  virtual int32_t GetMemoryLimit() const = 0;
  virtual void SetMemoryLimit(int32_t value) = 0;
};

// The page ".NET Framework Version" of category "Quillon", section "CLRHOST" of the machine INI.
class TQLCLROptions final : public TQLOptionsObject, public IQLCLROptions {
  QL_CLASS(TQLCLROptions)
 public:
  static String GetName() { return u".NET Framework Version"; }
  static String GetCategory() { return u"Quillon"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"CLRHOST"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  TQLOptionsObject* GetImplementation() override { return this; }

  String GetHostedFrameworkVersion() const override { return FHostedFrameworkVersion; }
  void SetHostedFrameworkVersion(const String& value) override { Change(FHostedFrameworkVersion, value); }
  bool GetUseCustomAppDomain() const override { return FCustomAppDomain; }
  void SetUseCustomAppDomain(bool value) override { Change(FCustomAppDomain, value); }
  bool GetUnloadOnBuildEnd() const override { return FUnloadOnBuildEnd; }
  void SetUnloadOnBuildEnd(bool value) override { Change(FUnloadOnBuildEnd, value); }
  int32_t GetMemoryLimit() const override { return FMemoryLimit; }
  void SetMemoryLimit(int32_t value) override { Change(FMemoryLimit, value); }

  // As the Python interpreter's budget: 256 MB, and no less than 32.
  static constexpr int32_t kDefaultMemoryLimit = 256;
  static constexpr int32_t kLeastMemoryLimit = 32;

 private:
  String FHostedFrameworkVersion = u"4.0";
  bool FCustomAppDomain = true;
  bool FUnloadOnBuildEnd = false;
  int32_t FMemoryLimit = kDefaultMemoryLimit;
};

namespace CLROptions {
// Registers the page under the bitmap "DOTNETOPT"; a second registration changes nothing.
void Register();
// Always "4.0".
String GetHostedVersion();
// "UseCustomAppDomain" of "CLRHOST", read from the machine INI under its mutex (default true).
bool GetUseCustomAppDomain();
}  // namespace CLROptions

// The live page, or none while it is not registered.
std::shared_ptr<IQLCLROptions> GetCLROptions();

// Told before the cache's domain is unloaded.
class IAppDomainUnloadNotify {
 public:
  virtual ~IAppDomainUnloadNotify() = default;
  virtual void NotifyUnloadPending() = 0;
};
// Listeners are held by address: a listener removes itself before it goes.
using IAppDomainUnloadNotifyPtr = IAppDomainUnloadNotify*;

class IAssemblyCache {
 public:
  virtual ~IAssemblyCache() = default;
  // None when initialising fails.
  virtual IAppDomainPtr GetAppDomain() = 0;
  virtual IManagedAssemblyPtr GetAssembly(const String& name) = 0;
  virtual bool Initialize() = 0;
  virtual void UnloadAppDomain() = 0;
  virtual void ClearAssemblies() = 0;
  virtual bool GetUseCustomAppDomain() const = 0;
  virtual void BuildFinished() = 0;
  virtual void AddUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) = 0;
  virtual void RemoveUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) = 0;
};
using IAssemblyCachePtr = std::shared_ptr<IAssemblyCache>;

// Thread-safety: the listener list and the unload under FLock; loading on the caller's thread.
class TQLAssemblyCache final : public IAssemblyCache {
 public:
  // The application base defaults to the folder of the running program.
  explicit TQLAssemblyCache(bool useCustomAppDomain, String applicationBase = String());
  IAppDomainPtr GetAppDomain() override;
  IManagedAssemblyPtr GetAssembly(const String& name) override;
  // ".NET Framework v4.0 not found." when the framework list lacks the hosted version (the option
  // page's HostedFrameworkVersion, v4.0 by default: Mono's runtime serves that one). Starts
  // the runtime on its first call; "Unable to start the .NET CLR - ..." when it cannot.
  bool Initialize() override;
  // Nothing while a call into the domain was left running after a stop: the unload would wait
  // for it.
  void UnloadAppDomain() override;
  void ClearAssemblies() override;
  bool GetUseCustomAppDomain() const override { return FUseCustomAppDomain; }
  void BuildFinished() override;
  void AddUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) override;
  void RemoveUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) override;

  // The cache key of an assembly name: a full name (with ",") as it is, else without its extension.
  static String AssemblyKey(const String& name);
  // The CLR versions (entries of "ActionDefs/Assemblies/" below the application base, "1.0" left
  // out) that hold the assembly's file.
  std::vector<String> VersionsHolding(const String& key) const;

 private:
  std::recursive_mutex FDomainLock;  // the domain and the assemblies, against an unload at build end
  String FApplicationBase;
  IAppDomainPtr FDomain;
  std::vector<std::pair<String, IManagedAssemblyPtr>> FAssemblies;
  std::vector<IAppDomainUnloadNotifyPtr> FUnloadNotifyList;
  bool FUseCustomAppDomain;
  String FHostedVersion = u"v4.0";
  std::mutex FLock;
};

// The process-wide cache, made on the first call.
IAssemblyCachePtr CoreAssemblyCache();

// Counts the managed calls left running after a stop; while any is, no domain is unloaded.
void NoteManagedCallLeftRunning();
bool ManagedCallsLeftRunning();

}  // namespace ql
