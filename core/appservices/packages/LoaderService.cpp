// Loading action packages over dlopen and dlsym.
#include "core/appservices/packages/LoaderService.h"

#include <dlfcn.h>

#include <algorithm>

#include "base/Format.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/packages/List.h"
#include "core/foundation/Path.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

TPackageLoadContextFactory& ContextFactory() {
  static TPackageLoadContextFactory factory;
  return factory;
}

TPackageRegistrationNotice& RegistrationNotice() {
  static TPackageRegistrationNotice notice;
  return notice;
}

void NotifyPackage(const String& path) {
  if (RegistrationNotice()) RegistrationNotice()(path);
}

// dlerror's text starts with the file name, which the message names already.
String LoadErrorText(const std::string& file) {
  const char* error = dlerror();
  std::string text = error ? error : "unknown error";
  if (text.rfind(file + ": ", 0) == 0) text.erase(0, file.size() + 2);
  return FromUtf8(text);
}

void* FindExport(TModuleHandle module, const char* name) {
  dlerror();
  return dlsym(module, name);
}

void UnloadModule(TModuleHandle module) {
  if (auto finalize = reinterpret_cast<TPackageFinalizeProc>(FindExport(module, kPackageFinalizeExport))) finalize();
  dlclose(module);
}

}  // namespace

// ---- TPackageList ----

String TPackageList::NameOf(const String& text) {
  const size_t eq = text.find(u'=');
  return eq == String::npos ? text : text.substr(0, eq);
}

String TPackageList::DescriptionOf(const String& text) {
  const size_t eq = text.find(u'=');
  return eq == String::npos ? String() : text.substr(eq + 1);
}

int TPackageList::Add(const String& text) {
  FItems.push_back({text, nullptr});
  return Count() - 1;
}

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

// ---- TCorePackageLoaderService ----

TCorePackageLoaderService::TCorePackageLoaderService() = default;

TCorePackageLoaderService::~TCorePackageLoaderService() { UnloadPackages(); }

TModuleHandle TCorePackageLoaderService::RegisterPackage(const String& path, IPackageLoadContext& context) {
  const std::string file = ToUtf8(TPathUtils::ExpandRelativePath(path, u"", false));
  // Never unmapped, even once unloaded: the registries keep the types, class tables and code it
  // registered, and nothing takes them back.
  TModuleHandle module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) throw EPackageError(Format(u"Cannot load package %s: %s", path, LoadErrorText(file)));
  auto initialize = reinterpret_cast<TPackageInitializeProc>(FindExport(module, kPackageInitializeExport));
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
  NotifyPackage(path);
  auto registerProc = reinterpret_cast<TPackageRegisterProc>(FindExport(module, kPackageRegisterExport));
  if (!registerProc) {
    UnloadModule(module);
    return nullptr;
  }
  registerProc(context);
  return module;
}

IPackageLoadContextPtr NewPackageLoadContext(bool isIDE) {
  return ContextFactory() ? ContextFactory()(isIDE) : nullptr;
}

bool TCorePackageLoaderService::LoadPackages(bool isIDE, bool AShowPaths, const TPackageLoadFeedbackProc& feedback,
                                             const String& AExclusive) {
  IPackageLoadContextPtr context = ContextFactory() ? ContextFactory()(isIDE) : nullptr;
  if (!context) throw EPackageError(u"No package load context is available: the core is not initialised");
  std::shared_ptr<IQLPackagesList> packages;
  if (!AExclusive.empty()) {
    size_t start = 0;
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
    if (!EndsText(u".so", path)) continue;
    String description = TPackageList::DescriptionOf(entry.Text);
    FKnownPackageDescriptions.push_back(description.empty() ? entry.Text : description);
    const String fileName = PackageFileNamePart(path);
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
    started.push_back(fileName);
    try {
      entry.Module = RegisterPackage(path, *context);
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
  if (saveList) packages->Save();
  if (feedback) feedback(String());
  NotifyPackage(String());
  return true;
}

void TCorePackageLoaderService::UnloadPackageList(TPackageList* list) {
  if (!list) return;
  for (int i = list->Count() - 1; i >= 0; --i) {
    TPackageList::TEntry& entry = (*list)[i];
    if (!entry.Module) continue;
    UnloadModule(std::exchange(entry.Module, nullptr));
  }
}

void TCorePackageLoaderService::UnloadPackages() {
  UnloadPackageList(&FKnownPackages);
  UnloadPackageList(&FDynamicallyLoadedPackages);
}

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
  if (known >= 0 && FKnownPackages[known].Module) return FKnownPackages[known].Module;
  if (!context) throw EPackageError(u"No package load context given");
  const int index = FKnownPackages.Add(path + u"=" + PackageFileNamePart(path));
  TModuleHandle module = RegisterPackage(path, *context);
  NotifyPackage(String());
  FKnownPackages[index].Module = module;
  return module;
}

// ---- accessors ----

ICorePackageLoaderServicePtr CorePackageLoaderService() { return TCoreIoC::Resolve<ICorePackageLoaderService>(); }

void RegisterPackageLoaderService() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<ICorePackageLoaderService, TCorePackageLoaderService>(true); });
}

}  // namespace ql
