// Loading action packages over dlopen and dlsym.
#include "core/appservices/packages/LoaderService.h"

#include <dlfcn.h>

#include <algorithm>

#include "base/Format.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/Interfaces.h"
#include "core/appservices/packages/List.h"
#include "core/foundation/Path.h"
#include "core/foundation/Utils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"

namespace ql {

namespace {

// The hooks live in function-local statics, built at first use, so code running during static
// initialisation still finds a constructed, empty function.
TPackageLoadContextFactory& ContextFactory() {
  static TPackageLoadContextFactory factory;
  return factory;
}

TPackageRegistrationNotice& RegistrationNotice() {
  static TPackageRegistrationNotice notice;
  return notice;
}

TPackageRegistrationProbe& RegistrationProbe() {
  static TPackageRegistrationProbe probe;
  return probe;
}

// A path credits the registrations that follow to that package, and an empty string ends this.
// Without a hook it does nothing.
void NotifyPackage(const String& path) {
  if (RegistrationNotice()) RegistrationNotice()(path);
}

// dlerror's text starts with the file name, which the message names already.
String LoadErrorText(const std::string& file) {
  // Reading dlerror also clears it, so this has to run before another dl call replaces the text.
  const char* error = dlerror();
  std::string text = error ? error : "unknown error";
  // For file /p/a.so the text "/p/a.so: cannot open" becomes "cannot open"; the 2 covers the colon
  // and the space.
  if (text.rfind(file + ": ", 0) == 0) text.erase(0, file.size() + 2);
  return FromUtf8(text);
}

// Callers test the result for null, which means that the library lacks the export. The first
// dlerror call drops any older error, so text read afterwards belongs to this lookup.
void* FindExport(TModuleHandle module, const char* name) {
  dlerror();
  return dlsym(module, name);
}

// The loader whose deferred packages the registries' demand opens.
std::atomic<TCorePackageLoaderService*> gDemandLoader{nullptr};

// A plain function that SetRegistrationDemandProc can hold, passing the miss on to the loader that
// last deferred a package. The acquire load pairs with the release store in Defer. It answers
// false once that loader is destroyed.
bool OpenOnDemand(TRegistrationDemand what, StringView name) {
  TCorePackageLoaderService* loader = gDemandLoader.load(std::memory_order_acquire);
  return loader && loader->OpenDeferred(what, name);
}

bool Contains(const std::vector<String>& names, StringView name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Stored types, classes and actions need an exact match, case included. Option pages match on any
// part, so "Edit" finds "EditColors", and an empty name is refused because it would match every
// page.
bool Wants(const TPackageRegistration& r, TRegistrationDemand what, StringView name) {
  switch (what) {
    case TRegistrationDemand::StoredType: return Contains(r.StoredTypes, name);
    case TRegistrationDemand::ClassName: return Contains(r.ClassNames, name);
    case TRegistrationDemand::ActionName: return Contains(r.ActionNames, name);
    case TRegistrationDemand::OptionsName:
      // The options service finds a page by a part of its key or script name.
      return !name.empty() && std::any_of(r.OptionNames.begin(), r.OptionNames.end(),
                                          [&](const String& option) { return option.find(name) != String::npos; });
    // What scripts see comes from the libraries: a cache that says a package has none is not
    // taken at its word.
    case TRegistrationDemand::ScriptGlobals: return true;
    case TRegistrationDemand::Everything: return true;
  }
  return false;
}

// A package whose registration defines system variables, or whose discovery finds what it looks
// for, does that work at start, as without a cache.
bool NeedsStart(const TPackageRegistration& r) {
  if (r.SystemVariables) return true;
  // One existing key is enough to send the package to start, since its discovery would then have
  // something to register.
  for (const String& key : r.StartKeys) {
    try {
      if (win::TRegistry::KeyExists(win::HKEY_LOCAL_MACHINE, key)) return true;
    } catch (const std::exception&) {
      return true;  // an unreadable registry: let the package's own discovery say so
    }
  }
  if (r.StartIniKeys.empty()) return false;
  try {
    IQLOptionsReaderPtr machine = NewOptionsReader(ktMachine);
    for (const String& entry : r.StartIniKeys) {
      // An entry is split at its first backslash: "Tools\Path" reads value Path under key Tools.
      // An entry without one cannot be checked, so the package opens at start.
      const size_t cut = entry.find(u'\\');
      if (cut == String::npos) return true;
      machine->SetKey(entry.substr(0, cut), false);
      // A missing value reads as the empty default and counts like an empty one. The package can
      // wait only if every entry yields some text.
      if (machine->ReadString(entry.substr(cut + 1), String()).empty()) return true;
    }
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

// The finalizer has to run before dlclose gives up the handle. A package without that export is
// just closed.
void UnloadModule(TModuleHandle module) {
  if (auto finalize = reinterpret_cast<TPackageFinalizeProc>(FindExport(module, kPackageFinalizeExport))) finalize();
  dlclose(module);
}

}  // namespace

// ---- TPackageList ----

String TPackageList::NameOf(const String& text) {
  // The cut is at the first "=", so "a.so=x=y" has the name "a.so" and the description "x=y". Text
  // without "=" is all name.
  const size_t eq = text.find(u'=');
  return eq == String::npos ? text : text.substr(0, eq);
}

String TPackageList::DescriptionOf(const String& text) {
  const size_t eq = text.find(u'=');
  return eq == String::npos ? String() : text.substr(eq + 1);
}

// Duplicates are accepted. The list has no removal, so the returned index stays good for the
// list's life.
int TPackageList::Add(const String& text) {
  FItems.push_back({text, nullptr});
  return Count() - 1;
}

// The argument may carry a description too, which is cut off before comparing. The whole path
// counts here, not just the file name, and the first of several equal entries wins.
int TPackageList::IndexOfName(const String& name) const {
  const String wanted = NameOf(name);
  for (int i = 0; i < Count(); ++i)
    if (SameText(NameOf(FItems[static_cast<size_t>(i)].Text), wanted)) return i;
  return -1;
}

// ---- hooks ----

void SetPackageLoaderHooks(TPackageLoadContextFactory contextFactory, TPackageRegistrationNotice notice) {
  ContextFactory() = std::move(contextFactory);
  RegistrationNotice() = std::move(notice);
}

void SetPackageRegistrationProbe(TPackageRegistrationProbe probe) { RegistrationProbe() = std::move(probe); }

bool SamePackageRegistration(TPackageRegistration a, TPackageRegistration b) {
  // A package with work at start adds system variables for what its discovery finds here, which
  // the cache cannot know: that package opens at start whenever it finds something.
  if (!a.StartKeys.empty() || !a.StartIniKeys.empty() || !b.StartKeys.empty() || !b.StartIniKeys.empty())
    a.SystemVariables = b.SystemVariables = false;
  // Both arguments are copies, so sorting them leaves the caller's order alone. {b, a} then equals
  // {a, b}, but {a, a} still differs from {a}, as repeats are kept.
  for (TPackageRegistration* r : {&a, &b}) {
    for (std::vector<String>* names :
         {&r->StoredTypes, &r->ClassNames, &r->ActionNames, &r->OptionNames, &r->StartKeys, &r->StartIniKeys})
      std::sort(names->begin(), names->end());
    // The library identity is blanked on both sides, so equality rests on the registered content
    // alone.
    r->Library = TPackageLibraryIdentity();
  }
  return a == b;
}

// Called from RegisterPackage after the package has registered. Each mismatch tries to rewrite the
// cache, but the message goes out once per cache file. A failed write changes the wording of that
// message and is not raised.
void TCorePackageLoaderService::CheckCache(const String& path, const TPackageRegistration& cached,
                                           TPackageRegistration found) {
  if (SamePackageRegistration(cached, found)) return;
  const String library = TPathUtils::ExpandRelativePath(path, u"", false);
  const String cache = PackageCacheFileName(library);
  String outcome = u"it was rewritten";
  try {
    WritePackageCache(library, std::move(found));
  } catch (const std::exception&) {
    outcome = u"it is not used";
  }
  {
    // The lock covers just the list of caches already reported and is released before the callback
    // runs, so a callback that re-enters the loader does not block on it.
    std::lock_guard guard(FCheckedLock);
    if (std::any_of(FCacheWarned.begin(), FCacheWarned.end(), [&](const String& s) { return SameText(s, cache); }))
      return;
    FCacheWarned.push_back(cache);
  }
  if (FErrorCallback)
    FErrorCallback(erCustomErrorMessage, path,
                   Format(u"The registration cache %s does not match what the package registers: %s", cache, outcome));
}

// ---- TCorePackageLoaderService ----

TCorePackageLoaderService::TCorePackageLoaderService() = default;

TCorePackageLoaderService::~TCorePackageLoaderService() {
  // A failed exchange overwrites its first argument, hence the local copy of this. The global is
  // cleared only if it still points here, so another loader that deferred packages later keeps its
  // role. It happens before unloading, to stop new demands from reaching a loader that is going
  // away.
  TCorePackageLoaderService* self = this;
  gDemandLoader.compare_exchange_strong(self, nullptr);
  UnloadPackages();
}

// False tells LoadPackages to open the package now; true means it is queued. The package must have
// a readable cache and no work at start.
bool TCorePackageLoaderService::Defer(const String& path, bool fromList) {
  // The plain path opens every package at start.
  if (!FDeferPackages || !FastPathsOn()) return false;
  TDeferred package{path, {}, {}, fromList};
  const String file = TPathUtils::ExpandRelativePath(path, u"", false);
  // The cache text is kept beside the registration because IndexDeferred parses the names out of
  // it later, which spares start-up that cost.
  if (!ReadPackageCache(file, package.Registration, &package.Text) || NeedsStart(package.Registration)) return false;
  std::lock_guard guard(FDeferredLock);
  FDeferred.push_back(std::move(package));
  FIndexStale = true;
  // Set after the entry is queued, since OpenDeferred tests this flag without the lock and returns
  // at once while it is false.
  FHasDeferred.store(true, std::memory_order_release);
  gDemandLoader.store(this, std::memory_order_release);
  SetRegistrationDemandProc(TRegistrationDemandSource::Packages, OpenOnDemand);
  return true;
}

// Runs under FDeferredLock, after OpenDeferred has taken the package off the queue. A failed
// registration is turned into a disabled list entry and an error callback, so the lookup that
// caused the opening does not see the exception. Every path sends the empty notice, or types
// registered later would be credited to this package.
void TCorePackageLoaderService::OpenDeferredPackage(const TDeferred& package) {
  const String& path = package.Path;
  String failure;
  try {
    TModuleHandle module = RegisterPackage(path, *FDeferredContext, &package.Registration);
    NotifyPackage(String());
    // Looked up after registering, because the registration may itself have added entries.
    const int index = FKnownPackages.IndexOfName(path);
    if (index >= 0) FKnownPackages[index].Module = module;
    // A null handle falls through: the package has no register export, so it is disabled in the
    // list but no error is reported.
    if (module) return;
  } catch (const std::exception& e) {
    NotifyPackage(String());
    failure = FromUtf8(e.what());
  } catch (...) {
    NotifyPackage(String());
    failure = u"Package " + path + u" raised an unknown error";
  }
  // As at start: a package that fails, or that registers nothing, is disabled in the list.
  if (package.FromList) {
    // The list is loaded afresh, because the one LoadPackages used is gone by now. Shipped
    // packages are included before Load so that one of them can be found and disabled.
    auto list = std::make_shared<TQLPackagesList>();
    list->SetIncludeShipped(true);
    list->Load();
    list->DisablePackage(path);
    list->Save();
  }
  if (!failure.empty() && FErrorCallback) FErrorCallback(erLoadingError, path, failure);
}

// Expects the caller to hold FDeferredLock. Names are parsed once per package and the sets are
// rebuilt from all the packages still waiting, so names of opened ones drop out.
void TCorePackageLoaderService::IndexDeferred() {
  FIndexStale = false;
  for (std::unordered_set<String>& names : FDeferredNames) names.clear();
  for (TDeferred& d : FDeferred) {
    if (!d.Text.empty()) {
      TPackageRegistration names;
      // Checked at start: the text is the one that was taken, whole.
      if (ParsePackageCache(d.Text, names, true)) {
        d.Registration.StoredTypes = std::move(names.StoredTypes);
        d.Registration.ClassNames = std::move(names.ClassNames);
        d.Registration.ActionNames = std::move(names.ActionNames);
        d.Registration.OptionNames = std::move(names.OptionNames);
      }
      // Swapping with an empty string releases the memory, which clear() need not do.
      std::string().swap(d.Text);
    }
    // Option names get no set, because they match by substring and a hash lookup could not find
    // them.
    FDeferredNames[0].insert(d.Registration.StoredTypes.begin(), d.Registration.StoredTypes.end());
    FDeferredNames[1].insert(d.Registration.ClassNames.begin(), d.Registration.ClassNames.end());
    FDeferredNames[2].insert(d.Registration.ActionNames.begin(), d.Registration.ActionNames.end());
  }
}

bool TCorePackageLoaderService::OpenDeferred(TRegistrationDemand what, StringView name) {
  // Once nothing is deferred, a missed lookup ends here without taking the lock.
  if (!FHasDeferred.load(std::memory_order_acquire)) return false;
  // The mutex is recursive because a package opened below may trigger another missed lookup on
  // this same thread, which comes back into this method.
  std::lock_guard guard(FDeferredLock);
  if (FIndexStale) IndexDeferred();
  const int kind = what == TRegistrationDemand::StoredType   ? 0
                   : what == TRegistrationDemand::ClassName  ? 1
                   : what == TRegistrationDemand::ActionName ? 2
                                                             : -1;
  // Most misses end at this single hash lookup. Option pages, script globals and listing
  // everything have kind -1 and go straight to the scan.
  if (kind >= 0 && !FDeferredNames[kind].count(String(name))) return false;
  bool opened = false;
  // Taken off the list before it opens, so that a lookup its own registration makes does not
  // open it again.
  for (size_t i = 0; i < FDeferred.size();) {
    if (!Wants(FDeferred[i].Registration, what, name)) {
      ++i;
      continue;
    }
    // Moved into a local, as the erase below destroys the queue's element while the package is
    // still needed.
    const TDeferred package = std::move(FDeferred[i]);
    FDeferred.erase(FDeferred.begin() + static_cast<std::ptrdiff_t>(i));
    FHasDeferred.store(!FDeferred.empty(), std::memory_order_release);
    FIndexStale = true;
    OpenDeferredPackage(package);
    opened = true;
    // Its registration may have opened others: start over.
    i = 0;
  }
  return opened;
}

// Compares file names without their folders and ignores case, so "/x/A.so=Alpha" finds a deferred
// "/y/a.so".
bool TCorePackageLoaderService::IsPackageDeferred(const String& name) const {
  std::lock_guard guard(FDeferredLock);
  const String fileName = PackageFileNamePart(TPackageList::NameOf(name));
  return std::any_of(FDeferred.begin(), FDeferred.end(),
                     [&](const TDeferred& d) { return SameText(PackageFileNamePart(d.Path), fileName); });
}

// Opens the library, runs its initializer, announces the package, then lets it register through
// the context. Null means that the library has no register export; other failures throw. Callers
// must send the empty notice afterwards, since the announcement stays in force on return.
TModuleHandle TCorePackageLoaderService::RegisterPackage(const String& path, IPackageLoadContext& context,
                                                         const TPackageRegistration* deferredBy) {
  const std::string file = ToUtf8(TPathUtils::ExpandRelativePath(path, u"", false));
  // A cache believed for this library is held against what the package registers now; a package
  // deferred by its cache was read and checked at start, and is not read again.
  TPackageRegistration cached;
  std::function<TPackageRegistration(void*)> record;
  try {
    if (deferredBy) cached = *deferredBy;
    // The probe has to be taken before dlopen, because static initialisers in the library may
    // already register things, and those belong in the comparison too.
    if (RegistrationProbe() && (deferredBy || ReadPackageCache(FromUtf8(file), cached))) record = RegistrationProbe()();
  } catch (const std::exception&) {
    // Failing to read the cache or to set up the probe costs only the comparison; the package
    // still opens.
    record = nullptr;
  }
  // Never unmapped, even once unloaded: the registries keep the types, class tables and code it
  // registered, and nothing takes them back.
  TModuleHandle module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) throw EPackageError(Format(u"Cannot load package %s: %s", path, LoadErrorText(file)));
  auto initialize = reinterpret_cast<TPackageInitializeProc>(FindExport(module, kPackageInitializeExport));
  // Initialize has not run, so the library is closed directly instead of through UnloadModule,
  // which would call its finalizer.
  if (!initialize) {
    dlclose(module);
    throw EPackageError(Format(u"Invalid package file: %s", path));
  }
  try {
    initialize();
  } catch (...) {
    // Left loaded: what Initialize did before it raised may point into the library.
    FFailedPackages.push_back(PackageFileNamePart(path));
    throw;
  }
  // Sent before the register export runs, so that the types it adds are credited to this package.
  NotifyPackage(path);
  auto registerProc = reinterpret_cast<TPackageRegisterProc>(FindExport(module, kPackageRegisterExport));
  if (!registerProc) {
    // Initialize did succeed here, so the finalizer gets its turn before closing.
    UnloadModule(module);
    return nullptr;
  }
  registerProc(context);
  if (record) {
    try {
      CheckCache(path, cached, record(module));
    } catch (const std::exception&) {
      // The check is the cache's, never the package's: a failing one leaves the package open.
    }
  }
  return module;
}

IPackageLoadContextPtr NewPackageLoadContext(bool isIDE) {
  return ContextFactory() ? ContextFactory()(isIDE) : nullptr;
}

// First fills FKnownPackages from AExclusive or from the package list, then walks all of it.
// Entries left by an earlier call are walked again, and those still holding a handle are reported
// as already loaded. A package that fails does not stop the next.
bool TCorePackageLoaderService::LoadPackages(bool isIDE, bool AShowPaths, const TPackageLoadFeedbackProc& feedback,
                                             const String& AExclusive) {
  IPackageLoadContextPtr context = ContextFactory() ? ContextFactory()(isIDE) : nullptr;
  if (!context) throw EPackageError(u"No package load context is available: the core is not initialised");
  std::shared_ptr<IQLPackagesList> packages;
  if (!AExclusive.empty()) {
    size_t start = 0;
    // Empty parts are skipped: "a.so;;b.so" gives a.so from 0 to 4, nothing at 5, then b.so from 6
    // to the end at 10. The next start is 11, which ends the loop.
    while (start <= AExclusive.size()) {
      size_t end = AExclusive.find(u';', start);
      if (end == String::npos) end = AExclusive.size();
      if (end > start) FKnownPackages.Add(AExclusive.substr(start, end - start));
      start = end + 1;
    }
  } else {
    // The packages shipped in the packages folder load without being listed; the user's
    // disabled list still turns one off.
    auto list = std::make_shared<TQLPackagesList>();
    list->SetIncludeShipped(true);
    packages = list;
    packages->Load();
    for (int i = 0; i < packages->GetCount(); ++i)
      if (packages->IsEnabled(i)) FKnownPackages.Add(packages->GetPackageFile(i) + u"=" + packages->GetDescription(i));
  }
  bool saveList = false;
  std::vector<String> started;
  for (int i = 0; i < FKnownPackages.Count(); ++i) {
    TPackageList::TEntry& entry = FKnownPackages[i];
    const String path = TPackageList::NameOf(entry.Text);
    // Other entries stay in FKnownPackages but get no description, so positions in the two lists
    // need not agree.
    if (!EndsText(u".so", path)) continue;
    String description = TPackageList::DescriptionOf(entry.Text);
    FKnownPackageDescriptions.push_back(description.empty() ? entry.Text : description);
    const String fileName = PackageFileNamePart(path);
    // Only the file name counts, so "/y/a.so" is refused after "/x/A.so".
    const bool startedBefore =
        std::any_of(started.begin(), started.end(), [&](const String& s) { return SameText(s, fileName); });
    if (entry.Module || startedBefore) {
      // A later entry of the same file is not loaded a second time either.
      if (!startedBefore) started.push_back(fileName);
      if (FErrorCallback)
        FErrorCallback(erAlreadyLoaded,
                       path + u" (" + (description.empty() ? String(u" - No Description - ") : description) + u")",
                       String());
      continue;
    }
    if (feedback) feedback(AShowPaths ? Format(u"Loading  : %s", path) : Format(u"Loading  : %s...", description));
    // Noted before the attempt, so a second entry for the same file is skipped even when the first
    // fails or is deferred.
    started.push_back(fileName);
    if (Defer(path, packages != nullptr)) {
      // Kept beyond this call, since OpenDeferredPackage registers through it later.
      FDeferredContext = context;
      continue;
    }
    try {
      entry.Module = RegisterPackage(path, *context);
      // With AExclusive there is no list object, so a failure leaves the stored list untouched.
      if (!entry.Module && packages) {
        packages->DisablePackage(path);
        saveList = true;
      }
    } catch (const std::exception& e) {
      if (packages) {
        packages->DisablePackage(path);
        saveList = true;
      }
      if (FErrorCallback) FErrorCallback(erLoadingError, path, FromUtf8(e.what()));
    } catch (...) {
      if (packages) {
        packages->DisablePackage(path);
        saveList = true;
      }
      if (FErrorCallback) FErrorCallback(erLoadingError, path, u"Package " + path + u" raised an unknown error");
    }
  }
  // One save after the loop covers all packages disabled during it.
  if (saveList) packages->Save();
  if (feedback) feedback(String());
  // Ends the last package's claim, so types the host registers from here on are not credited to
  // it.
  NotifyPackage(String());
  return true;
}

void TCorePackageLoaderService::UnloadPackageList(TPackageList* list) {
  if (!list) return;
  // Goes backwards, so a package is finalized before those loaded ahead of it, on which it may
  // rely.
  for (int i = list->Count() - 1; i >= 0; --i) {
    TPackageList::TEntry& entry = (*list)[i];
    if (!entry.Module) continue;
    // The handle is cleared before the finalizer runs, so IsPackageLoaded does not count this
    // entry meanwhile, and a second unload skips it.
    UnloadModule(std::exchange(entry.Module, nullptr));
  }
}

void TCorePackageLoaderService::UnloadPackages() {
  {
    // The queue is emptied first, so a lookup made by a finalizer cannot open a waiting package
    // halfway through unloading. The lock is released before any finalizer runs.
    std::lock_guard guard(FDeferredLock);
    FDeferred.clear();
    FHasDeferred.store(false, std::memory_order_release);
    FIndexStale = true;
  }
  UnloadPackageList(&FKnownPackages);
  UnloadPackageList(&FDynamicallyLoadedPackages);
}

// A deferred or failed package has an entry without a handle and so counts as not loaded. Names
// compare as whole paths, unlike in IsPackageDeferred and IsPackageFailed.
bool TCorePackageLoaderService::IsPackageLoaded(const String& name) const {
  for (const TPackageList* list : {&FKnownPackages, &FDynamicallyLoadedPackages}) {
    const int index = list->IndexOfName(name);
    if (index >= 0 && (*list)[index].Module) return true;
  }
  return false;
}

bool TCorePackageLoaderService::IsPackageFailed(const String& name) const {
  const String fileName = PackageFileNamePart(name);
  return std::any_of(FFailedPackages.begin(), FFailedPackages.end(),
                     [&](const String& s) { return SameText(s, fileName); });
}

TModuleHandle TCorePackageLoaderService::LoadPackage(const String& path, const IPackageLoadContextPtr& context) {
  const int known = FKnownPackages.IndexOfName(path);
  // An already open package is returned as it is, without registering again, and here the context
  // may even be null.
  if (known >= 0 && FKnownPackages[known].Module) return FKnownPackages[known].Module;
  if (!context) throw EPackageError(u"No package load context given");
  // A deferred package named on purpose (an action-definition package's library) opens now,
  // under its entry of the list, registering once.
  bool wasDeferred = false;
  {
    // Taking the package off the queue under the lock keeps a demand from another thread from
    // opening it as well.
    std::lock_guard guard(FDeferredLock);
    const String fileName = PackageFileNamePart(path);
    for (size_t i = 0; i < FDeferred.size() && !wasDeferred; ++i)
      if (SameText(PackageFileNamePart(FDeferred[i].Path), fileName)) {
        FDeferred.erase(FDeferred.begin() + static_cast<std::ptrdiff_t>(i));
        FHasDeferred.store(!FDeferred.empty(), std::memory_order_release);
        FIndexStale = true;
        wasDeferred = true;
      }
  }
  // A deferred package found under this very path reuses its entry and keeps its description.
  // Otherwise a new entry is added with the file name as description, for instance when the queued
  // path has another folder.
  const int index = wasDeferred && known >= 0 ? known : FKnownPackages.Add(path + u"=" + PackageFileNamePart(path));
  TModuleHandle module = RegisterPackage(path, *context);
  NotifyPackage(String());
  // Stored by index, because registering may grow the list and move its entries.
  FKnownPackages[index].Module = module;
  return module;
}

// ---- accessors ----

ICorePackageLoaderServicePtr CorePackageLoaderService() { return TCoreIoC::Resolve<ICorePackageLoaderService>(); }

// Has to run before CorePackageLoaderService() is asked for the loader, as that resolves what is
// registered here.
void RegisterPackageLoaderService() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<ICorePackageLoaderService, TCorePackageLoaderService>(true); });
}

}  // namespace ql
