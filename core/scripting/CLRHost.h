// The managed-runtime layer: the runtime host, its option page "CLRHOST" and the process-wide
// assembly cache, with the exception that carries a managed error. No managed runtime exists on
// Linux: the host's Start answers false, so no domain and no assembly is ever made, and every
// feature that needs one reports its own failure.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "base/Exception.h"
#include "core/appservices/options/Options.h"
#include "platform/com/ComTypes.h"
#include "platform/rtl/Classes.h"

namespace ql {

// A managed error: its message, source and stack trace, reported as three lines.
class ECLRException : public Exception {
 public:
  ECLRException(const String& message, String source, String stackTrace, String toString = String());
  const char* ClassName() const override { return "ECLRException"; }
  // The same error with a blank and the text appended to its message when the text is given.
  ECLRException Clone(const String& extra = String()) const;
  const String& Source() const { return FSource; }
  const String& StackTrace() const { return FStackTrace; }
  String ToString() const { return FToString.empty() ? Message() : FToString; }
  // The message, "Source     : " + source, "StackTrace : " + stack trace.
  std::vector<String> ReportLines() const;

 private:
  String FStackTrace;
  String FSource;
  String FToString;
};

// An application domain and an assembly of the runtime; nothing makes them on Linux.
class IManagedAssembly {
 public:
  virtual ~IManagedAssembly() = default;
  virtual std::shared_ptr<void> CreateInstance(const String& typeName, bool ignoreCase) = 0;
};
using IManagedAssemblyPtr = std::shared_ptr<IManagedAssembly>;
class IAppDomain {
 public:
  virtual ~IAppDomain() = default;
  virtual IManagedAssemblyPtr Load(const String& key) = 0;
  virtual void AppendPrivatePath(const String& path) = 0;
};
using IAppDomainPtr = std::shared_ptr<IAppDomain>;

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

// The runtime host of Linux: the runtime library ("mscoree.dll") never loads, so Start answers
// false and the host stays not started.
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

 private:
  bool FIsStarted = false;
  bool FUnloaded = false;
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

 private:
  String FHostedFrameworkVersion = u"4.0";
  bool FCustomAppDomain = true;
  bool FUnloadOnBuildEnd = false;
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
  virtual void AppDomainUnloading() = 0;
};
using IAppDomainUnloadNotifyPtr = std::shared_ptr<IAppDomainUnloadNotify>;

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
  explicit TQLAssemblyCache(bool useCustomAppDomain);
  IAppDomainPtr GetAppDomain() override;
  IManagedAssemblyPtr GetAssembly(const String& name) override;
  // ".NET Framework v4.0 not found." when the framework list lacks the hosted version.
  bool Initialize() override;
  void UnloadAppDomain() override;
  void ClearAssemblies() override { FAssemblies.clear(); }
  bool GetUseCustomAppDomain() const override { return FUseCustomAppDomain; }
  void BuildFinished() override;
  void AddUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) override;
  void RemoveUnloadNotify(const IAppDomainUnloadNotifyPtr& listener) override;

  // The cache key of an assembly name: a full name (with ",") as it is, else without its extension.
  static String AssemblyKey(const String& name);

 private:
  IAppDomainPtr FDomain;
  std::vector<std::pair<String, IManagedAssemblyPtr>> FAssemblies;
  std::vector<IAppDomainUnloadNotifyPtr> FUnloadNotifyList;
  bool FUseCustomAppDomain;
  String FHostedVersion = u"v4.0";
  std::mutex FLock;
};

// The process-wide cache, made on the first call.
IAssemblyCachePtr CoreAssemblyCache();

}  // namespace ql
