// The load context that action packages register through, and its wiring into the package loader.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/appservices/packages/Cache.h"
#include "core/appservices/packages/Context.h"

namespace ql {

// System variables go to the process's global system namespace.
// Thread-safety: the host's main thread, while packages register.
class TPackageLoadContext final : public IPackageLoadContext {
 public:
  explicit TPackageLoadContext(bool isIDE) : FIsIDE(isIDE) {}
  bool GetIsIDE() const override { return FIsIDE; }
  void AddSystemVariable(const String& name, const String& value, const String& description) override;
  bool IsSystemVariableDefined(const String& name) const override;
  // How many system variables every context of the process has added.
  static uint64_t SystemVariablesAdded() { return FSystemVariablesAdded.load(std::memory_order_relaxed); }

 private:
  bool FIsIDE;
  static std::atomic<uint64_t> FSystemVariablesAdded;
};

// Takes what the registries hold now; the routine returned, called once the package of `module`
// has registered, tells what it added (as its registration cache would say).
std::function<TPackageRegistration(void* module)> BeginPackageRegistrationRecord();

// Gives the package loader its load contexts and the action service's package notice, and
// registers the loader; a second call does nothing.
void RegisterPackageLoadContext();

}  // namespace ql
