// The package load context over the global system namespace and the action-type registry.
#include "core/startup/PackageLoadContext.h"

#include "core/actions/Service.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/variables/GlobalNamespaceManager.h"

namespace ql {

// Passes the system variables of packages to the global namespace and wires the package loader to
// the core. RegisterPackageLoadContext sets the loader's hooks and registration probe before it
// registers the loader service. The counter links the two halves: the probe reads it before and
// after a registration to see whether variables were added.
std::atomic<uint64_t> TPackageLoadContext::FSystemVariablesAdded{0};

void TPackageLoadContext::AddSystemVariable(const String& name, const String& value, const String& description) {
  // Counts calls, not distinct names, and moves before the variable is added.
  FSystemVariablesAdded.fetch_add(1, std::memory_order_relaxed);
  TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->AddVariable(
      name, u"System", btVariant, String(), value, false, false, false, String(), description);
}

bool TPackageLoadContext::IsSystemVariableDefined(const String& name) const {
  return TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->IsVariableDefined(name);
}

void RegisterPackageLoadContext() {
  SetPackageLoaderHooks([](bool isIDE) { return std::make_shared<TPackageLoadContext>(isIDE); },
                        [](const String& path) { ActionServiceInternal()->SetCurrentPackageName(path); });
  SetPackageRegistrationProbe(BeginPackageRegistrationRecord);
  RegisterPackageLoaderService();
}

}  // namespace ql
