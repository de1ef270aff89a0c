// Writing a package's registration cache: the package registers once, as at start, and what it
// added to each registry is written down.
#include <dlfcn.h>

#include <algorithm>
#include <set>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Cache.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/serialization/Common.h"
#include "core/startup/CoreActions.h"
#include "core/startup/CoreStartup.h"
#include "core/startup/PackageLoadContext.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// The load context of the recording: as the host's, noting whether system variables come.
class TRecordingLoadContext final : public IPackageLoadContext {
 public:
  bool GetIsIDE() const override { return false; }
  void AddSystemVariable(const String& name, const String& value, const String& description) override {
    FAddsSystemVariables = true;
    FInner.AddSystemVariable(name, value, description);
  }
  bool IsSystemVariableDefined(const String& name) const override { return FInner.IsSystemVariableDefined(name); }
  bool AddsSystemVariables() const { return FAddsSystemVariables; }

 private:
  TPackageLoadContext FInner{false};
  bool FAddsSystemVariables = false;
};

struct TSnapshot {
  std::set<String> StoredTypes, ClassNames, ActionNames, OptionNames;
  uint64_t GlobalsVersion = 0;
};

TSnapshot TakeSnapshot() {
  TSnapshot s;
  for (const String& name : TSerializationRegistry::RegisteredTypeNames()) s.StoredTypes.insert(name);
  for (const String& name : TSerializationRegistry::RegisteredClassNames()) s.ClassNames.insert(name);
  if (auto registry = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService()))
    for (const IBuildActionCategoryPtr& category : registry->GetCategories())
      for (const IBuildActionInfoPtr& info : category->Actions()) {
        s.ActionNames.insert(LowerCase(info->Name()));
        s.ClassNames.insert(LowerCase(info->ClassName()));
        if (!info->ActionTypeID().empty()) s.ClassNames.insert(LowerCase(info->ActionTypeID()));
      }
  const IQLOptionsListPtr options = OptionsList();
  for (int i = 0; options && i < options->GetCount(); ++i)
    if (const IQLOptionsObjectPtr page = options->GetItem(i)) {
      s.OptionNames.insert(LowerCase(page->GetOptionKey()));
      if (!page->GetScriptOptionsName().empty()) s.OptionNames.insert(LowerCase(page->GetScriptOptionsName()));
    }
  // The registered entries by "category\name", as GetOptionsObject asks for them.
  if (const std::shared_ptr<IQLOptionsDef> def = OptionsDef())
    for (int i = 0; i < def->GetOptionInfoCount(); ++i)
      if (const TOptionInfoPtr info = def->GetOptionInfo(i)) s.OptionNames.insert(LowerCase(info->Name));
  s.GlobalsVersion = TDispatchWrapperData::GetGlobalsVersion();
  return s;
}

std::vector<String> Added(const std::set<String>& before, const std::set<String>& after) {
  std::vector<String> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

}  // namespace

void WritePackageRegistrationCache(const String& library) {
  auto loader = std::dynamic_pointer_cast<TCorePackageLoaderService>(CorePackageLoaderService());
  if (!loader) throw EPackageError(u"No package loader is available: the core is not initialised");
  // The core's own types first, so that none of them is put down as the package's.
  RegisterAllCoreActions();
  const TSnapshot before = TakeSnapshot();
  auto context = std::make_shared<TRecordingLoadContext>();
  TModuleHandle module = loader->LoadPackage(library, context);
  if (!module) throw EPackageError(u"Invalid package file: " + library);
  const TSnapshot after = TakeSnapshot();
  TPackageRegistration r;
  r.StoredTypes = Added(before.StoredTypes, after.StoredTypes);
  r.ClassNames = Added(before.ClassNames, after.ClassNames);
  r.ActionNames = Added(before.ActionNames, after.ActionNames);
  r.OptionNames = Added(before.OptionNames, after.OptionNames);
  r.ScriptGlobals = after.GlobalsVersion != before.GlobalsVersion;
  r.SystemVariables = context->AddsSystemVariables();
  dlerror();
  if (auto keys = reinterpret_cast<TPackageStartKeysProc>(dlsym(module, kPackageStartKeysExport)))
    for (const char* const* key = keys(); key && *key; ++key) r.StartKeys.push_back(FromUtf8(*key));
  if (auto keys = reinterpret_cast<TPackageStartKeysProc>(dlsym(module, kPackageStartIniKeysExport)))
    for (const char* const* key = keys(); key && *key; ++key) r.StartIniKeys.push_back(FromUtf8(*key));
  WritePackageCache(library, std::move(r));
}

}  // namespace ql
