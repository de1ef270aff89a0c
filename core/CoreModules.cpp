// Load-time registrations of the core modules, in order.
#include "core/CoreModules.h"

#include "core/PackageLoadContext.h"
#include "core/actions/Base.h"
#include "core/actions/Root.h"
#include "core/actions/Service.h"
#include "core/actions/StandInActions.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/appservices/ioc/Register.h"
#include "core/appservices/options/Def.h"
#include "core/scripting/ScriptingService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/OptionStringExpand.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/List.h"

namespace ql {

void InitializeCoreModules() {
  static TIoCOnceFlag once;
  once.Run([] {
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
    RegisterPackageLoadContext();
    // One of InitCore's registrations, made here too because the tests never run InitCore.
    RegisterValidationErrorListTypes();
  });
}

}  // namespace ql
