// Load-time registrations of the core modules, in order.
#include "core/CoreModules.h"

#include <mutex>

#include "core/appservices/options/Def.h"
#include "core/scripting/ScriptingService.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/List.h"

namespace ql {

void InitializeCoreModules() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterCoreScriptingService();
    RegisterOptionsService();
    RegisterFileSetTypes();
    RegisterPropertySetListTypes();
  });
}

}  // namespace ql
