// The load context that action packages register through, and its wiring into the package loader.
#pragma once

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

 private:
  bool FIsIDE;
};

// Gives the package loader its load contexts and the action service's package notice, and
// registers the loader; a second call does nothing.
void RegisterPackageLoadContext();

}  // namespace ql
