// The action-package loader: loads package libraries, runs their entry points and lets them
// register with the core through a load context.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"
#include "core/appservices/packages/Cache.h"
#include "core/appservices/packages/Context.h"
#include "core/serialization/Demand.h"

namespace ql {

// A package library that cannot be loaded or is not a package.
QL_DECLARE_EXCEPTION(EPackageError, Exception);

using TModuleHandle = void*;

enum TPackageErrorReason : uint8_t { erLoadingError, erAlreadyLoaded, erCustomErrorMessage };

// The result is not used.
using TPackageLoadErrorCallback =
    std::function<bool(TPackageErrorReason reason, const String& packageName, const String& errorText)>;
// Receives progress lines.
using TPackageLoadFeedbackProc = std::function<void(const String& text)>;

// Entries "path=description" (the "=" and description may be missing), each with the handle of its
// loaded library. Names compare the part before the first "=", ignoring case.
class TPackageList {
 public:
  struct TEntry {
    String Text;
    TModuleHandle Module = nullptr;
  };
  int Count() const { return static_cast<int>(FItems.size()); }
  TEntry& operator[](int index) { return FItems[static_cast<size_t>(index)]; }
  const TEntry& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
  int Add(const String& text);
  // -1 when none.
  int IndexOfName(const String& name) const;
  static String NameOf(const String& text);
  static String DescriptionOf(const String& text);

 private:
  std::vector<TEntry> FItems;
};

class ICorePackageLoaderService {
 public:
  virtual ~ICorePackageLoaderService() = default;
  // Loads the packages of AExclusive (";"-separated paths) or else the enabled ones of the package
  // list; failures are reported through the error callback and the next package loads.
  virtual bool LoadPackages(bool isIDE, bool AShowPaths, const TPackageLoadFeedbackProc& feedback,
                            const String& AExclusive) = 0;
  virtual void UnloadPackages() = 0;
  virtual bool IsPackageLoaded(const String& name) const = 0;
  virtual void UnloadPackageList(TPackageList* list) = 0;
  virtual TPackageList& GetKnownPackages() = 0;
  virtual TPackageList& GetDisabledPackages() = 0;
  virtual TPackageList& GetDynamicallyLoadedPackages() = 0;
  virtual const std::vector<String>& GetKnownPackageDescriptions() const = 0;
  virtual TPackageLoadErrorCallback GetErrorCallback() const = 0;
  virtual void SetErrorCallback(TPackageLoadErrorCallback callback) = 0;
  // Loads one package with the given context; its exceptions reach the caller. The handle, or
  // none when the library exports no QLRegister.
  virtual TModuleHandle LoadPackage(const String& path, const IPackageLoadContextPtr& context) = 0;
};
using ICorePackageLoaderServicePtr = std::shared_ptr<ICorePackageLoaderService>;

// The hooks by which the layers above take part in loading: the maker of load contexts, and the
// notice that types registered from now on belong to a package (empty: to none). Set at start-up.
using TPackageLoadContextFactory = std::function<IPackageLoadContextPtr(bool isIDE)>;
using TPackageRegistrationNotice = std::function<void(const String& packagePath)>;
void SetPackageLoaderHooks(TPackageLoadContextFactory contextFactory, TPackageRegistrationNotice notice);
// Called before a package with a registration cache opens; the routine it returns is called once
// the package has registered and tells what it added, which is held against the cache.
using TPackageRegistrationProbe = std::function<std::function<TPackageRegistration(void* module)>()>;
void SetPackageRegistrationProbe(TPackageRegistrationProbe probe);
// Whether two registrations list the same names, flags and start keys (the library's identity
// and the order of the names aside).
bool SamePackageRegistration(TPackageRegistration a, TPackageRegistration b);
// A new load context from the hook; none before the hooks are set.
IPackageLoadContextPtr NewPackageLoadContext(bool isIDE);

// Libraries are opened by absolute path (never searched for) with every symbol bound at once.
// A package whose Initialize raises stays loaded, since it may have left callbacks into its code
// behind, and is marked failed. Destruction unloads every package that registered.
// A package with a valid registration cache (Cache.h) that has no work at start is not opened by
// LoadPackages: it is opened, registering as it would have at start, when a registry lookup first
// misses a name the cache lists (a stored type, a class, an action name, an option page), when a
// script asks for the globals and the package has some, or when all types are listed.
// Thread-safety: the host's main thread; a demand open may come from any thread and is
// serialised under the loader's own lock.
class TCorePackageLoaderService final : public ICorePackageLoaderService {
 public:
  TCorePackageLoaderService();
  ~TCorePackageLoaderService() override;

