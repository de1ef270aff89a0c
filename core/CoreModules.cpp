// Load-time registrations of the core modules, in order.
#include "core/CoreModules.h"

#include "core/PackageLoadContext.h"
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
#include "core/engine/process/Impl.h"
#include "core/engine/BreakPoint.h"
#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/DelayAction.h"
#include "core/builtinactions/ExitActionListAction.h"
#include "core/builtinactions/ExitLoopAction.h"
#include "core/builtinactions/FileSetDefineAction.h"
#include "core/builtinactions/FileSetDeleteAction.h"
#include "core/builtinactions/FileSetLogFilesAction.h"
#include "core/builtinactions/FileSetRefreshAction.h"
#include "core/builtinactions/FileSetToVariableAction.h"
#include "core/builtinactions/ForLoopAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/IfThenAction.h"
#include "core/builtinactions/ParallelGroupAction.h"
#include "core/builtinactions/ProjectParametersAction.h"
#include "core/builtinactions/PropertySetActions.h"
#include "core/builtinactions/ListBase.h"
#include "core/builtinactions/ListDefineAction.h"
#include "core/builtinactions/ListTypeIteratorAction.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/builtinactions/SaveProjectAction.h"
#include "core/builtinactions/SetStatusAndProgressActions.h"
#include "core/builtinactions/SwitchCaseActions.h"
#include "core/builtinactions/TriggerFilesIteratorAction.h"
#include "core/builtinactions/TryExceptFinallyActions.h"
#include "core/builtinactions/VariableActions.h"
#include "core/builtinactions/WhileAction.h"
#include "core/builtinactions/WinCredDeleteAction.h"
#include "core/builtinactions/WinCredReadAction.h"
#include "core/builtinactions/WinCredWriteAction.h"
#include "core/project/ProjectOVXML.h"
#include "core/project/XMLObject.h"
#include "core/scripting/ScriptingService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/Namespace.h"
#include "core/variables/OptionStringExpand.h"
#include "core/variables/filesets/Service.h"
#include "core/variables/propertysets/List.h"

namespace ql {

// Makes the core's load-time registrations: services and options, action base types, targets, file
// and property sets, logging, variable namespaces, the built-in actions and the project types. The
// calls run one after another inside a single block behind a once-flag that all callers share, so
// start-up code and tests can both ask for it. Each call hands over to the module that owns the
// types; nothing is created or kept here except the flag. The sequence is fixed by the order of
// the lines, so a new module goes after those whose registrations it relies on.
void InitializeCoreModules() {
  // A function-local static is initialised by the first caller even when threads race, and one
  // object then serves all later calls. A plain local would give each call a fresh flag.
  static TIoCOnceFlag once;
  // The lambda captures nothing, because the calls need neither arguments nor an instance. A
  // registration that needed state from the caller would not fit here, since only one caller's
  // state could be used.
  once.Run([] {
    // No call's result is looked at, so a failure could show only as an exception, which would
    // also skip the registrations after it.
    RegisterCoreScriptingService();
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
    // This call and the next cover the log archive and its receiver. An application instance that
    // finds no log registrations in the container keeps no log.
    RegisterLogArchiveTypes();
    RegisterLogReceiverType();
    // One of InitCore's registrations; it runs at load until InitCore exists.
    RegisterPackageLoadContext();
    // One of InitCore's registrations, made here too because the tests never run InitCore.
    RegisterValidationErrorListTypes();
    RegisterOutputMonitorTypes();
    RegisterBreakPointTypes();
    // Two more of InitCore's: the variable namespaces (the action group makes one of its own),
    // then the built-in actions that exist so far, in their registration order.
    RegisterVariableNamespaceTypes();
    TryExceptFinallyActions::RegisterActions();
    ExitActionListAction::RegisterAction();
    RunActionListAction::RegisterActions();
    ExportLogAction::RegisterActions();
    GroupAction::RegisterAction();
    CommentAction::RegisterAction();
    DelayAction::RegisterAction();
    ParallelGroupAction::RegisterAction();
    RegisterProjectParameterTypes();
    IfThenAction::RegisterAction();
    SwitchCaseActions::RegisterAction();
    WhileAction::RegisterAction();
    ForLoopAction::RegisterAction();
    ExitLoopAction::RegisterAction();
    // The variable actions from here to DefineVariableAction register one by one, unlike
    // PropertySetActions with its group call, so dropping a line drops that registration alone.
    SetVariableAction::RegisterAction();
    AppendToVariableAction::RegisterAction();
    ResetVariableAction::RegisterAction();
    IFVariableDefined::RegisterAction();
    DefineVariableAction::RegisterAction();
    PropertySetActions::RegisterActions();
    ListTypeIteratorAction::RegisterAction();
    TriggerFilesIteratorAction::RegisterAction();
    FileSetDefineAction::RegisterAction();
    FileSetToVariableAction::RegisterAction();
    FileSetLogFilesAction::RegisterAction();
    FileSetRefreshAction::RegisterAction();
    FileSetDeleteAction::RegisterAction();
    ListDefineAction::RegisterAction();
    ListBase::RegisterActions();
    SaveProjectAction::RegisterAction();
    SetStatusAndProgressActions::RegisterActions();
    WinCredReadAction::RegisterAction();
    WinCredWriteAction::RegisterAction();
    WinCredDeleteAction::RegisterAction();
    // The project and XML object types follow the whole run of built-in actions, so those
    // registrations have already been made when these calls run.
    RegisterLegacyProjectTypes();
    RegisterXMLObjectModule();
    RegisterXMLObjectTypes();
  });
}

}  // namespace ql
