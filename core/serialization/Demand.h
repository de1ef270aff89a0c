// Registrations made on demand: a registry lookup that finds nothing asks the demand hook, which
// may open a package whose cached registration names what was looked for, and then looks again.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {

// What a lookup missed. Everything: a caller that lists all registered types.
enum class TRegistrationDemand : uint8_t { StoredType, ClassName, ActionName, OptionsName, ScriptGlobals, Everything };

// True when something was registered for the demand (the caller looks again).
using TRegistrationDemandProc = bool (*)(TRegistrationDemand what, StringView name);

// Set by the package loader; none: nothing is deferred.
void SetRegistrationDemandProc(TRegistrationDemandProc proc);
// Set by the core for its own registrations made at first use; asked before the loader's hook,
// which is asked too when the core registered nothing or the demand is for everything.
void SetCoreRegistrationDemandProc(TRegistrationDemandProc proc);
// Thread-safety: any thread; the hook serialises what it opens.
bool DemandRegistration(TRegistrationDemand what, StringView name = {});

}  // namespace ql