  bool LoadPackages(bool isIDE, bool AShowPaths, const TPackageLoadFeedbackProc& feedback,
                    const String& AExclusive) override;
  void UnloadPackages() override;
  bool IsPackageLoaded(const String& name) const override;
  void UnloadPackageList(TPackageList* list) override;
  TPackageList& GetKnownPackages() override { return FKnownPackages; }
  TPackageList& GetDisabledPackages() override { return FDisabledPackages; }
  TPackageList& GetDynamicallyLoadedPackages() override { return FDynamicallyLoadedPackages; }
  const std::vector<String>& GetKnownPackageDescriptions() const override { return FKnownPackageDescriptions; }
  TPackageLoadErrorCallback GetErrorCallback() const override { return FErrorCallback; }
  void SetErrorCallback(TPackageLoadErrorCallback callback) override { FErrorCallback = std::move(callback); }
  TModuleHandle LoadPackage(const String& path, const IPackageLoadContextPtr& context) override;

  // Whether a package of that name raised in its Initialize (its library stays loaded).
  bool IsPackageFailed(const String& name) const;
  // Whether a package of that name waits, closed, for its first use.
  bool IsPackageDeferred(const String& name) const;
  // Off: LoadPackages opens every package at once, cache or not. On by default.
  void SetDeferPackages(bool value) { FDeferPackages = value; }
  // Opens the deferred packages that register what was missed; true when one was opened.
  bool OpenDeferred(TRegistrationDemand what, StringView name);

 private:
  struct TDeferred {
    String Path;
    TPackageRegistration Registration;  // its names once Text is parsed
    std::string Text;                   // the cache, until its names are first needed
    bool FromList = false;              // from the package list, which a failure disables it in
  };
  // deferredBy: the cache a deferred package was kept back by, its names parsed.
  TModuleHandle RegisterPackage(const String& path, IPackageLoadContext& context,
                                const TPackageRegistration* deferredBy = nullptr);
  bool Defer(const String& path, bool fromList);
  void OpenDeferredPackage(const TDeferred& package);

  void IndexDeferred();
  // Holds what the package registered against its cache; a cache that differs is rewritten
  // (where the folder allows) and said once through the error callback.
  void CheckCache(const String& path, const TPackageRegistration& cached, TPackageRegistration found);
  std::mutex FCheckedLock;
  std::vector<String> FCacheWarned;

  mutable std::recursive_mutex FDeferredLock;
  std::vector<TDeferred> FDeferred;
  // Every name the deferred packages' caches list, by kind: a miss of another name (a reader
  // probing names that are no types, say) costs one look-up.
  std::unordered_set<String> FDeferredNames[3];
  bool FIndexStale = false;
  std::atomic<bool> FHasDeferred{false};
  IPackageLoadContextPtr FDeferredContext;
  bool FDeferPackages = true;

  TPackageList FDynamicallyLoadedPackages;
  TPackageList FKnownPackages;
  TPackageList FDisabledPackages;
  TPackageLoadErrorCallback FErrorCallback;
  std::vector<String> FKnownPackageDescriptions;
  std::vector<String> FFailedPackages;
};

// The loader singleton from the IoC container.
ICorePackageLoaderServicePtr CorePackageLoaderService();
// Registers TCorePackageLoaderService as the loader singleton; a second call does nothing.
void RegisterPackageLoaderService();

}  // namespace ql
