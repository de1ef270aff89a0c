#include "core/startup/CoreActions.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "core/actions/ExecuteBaseAction.h"
#include "core/actions/RunProg.h"
#include "core/actions/Service.h"
#include "core/appservices/ioc/Internal.h"
#include "core/foundation/Utils.h"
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
#include "core/serialization/Demand.h"
#include "core/scripting/Provider.h"
#include "core/startup/ActionReference.h"
#include "core/variables/filesets/Interfaces.h"

namespace ql {

namespace {

void RegisterProgramActions() {
  // The program-running types live in the core's action layer, so the core lists them.
  ActionService()->RegisterActionType(u"Windows OS", ActionClassOf<TRunProgramAction>(), u"HEXECUTEPROG");
  ActionService()->RegisterActionType(u"Windows OS", ActionClassOf<TRunDosCMDAction>(), u"HRUNDOS");
  DeclarePropertyFormat(TQLExecuteAbstractAction::StaticClassInfo(), u"EnvironmentVariables",
                        u"NAME=value, one per line; added to the program's environment");
}

// The core's action types, registered when a lookup first names one of them (or a caller lists
// them all): building a type's class table, its registry record and its stored names costs more
// than the rest of an empty project's run. A group registers as its function always did; its
// types keep their place in their categories whatever the order groups are asked in.
using TRegisterProc = void (*)();
constexpr TRegisterProc kGroups[] = {
    CommentAction::RegisterAction,                 // 0
    GroupAction::RegisterAction,                   // 1
    ParallelGroupAction::RegisterAction,           // 2
    WhileAction::RegisterAction,                   // 3
    ExitLoopAction::RegisterAction,                // 4
    IncludeProjectAction::RegisterActions,         // 5
    RunActionListAction::RegisterActions,          // 6
    ExitActionListAction::RegisterAction,          // 7
    ExportLogAction::RegisterActions,              // 8
    TryExceptFinallyActions::RegisterActions,      // 9
    IfThenAction::RegisterAction,                  // 10
    SwitchCaseActions::RegisterAction,             // 11
    DelayAction::RegisterAction,                   // 12
    AppendToVariableAction::RegisterAction,        // 13
    SetVariableAction::RegisterAction,             // 14
    PropertySetActions::RegisterActions,           // 15
    ForLoopAction::RegisterAction,                 // 16
    IFVariableDefined::RegisterAction,             // 17
    ResetVariableAction::RegisterAction,           // 18
    DefineVariableAction::RegisterAction,          // 19
    SaveProjectAction::RegisterAction,             // 20
    FileSetDefineAction::RegisterAction,           // 21
    FileSetToVariableAction::RegisterAction,       // 22
    FileSetLogFilesAction::RegisterAction,         // 23
    FileSetRefreshAction::RegisterAction,          // 24
    FileSetDeleteAction::RegisterAction,           // 25
    SetStatusAndProgressActions::RegisterActions,  // 26
    ListDefineAction::RegisterAction,              // 27
    ListBase::RegisterActions,                     // 28
    ListTypeIteratorAction::RegisterAction,        // 29
    TriggerFilesIteratorAction::RegisterAction,    // 30
    WinCredReadAction::RegisterAction,             // 31
    WinCredWriteAction::RegisterAction,            // 32
    WinCredDeleteAction::RegisterAction,           // 33
    RegisterProgramActions,                        // 34
};
constexpr size_t kGroupCount = std::size(kGroups);

// What each group registers, by the lookup that names it (lower-cased), stored names and class
// names with their older aliases.
struct TGroupName {
  uint8_t Group;
  TRegistrationDemand What;
  const Char* Name;
};
constexpr TGroupName kGroupNames[] = {
    {0, TRegistrationDemand::StoredType, u"action.comment"},
    {0, TRegistrationDemand::ClassName, u"tcommentaction"},
    {0, TRegistrationDemand::ActionName, u"comment"},
    {1, TRegistrationDemand::StoredType, u"action.group"},
    {1, TRegistrationDemand::ClassName, u"tgroupaction"},
    {1, TRegistrationDemand::ActionName, u"action group"},
    {2, TRegistrationDemand::StoredType, u"action.group.parallel"},
    {2, TRegistrationDemand::ClassName, u"tqlparallelgroupaction"},
    {2, TRegistrationDemand::ActionName, u"async action group"},
    {3, TRegistrationDemand::StoredType, u"action.while"},
    {3, TRegistrationDemand::ClassName, u"twhileaction"},
    {3, TRegistrationDemand::ActionName, u"while loop"},
    {4, TRegistrationDemand::StoredType, u"action.loop.exit"},
    {4, TRegistrationDemand::ClassName, u"texitloopaction"},
    {4, TRegistrationDemand::ActionName, u"exit loop"},
    {5, TRegistrationDemand::StoredType, u"action.project.include"},
    {5, TRegistrationDemand::ClassName, u"tincludeprojectaction"},
    {5, TRegistrationDemand::ActionName, u"include project"},
    {6, TRegistrationDemand::StoredType, u"action.actionlist.run"},
    {6, TRegistrationDemand::StoredType, u"action.target.execute"},
    {6, TRegistrationDemand::ClassName, u"trunactionlistaction"},
    {6, TRegistrationDemand::ActionName, u"run target"},
    {7, TRegistrationDemand::StoredType, u"action.actionlist.exit"},
    {7, TRegistrationDemand::StoredType, u"action.build.stop"},
    {7, TRegistrationDemand::ClassName, u"tqlexitactionlistaction"},
    {7, TRegistrationDemand::ClassName, u"tqlstopbuildaction"},
    {7, TRegistrationDemand::ActionName, u"exit target"},
    {7, TRegistrationDemand::ActionName, u"stop run"},
    {8, TRegistrationDemand::StoredType, u"action.log.export"},
    {8, TRegistrationDemand::ClassName, u"texportlogaction"},
    {8, TRegistrationDemand::ActionName, u"export log to file"},
    {9, TRegistrationDemand::StoredType, u"action.catch"},
    {9, TRegistrationDemand::StoredType, u"action.end"},
    {9, TRegistrationDemand::StoredType, u"action.finally"},
    {9, TRegistrationDemand::StoredType, u"action.raise"},
    {9, TRegistrationDemand::StoredType, u"action.try"},
    {9, TRegistrationDemand::ClassName, u"tqlendblockaction"},
    {9, TRegistrationDemand::ClassName, u"tqlexceptaction"},
    {9, TRegistrationDemand::ClassName, u"tqlfinallyaction"},
    {9, TRegistrationDemand::ClassName, u"tqlraiseexceptionaction"},
    {9, TRegistrationDemand::ClassName, u"tqltryaction"},
    {9, TRegistrationDemand::ActionName, u"catch"},
    {9, TRegistrationDemand::ActionName, u"end"},
    {9, TRegistrationDemand::ActionName, u"finally"},
    {9, TRegistrationDemand::ActionName, u"raise exception"},
    {9, TRegistrationDemand::ActionName, u"try"},
    {10, TRegistrationDemand::StoredType, u"action.else"},
    {10, TRegistrationDemand::StoredType, u"action.if.prevfailed"},
    {10, TRegistrationDemand::StoredType, u"action.ifthen"},
    {10, TRegistrationDemand::ClassName, u"tqlelseaction"},
    {10, TRegistrationDemand::ClassName, u"tqlifprevfailedaction"},
    {10, TRegistrationDemand::ClassName, u"tqlifthenaction"},
    {10, TRegistrationDemand::ActionName, u"else"},
    {10, TRegistrationDemand::ActionName, u"if .. then"},
    {10, TRegistrationDemand::ActionName, u"if prev action failed"},
    {11, TRegistrationDemand::StoredType, u"action.case"},
    {11, TRegistrationDemand::StoredType, u"action.switch"},
    {11, TRegistrationDemand::ClassName, u"tqlcaseaction"},
    {11, TRegistrationDemand::ClassName, u"tqlswitchaction"},
    {11, TRegistrationDemand::ActionName, u"case"},
    {11, TRegistrationDemand::ActionName, u"switch"},
    {12, TRegistrationDemand::StoredType, u"action.delay"},
    {12, TRegistrationDemand::ClassName, u"tqldelayaction"},
    {12, TRegistrationDemand::ActionName, u"delay"},
    {13, TRegistrationDemand::StoredType, u"action.variable.append"},
    {13, TRegistrationDemand::ClassName, u"tappendtovariableaction"},
    {13, TRegistrationDemand::ActionName, u"append to variable"},
    {14, TRegistrationDemand::StoredType, u"action.variable.set"},
    {14, TRegistrationDemand::ClassName, u"tsetvariableaction"},
    {14, TRegistrationDemand::ActionName, u"set variable"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.define"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.incvalue"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.loadfromini"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.loadfromqld"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.loadfromreg"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.logvalues"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.savetoini"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.savetoqld"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.savetoregistry"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.setvalues"},
    {15, TRegistrationDemand::StoredType, u"action.propertyset.tovariable"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetdefineaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetincaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetloadfrominiaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetloadfromqldaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetloadfromregaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetlogaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetsavetoiniaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetsavetoqldaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetsavetoregaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysetsetvaluesaction"},
    {15, TRegistrationDemand::ClassName, u"tqlpropertysettovariableaction"},
    {15, TRegistrationDemand::ActionName, u"propertyset assign properties"},
    {15, TRegistrationDemand::ActionName, u"propertyset define"},
    {15, TRegistrationDemand::ActionName, u"propertyset increment value"},
    {15, TRegistrationDemand::ActionName, u"propertyset load from ini file"},
    {15, TRegistrationDemand::ActionName, u"propertyset load from proj info"},
    {15, TRegistrationDemand::ActionName, u"propertyset load from registry"},
    {15, TRegistrationDemand::ActionName, u"propertyset log current values"},
    {15, TRegistrationDemand::ActionName, u"propertyset save to ini file"},
    {15, TRegistrationDemand::ActionName, u"propertyset save to proj info"},
    {15, TRegistrationDemand::ActionName, u"propertyset save to registry"},
    {15, TRegistrationDemand::ActionName, u"propertyset to variable"},
    {16, TRegistrationDemand::StoredType, u"action.forloop"},
    {16, TRegistrationDemand::ClassName, u"tqlforloop"},
    {16, TRegistrationDemand::ActionName, u"for loop"},
    {17, TRegistrationDemand::StoredType, u"action.variable.ifdefined"},
    {17, TRegistrationDemand::ClassName, u"tqlifvariabledefined"},
    {17, TRegistrationDemand::ActionName, u"if variable defined"},
    {18, TRegistrationDemand::StoredType, u"action.variable.reset"},
    {18, TRegistrationDemand::ClassName, u"tqlresetvariableaction"},
    {18, TRegistrationDemand::ActionName, u"reset variable to default"},
    {19, TRegistrationDemand::StoredType, u"action.variable.define"},
    {19, TRegistrationDemand::ClassName, u"tqldefinevariableaction"},
    {19, TRegistrationDemand::ActionName, u"define variable (deprecated)"},
    {20, TRegistrationDemand::StoredType, u"action.saveproject"},
    {20, TRegistrationDemand::ClassName, u"tqlsaveprojectaction"},
    {20, TRegistrationDemand::ActionName, u"save quillon project"},
    {21, TRegistrationDemand::StoredType, u"action.fileset.define"},
    {21, TRegistrationDemand::ClassName, u"tqlfilesetdefineaction"},
    {21, TRegistrationDemand::ActionName, u"fileset define"},
    {22, TRegistrationDemand::StoredType, u"action.fileset.tovariable"},
    {22, TRegistrationDemand::ClassName, u"tqlfilesettovariableaction"},
    {22, TRegistrationDemand::ActionName, u"fileset to variable"},
    {23, TRegistrationDemand::StoredType, u"action.fileset.logfiles"},
    {23, TRegistrationDemand::ClassName, u"tqlfilesetlogfilesaction"},
    {23, TRegistrationDemand::ActionName, u"fileset log files"},
    {24, TRegistrationDemand::StoredType, u"action.fileset.refresh"},
    {24, TRegistrationDemand::ClassName, u"tqlfilesetrefreshaction"},
    {24, TRegistrationDemand::ActionName, u"fileset refresh"},
    {25, TRegistrationDemand::StoredType, u"action.fileset.deletefiles"},
    {25, TRegistrationDemand::ClassName, u"tqlfilesetdeleteaction"},
    {25, TRegistrationDemand::ActionName, u"fileset delete files"},
    {26, TRegistrationDemand::StoredType, u"action.setprogress"},
    {26, TRegistrationDemand::StoredType, u"action.setstatus"},
    {26, TRegistrationDemand::ClassName, u"tqlsetbuildstatusmessage"},
    {26, TRegistrationDemand::ClassName, u"tqlsetestimatedprogresstotalaction"},
    {26, TRegistrationDemand::ActionName, u"set build status message"},
    {26, TRegistrationDemand::ActionName, u"set estimated progress total (deprecated)"},
    {27, TRegistrationDemand::StoredType, u"action.stack-queue.define"},
    {27, TRegistrationDemand::StoredType, u"list"},
    {27, TRegistrationDemand::ClassName, u"tqllistdefineaction"},
    {27, TRegistrationDemand::ClassName, u"tqllistobject"},
    {27, TRegistrationDemand::ActionName, u"stack/queue define"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.clear"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.contains"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.count"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.insert"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.isempty"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.logitems"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.peek"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.pop"},
    {28, TRegistrationDemand::StoredType, u"action.stack-queue.push"},
    {28, TRegistrationDemand::ClassName, u"tqllistclearaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistcontainsaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistgetcountaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistinsertaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistisemptyaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistlogitemsaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistpeekaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistpopaction"},
    {28, TRegistrationDemand::ClassName, u"tqllistpushaction"},
    {28, TRegistrationDemand::ActionName, u"stack/queue clear"},
    {28, TRegistrationDemand::ActionName, u"stack/queue contains"},
    {28, TRegistrationDemand::ActionName, u"stack/queue get count"},
    {28, TRegistrationDemand::ActionName, u"stack/queue insert item"},
    {28, TRegistrationDemand::ActionName, u"stack/queue is empty"},
    {28, TRegistrationDemand::ActionName, u"stack/queue log items"},
    {28, TRegistrationDemand::ActionName, u"stack/queue peek"},
    {28, TRegistrationDemand::ActionName, u"stack/queue pop"},
    {28, TRegistrationDemand::ActionName, u"stack/queue push item"},
    {29, TRegistrationDemand::StoredType, u"action.stack-queue.iterator"},
    {29, TRegistrationDemand::ClassName, u"tlistiteratoraction"},
    {29, TRegistrationDemand::ClassName, u"tstackqueueiteratoraction"},
    {29, TRegistrationDemand::ActionName, u"stack/queue iterator"},
    {30, TRegistrationDemand::StoredType, u"action.qlserver.triggerfiles.iterate"},
    {30, TRegistrationDemand::ClassName, u"ttrigerfilesiteratoraction"},
    {30, TRegistrationDemand::ActionName, u"trigger files iterator"},
    {31, TRegistrationDemand::StoredType, u"action.windows.cred.read"},
    {31, TRegistrationDemand::ClassName, u"twindowscredentialreadaction"},
    {31, TRegistrationDemand::ActionName, u"windows cred manager read"},
    {32, TRegistrationDemand::StoredType, u"action.windows.cred.write"},
    {32, TRegistrationDemand::ClassName, u"twindowscredentialwriteaction"},
    {32, TRegistrationDemand::ActionName, u"windows cred manager write"},
    {33, TRegistrationDemand::StoredType, u"action.windows.cred.delete"},
    {33, TRegistrationDemand::ClassName, u"twindowscredentialdeleteaction"},
    {33, TRegistrationDemand::ActionName, u"windows cred manager delete"},
    {34, TRegistrationDemand::StoredType, u"action.doscmd.execute"},
    {34, TRegistrationDemand::StoredType, u"action.process.execute"},
    {34, TRegistrationDemand::ActionName, u"execute program"},
    {34, TRegistrationDemand::ActionName, u"run dos command / batch file"},
    {34, TRegistrationDemand::ClassName, u"trunprogramaction"},
    {34, TRegistrationDemand::ClassName, u"trundoscmdaction"},
};

struct TCoreRegistration {
  std::recursive_mutex Lock;
  uint64_t Generation = 0;  // the container life the groups below belong to
  bool Done[kGroupCount] = {};
  size_t Waiting = 0;
};

TCoreRegistration& CoreRegistration() {
  static TCoreRegistration state;
  return state;
}

// Under the lock.
void RegisterGroup(TCoreRegistration& state, size_t group) {
  if (state.Done[group]) return;
  state.Done[group] = true;  // first: a registration that looks a name up does not come back here
  --state.Waiting;
  auto service = std::dynamic_pointer_cast<TCoreActionService>(ActionService());
  if (!service) return kGroups[group]();
  // The types are the core's, whichever package was registering when the lookup came.
  const String package = service->GetCurrentPackageName();
  service->SetCurrentPackageName(u"Core");
  service->BeginOrderedGroup(static_cast<uint32_t>(group));
  auto restore = [&] {
    service->EndOrderedGroup();
    service->SetCurrentPackageName(package);
  };
  try {
    kGroups[group]();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// A name the table does not hold is not the core's (CoreActions_test holds the table to what the
// groups register), so only a listing registers every group.
bool CoreDemand(TRegistrationDemand what, StringView name) {
  TCoreRegistration& state = CoreRegistration();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  if (state.Waiting == 0 || state.Generation != IocContainerInfo().Generation()) return false;
  if (what == TRegistrationDemand::Everything) {
    for (size_t group = 0; group < kGroupCount; ++group) RegisterGroup(state, group);
    return true;
  }
  for (const TGroupName& row : kGroupNames)
    if (row.What == what && name == row.Name) {
      if (state.Done[row.Group]) return false;
      RegisterGroup(state, row.Group);
      return true;
    }
  return false;
}

}  // namespace

void RegisterCoreActions() {
  TCoreRegistration& state = CoreRegistration();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  // Once per container life: the scripting registrations live in IoC singletons, and a process
  // may bring the core up again after the container was released.
  if (state.Generation == IocContainerInfo().Generation()) return;
  // The script engines and functions at once: scripts find their globals without a lookup that
  // could ask for them.
  RegScriptEngines();
  ScriptingFunctions::RegisterScriptFunctions();
  RegisterScriptFunctions();  // the file-set script functions
  RegisterWrappers();
  state.Generation = IocContainerInfo().Generation();
  std::fill(std::begin(state.Done), std::end(state.Done), false);
  state.Waiting = kGroupCount;
  SetCoreRegistrationDemandProc(CoreDemand);
  // The plain path registers every type at start.
  if (!FastPathsOn())
    for (size_t group = 0; group < kGroupCount; ++group) RegisterGroup(state, group);
}

void RegisterAllCoreActions() { CoreDemand(TRegistrationDemand::Everything, {}); }

std::vector<std::pair<TRegistrationDemand, String>> CoreActionLookupNames() {
  std::vector<std::pair<TRegistrationDemand, String>> names;
  for (const TGroupName& row : kGroupNames) names.emplace_back(row.What, row.Name);
  return names;
}

}  // namespace ql
