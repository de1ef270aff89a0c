// Load-time registrations of the core modules, in order.
#include "core/CoreModules.h"

#include <mutex>

#include "core/actions/Base.h"
#include "core/actions/Root.h"
#include "core/actions/Service.h"
#include "core/actions/StandInActions.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/appservices/options/Def.h"
#include "core/project/ProjectOVXML.h"
#include "core/project/XMLObject.h"
#include "core/scripting/ScriptingService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/OptionStringExpand.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/List.h"

namespace ql {

void InitializeCoreModules() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterCoreScriptingService();
    RegisterOptionsService();
    RegisterActionServiceTypes();
    RegisterActionBaseTypes();
    RegisterRootActionTypes();
    RegisterStandInActionTypes();
    RegisterFileSetTypes();
    RegisterPropertySetListTypes();
    RegisterGlobalVariableNamespaceManager();
    RegisterOptionStringExpand();
    RegisterLegacyProjectTypes();
    RegisterXMLObjectModule();
    // One of InitCore's registrations; it runs at load until InitCore exists.
    RegisterValidationErrorListTypes();
    RegisterXMLObjectTypes();
  });
}

}  // namespace ql
