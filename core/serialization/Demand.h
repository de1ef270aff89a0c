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

// Who registers on demand, in the order asked: the core's own groups (their names in the core
// library's registration cache), then the packages the loader deferred (theirs in each package's
// cache). The first that registers something ends a demand for one name; every source is asked
// for everything.
enum class TRegistrationDemandSource : uint8_t { Core, Packages };
// None for a source: it defers nothing.
void SetRegistrationDemandProc(TRegistrationDemandSource source, TRegistrationDemandProc proc);
// Thread-safety: any thread; the hook serialises what it opens.
bool DemandRegistration(TRegistrationDemand what, StringView name = {});

}  // namespace ql
