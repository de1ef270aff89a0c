#include "core/startup/CoreActions.h"

#include <mutex>

#include "core/actions/ExecuteBaseAction.h"
#include "core/actions/RunProg.h"
#include "core/actions/Service.h"
#include "core/appservices/ioc/Internal.h"
#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/DelayAction.h"
#include "core/builtinactions/ExitActionListAction.h"
#include "core/builtinactions/ExitLoopAction.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/FileSetDefineAction.h"
#include "core/builtinactions/FileSetDeleteAction.h"
#include "core/builtinactions/FileSetLogFilesAction.h"
#include "core/builtinactions/FileSetRefreshAction.h"
#include "core/builtinactions/FileSetToVariableAction.h"
#include "core/builtinactions/ForLoopAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/IfThenAction.h"
#include "core/builtinactions/IncludeProjectAction.h"
#include "core/builtinactions/ListBase.h"
#include "core/builtinactions/ListDefineAction.h"
#include "core/builtinactions/ListTypeIteratorAction.h"
#include "core/builtinactions/ParallelGroupAction.h"
#include "core/builtinactions/PropertySetActions.h"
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
#include "core/appservices/scripting/DispatchWrapper.Classes.h"
#include "core/scripting/Functions.h"
#include "core/scripting/Provider.h"
#include "core/startup/ActionReference.h"
#include "core/variables/filesets/Interfaces.h"

namespace ql {

void RegisterCoreActions() {
  static std::mutex lock;
  // Once per container life: the scripting registrations live in IoC singletons, and a process
  // may bring the core up again after the container was released.
  static uint64_t doneIn = 0;
  std::lock_guard<std::mutex> guard(lock);
  if (doneIn == IocContainerInfo().Generation()) return;
  // The order is the order of each category in the registry. The custom-action services (2)
  // belong to a subsystem that registers nothing yet.
  RegScriptEngines();                              // 1
  CommentAction::RegisterAction();                 // 3
  GroupAction::RegisterAction();                   // 4
  ParallelGroupAction::RegisterAction();           // 5
  WhileAction::RegisterAction();                   // 6
  ExitLoopAction::RegisterAction();                // 7
  IncludeProjectAction::RegisterActions();         // 8
  RunActionListAction::RegisterActions();          // 9
  ExitActionListAction::RegisterAction();          // 10
  ExportLogAction::RegisterActions();              // 11
  TryExceptFinallyActions::RegisterActions();      // 12
  IfThenAction::RegisterAction();                  // 13
  SwitchCaseActions::RegisterAction();             // 14
  DelayAction::RegisterAction();                   // 15
  ScriptingFunctions::RegisterScriptFunctions();   // 16
  AppendToVariableAction::RegisterAction();        // 17
  SetVariableAction::RegisterAction();             // 18
  PropertySetActions::RegisterActions();           // 19-25
  ForLoopAction::RegisterAction();                 // 26
  IFVariableDefined::RegisterAction();             // 27
  ResetVariableAction::RegisterAction();           // 28
  DefineVariableAction::RegisterAction();          // 29
  SaveProjectAction::RegisterAction();             // 30
  FileSetDefineAction::RegisterAction();           // 31
  FileSetToVariableAction::RegisterAction();       // 32
  FileSetLogFilesAction::RegisterAction();         // 33
  FileSetRefreshAction::RegisterAction();          // 34
  FileSetDeleteAction::RegisterAction();           // 35
  RegisterScriptFunctions();                       // 36: the file-set script functions
  SetStatusAndProgressActions::RegisterActions();  // 37
  ListDefineAction::RegisterAction();              // 38
  ListBase::RegisterActions();                     // 39
  ListTypeIteratorAction::RegisterAction();        // 40
  TriggerFilesIteratorAction::RegisterAction();    // 41
  WinCredReadAction::RegisterAction();             // 42
  WinCredWriteAction::RegisterAction();            // 43
  WinCredDeleteAction::RegisterAction();           // 44
  RegisterWrappers();                              // 45
  // The program-running types live in the core's action layer, so the core lists them.
  ActionService()->RegisterActionType(u"Windows OS", ActionClassOf<TRunProgramAction>(), u"HEXECUTEPROG");
  ActionService()->RegisterActionType(u"Windows OS", ActionClassOf<TRunDosCMDAction>(), u"HRUNDOS");
  DeclarePropertyFormat(TQLExecuteAbstractAction::StaticClassInfo(), u"EnvironmentVariables",
                        u"NAME=value, one per line; added to the program's environment");
  doneIn = IocContainerInfo().Generation();
}

}  // namespace ql
