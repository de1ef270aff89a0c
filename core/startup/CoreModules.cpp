// Load-time registrations of the core modules, in order.
#include "core/startup/CoreModules.h"

#include "core/design/DesignSupport.PropertyEditors.h"
#include "core/startup/PackageLoadContext.h"
#include "core/actions/Base.h"
#include "core/actions/OutputMonitor.h"
#include "core/actions/Root.h"
#include "core/actions/RunProg.h"
#include "core/actions/Service.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/appservices/ioc/Register.h"
#include "core/appservices/options/Def.h"
#include "core/logging/Archive.h"
#include "core/logging/Receiver.h"
#include "core/engine/Stepping.Target.Dependency.h"
#include "core/engine/Stepping.Target.h"
#include "core/process/Impl.h"
#include "core/engine/BreakPoint.h"
#include "core/startup/CoreActions.h"
#include "core/builtinactions/ProjectParametersAction.h"
#include "core/customactions/Service.h"
#include "core/project/ProjectOVXML.h"
#include "core/project/XMLObject.h"
#include "core/appservices/scripting/ClassInfo.h"
#include "core/scripting/CoreMethodTables.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/Namespace.h"
#include "core/variables/OptionStringExpand.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/List.h"

namespace ql {

void InitializeCoreModules() {
  static TIoCOnceFlag once;
  once.Run([] {
    RegisterCoreScriptingService();
    RegisterClassInfoCache();
    // Before the registrations below name methods of these classes.
    DeclareCoreMethodTables();
    // The first of InitCore's registrations; it runs at load until InitCore exists.
    RegisterProcessTypes();
    RegisterOptionsService();
    RegisterActionServiceTypes();
    RegisterActionBaseTypes();
    RegisterRootActionTypes();
    RegisterTargetDependencyTypes();
    // One of InitCore's registrations (targets); it runs at load until InitCore exists.
    RegisterTargetTypes();
    RegisterRunProgramActionTypes();
    RegisterFileSetTypes();
    RegisterPropertySetListTypes();
    RegisterGlobalVariableNamespaceManager();
    RegisterOptionStringExpand();
    RegisterLogArchiveTypes();
    RegisterLogReceiverType();
    RegisterCustomActionServices();
    // One of InitCore's registrations; it runs at load until InitCore exists.
    RegisterPackageLoadContext();
    // One of InitCore's registrations, made here too because the tests never run InitCore.
    RegisterValidationErrorListTypes();
    RegisterOutputMonitorTypes();
    RegisterBreakPointTypes();
    // Two more of InitCore's: the variable namespaces (the action group makes one of its own),
    // then the built-in actions.
    RegisterVariableNamespaceTypes();
    RegisterCoreActions();
    RegisterProjectParameterTypes();
    RegisterLegacyProjectTypes();
    RegisterXMLObjectModule();
    RegisterXMLObjectTypes();
    RegisterPropertyEditorsModule();
  });
}

}  // namespace ql
