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

// Works out what a registration adds to the process's registries and writes the difference down as
// a registration cache. BeginPackageRegistrationRecord takes a first TSnapshot, and the routine it
// returns takes a second one and keeps what is new. WriteCoreRegistrationCache does this around
// each core action group and merges the results, while WritePackageRegistrationCache does it
// around the loading of one library. The registration has to run between the two snapshots,
// because names already present in the first are never put down as added.
struct TSnapshot {
  std::set<String> StoredTypes, ClassNames, ActionNames, OptionNames;
  uint64_t GlobalsVersion = 0;
  uint64_t SystemVariables = 0;
};

// What the registries hold, asking no demand: taken around a package's opening, a demand would
// open other packages in between.
TSnapshot TakeSnapshot() {
  TSnapshot s;
  for (const String& name : TSerializationRegistry::RegisteredTypeNames()) s.StoredTypes.insert(name);
  for (const String& name : TSerializationRegistry::RegisteredClassNames()) s.ClassNames.insert(name);
  if (auto registry = std::dynamic_pointer_cast<TCoreActionService>(ActionService()))
    for (const TQLActionTypeDataPtr& info : registry->RegisteredTypes()) {
      s.ActionNames.insert(LowerCase(info->Name));
      // An action type goes in under its class name and, where it has one, its type ID; both land
      // in ClassNames, in lower case, so a difference of case alone is no addition.
      s.ClassNames.insert(LowerCase(info->ClassName()));
      if (!info->ActionTypeID.empty()) s.ClassNames.insert(LowerCase(info->ActionTypeID));
    }
  if (auto service = std::dynamic_pointer_cast<TOptionsService>(OptionsService())) {
    const IQLOptionsListPtr options = service->OptionsList();
    for (int i = 0; options && i < options->GetCount(); ++i)
      if (const IQLOptionsObjectPtr page = options->GetItem(i)) {
        s.OptionNames.insert(LowerCase(page->GetOptionKey()));
        if (!page->GetScriptOptionsName().empty()) s.OptionNames.insert(LowerCase(page->GetScriptOptionsName()));
      }
    // The registered entries by "category\name", as GetOptionsObject asks for them.
    for (int i = 0; i < service->GetOptionInfoCount(); ++i)
      if (const TOptionInfoPtr info = service->GetOptionInfo(i)) s.OptionNames.insert(LowerCase(info->Name));
  }
  // The globals and system variables are counters, not names: two snapshots can tell that
  // something was added, but not what.
  s.GlobalsVersion = TDispatchWrapperData::GetGlobalsVersion();
  s.SystemVariables = TPackageLoadContext::SystemVariablesAdded();
  return s;
}

// std::set_difference needs both ranges sorted, which std::set gives. Only additions come out: {a,
// b} before and {a, c} after yields {c}, and the vanished b goes unmentioned.
std::vector<String> Added(const std::set<String>& before, const std::set<String>& after) {
  std::vector<String> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

std::vector<String> StartKeys(void* module, const char* exportName) {
  std::vector<String> keys;
  dlerror();
  // A library without this export gives a null proc and so an empty list. The array returned ends
  // with a null pointer, and a null array is taken as empty too.
  if (auto proc = reinterpret_cast<TPackageStartKeysProc>(dlsym(module, exportName)))
    for (const char* const* key = proc(); key && *key; ++key) keys.push_back(FromUtf8(*key));
  return keys;
}

}  // namespace

std::function<TPackageRegistration(void* module)> BeginPackageRegistrationRecord() {
  // The capture runs when the lambda is made, so the first snapshot dates from the call of the
  // outer function and travels inside the returned routine.
  return [before = TakeSnapshot()](void* module) {
    const TSnapshot after = TakeSnapshot();
    TPackageRegistration r;
    r.StoredTypes = Added(before.StoredTypes, after.StoredTypes);
    r.ClassNames = Added(before.ClassNames, after.ClassNames);
    r.ActionNames = Added(before.ActionNames, after.ActionNames);
    r.OptionNames = Added(before.OptionNames, after.OptionNames);
    r.ScriptGlobals = after.GlobalsVersion != before.GlobalsVersion;
    r.SystemVariables = after.SystemVariables != before.SystemVariables;
    // Core action groups pass null, as they have no library of their own to ask for start keys.
    if (module) {
      r.StartKeys = StartKeys(module, kPackageStartKeysExport);
      r.StartIniKeys = StartKeys(module, kPackageStartIniKeysExport);
    }
    return r;
  };
}

void PrepareCoreRegistrationCache() { RecordCoreActionGroups(); }

void WriteCoreRegistrationCache(const String& library) {
  TPackageRegistration all;
  for (size_t group = 0; group < CoreActionGroupCount(); ++group) {
    // A new record for each group puts the names of earlier groups in its first snapshot, so a
    // name is credited to the group that added it.
    auto record = BeginPackageRegistrationRecord();
    RegisterCoreActionGroup(group);
    const TPackageRegistration r = record(nullptr);
    // The group number leads each name: "foo" added by group 3 is stored as "3 foo".
    const String prefix = FromUtf8(std::to_string(group)) + u" ";
    auto add = [&prefix](std::vector<String>& to, const std::vector<String>& names) {
      for (const String& name : names) to.push_back(prefix + name);
    };
    add(all.StoredTypes, r.StoredTypes);
    add(all.ClassNames, r.ClassNames);
    add(all.ActionNames, r.ActionNames);
    // What a lookup by name cannot ask for is had at start: the core then registers every group.
    all.SystemVariables = all.SystemVariables || r.SystemVariables || !r.OptionNames.empty();
    all.ScriptGlobals = all.ScriptGlobals || r.ScriptGlobals;
  }
  WritePackageCache(library, std::move(all));
}

void WritePackageRegistrationCache(const String& library) {
  // The cast gives null both when there is no loader service and when it is of another class.
  auto loader = std::dynamic_pointer_cast<TCorePackageLoaderService>(CorePackageLoaderService());
  if (!loader) throw EPackageError(u"No package loader is available: the core is not initialised");
  // The core's own types first, so that none of them is put down as the package's.
  RegisterAllCoreActions();
  auto record = BeginPackageRegistrationRecord();
  TModuleHandle module = loader->LoadPackage(library, std::make_shared<TPackageLoadContext>(false));
  if (!module) throw EPackageError(u"Invalid package file: " + library);
  // Reached only after a successful load, so a failed one writes no cache here.
  WritePackageCache(library, record(module));
}

}  // namespace ql
