// The start-up registrations of the core, in order.
#include "core/startup/CoreStartup.h"

#include <cstdint>
#include <iterator>

#include "core/startup/CoreModules.h"
#include "core/interfaces/HalyardContext.h"
#include "core/actions/OutputMonitor.h"
#include "core/actions/Service.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/appservices/ioc/Internal.h"
#include "core/appservices/options/Def.h"
#include "core/startup/CoreActions.h"
#include "core/customactions/DotNetCustomAction.h"
#include "core/customactions/Service.h"
#include "core/customactions/Types.h"
#include "core/engine/AntiRecursionStack.h"
#include "core/engine/Stepping.Target.Dependency.h"
#include "core/engine/Stepping.Target.h"
#include "core/process/Impl.h"
#include "core/project/Project.h"
#include "core/project/XMLObject.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/scripting/CLRHostReg.h"
#include "core/scripting/Helper.h"
#include "core/scripting/Provider.h"
#include "core/variables/Namespace.h"
#include "core/variables/TargetParamValues.h"
#include "core/variables/Variable.h"
#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/filesets/Patterns.h"
#include "core/variables/propertysets/Registry.h"
#include "core/variables/propertysets/Service.h"

namespace ql {

namespace {

// The container generation in which InitCore completed; 0 before.
uint64_t gInitialisedIn = 0;

// Targets with their dependencies.
void RegisterTargets() {
  RegisterTargetDependencyTypes();
  RegisterTargetTypes();
}

using TStartupRoutine = void (*)();

// The fixed order of start-up.
constexpr TStartupRoutine kStartupRoutines[] = {
    RegisterProcessTypes,                            // 1
    RegisterActionServiceTypes,                      // 2
    RegisterVariableTypes,                           // 3
    RegisterTargetParamValueTypes,                   // 4
    RegisterVariableNamespaceTypes,                  // 5
    ScriptingProvider::RegisterTypes,                // 6
    ScriptingHelper::RegisterTypes,                  // 7
    RegisterAntiRecursionStackTypes,                 // 8
    RegisterFilterListTypes,                         // 9
    PropertySetsRegistry::RegisterTypes,             // 10
    PropertySetsDesign::RegisterTypes,               // 11
    RegisterTargets,                                 // 12
    RegisterProjectTypes,                            // 13
    CustomActionTypes::RegisterTypes,                // 14
    RegisterOutputMonitorTypes,                      // 15
    RegisterValidationErrorListTypes,                // 16
    RegisterXMLObjectTypes,                          // 17
    RegisterFilterTypes,                             // 18
    RegisterFilterScriptFunctions,                   // 19
    RegisterPatternScriptFunctions,                  // 20
    InitOptionsService,                              // 21
    InitCustomActionServices,                        // 22
    RegisterCoreActions,                             // 23
    PropertySetsRegistry::RegisterPropertySetTypes,  // 24
    HalyardContextUnit::Register,                    // 25
};
static_assert(std::size(kStartupRoutines) == 25);

}  // namespace

bool GetCoreInitialised() { return gInitialisedIn == IocContainerInfo().Generation(); }

void InitCore() {
  if (GetCoreInitialised()) return;
  InitializeCoreModules();
  for (TStartupRoutine routine : kStartupRoutines) routine();
  // The hosts of the managed engines' platform call this after InitCore; it is the core's own here,
  // so that every host gets Python.
  CLRHostReg::RegisterManagedScriptEngines();
  // The .NET custom action with its script method, once the hosted framework is known; its runtime
  // starts with the first such action.
  if (CLRHostReg::GetRegistered()) {
    TQLDotNetCustomAction::QLRegisterScriptMethod();
    CustomActionClasses[atDotNet] = ActionClassOf<TQLDotNetCustomAction>();
  }
  gInitialisedIn = IocContainerInfo().Generation();
}

void ShutDownCore() {
  if (!GetCoreInitialised()) return;
  TDispatchWrapperData::Cleanup();
  ShutDownOptionsService();
  // InitCore may run again in this process; it then registers a fresh, empty context.
  HalyardContextUnit::ShutDown();
}

}  // namespace ql
