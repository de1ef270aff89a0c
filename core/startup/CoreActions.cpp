#include "core/startup/CoreActions.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "core/actions/ExecuteBaseAction.h"
#include "core/actions/RunProg.h"
#include "core/actions/Service.h"
#include "core/appservices/ioc/Internal.h"
#include "core/appservices/packages/Cache.h"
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
#include "platform/rtl/LazyLibrary.h"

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
    CommentAction::RegisterAction,                // 0
    GroupAction::RegisterAction,                  // 1
    ParallelGroupAction::RegisterAction,          // 2
    WhileAction::RegisterAction,                  // 3
    ExitLoopAction::RegisterAction,               // 4
    IncludeProjectAction::RegisterActions,        // 5
    RunActionListAction::RegisterActions,         // 6
    ExitActionListAction::RegisterAction,         // 7
    ExportLogAction::RegisterActions,             // 8
    TryExceptFinallyActions::RegisterActions,     // 9
    IfThenAction::RegisterAction,                 // 10
    SwitchCaseActions::RegisterAction,            // 11
    DelayAction::RegisterAction,                  // 12
    AppendToVariableAction::RegisterAction,       // 13
    SetVariableAction::RegisterAction,            // 14
    PropertySetActions::RegisterActions,          // 15
    ForLoopAction::RegisterAction,                // 16
    IFVariableDefined::RegisterAction,            // 17
    ResetVariableAction::RegisterAction,          // 18
    DefineVariableAction::RegisterAction,         // 19
    SaveProjectAction::RegisterAction,            // 20
    FileSetDefineAction::RegisterAction,          // 21
    FileSetToVariableAction::RegisterAction,      // 22
    FileSetLogFilesAction::RegisterAction,        // 23
    FileSetRefreshAction::RegisterAction,         // 24
    FileSetDeleteAction::RegisterAction,          // 25
    SetStatusAndProgressActions::RegisterActions, // 26
    ListDefineAction::RegisterAction,             // 27
    ListBase::RegisterActions,                    // 28
    ListTypeIteratorAction::RegisterAction,       // 29
    TriggerFilesIteratorAction::RegisterAction,   // 30
    WinCredReadAction::RegisterAction,            // 31
    WinCredWriteAction::RegisterAction,           // 32
    WinCredDeleteAction::RegisterAction,          // 33
    RegisterProgramActions,                       // 34
};
constexpr size_t kGroupCount = std::size(kGroups);

// What each group registers is written down by the build, beside the core library, by the same
// recorder and in the same cache as a package's registration (`qlpackcache --core`, see
// WriteCoreRegistrationCache): each name is "<group> <name>". Without a cache made for the library
// as it is now, every group registers at start.
struct TCoreRegistration {
  std::recursive_mutex Lock;
  uint64_t Generation = 0;  // the container life the groups below belong to
  bool Done[kGroupCount] = {};
  size_t Waiting = 0;
  std::string Text;            // the cache's text, checked whole as it was read
  bool ScriptGlobals = false;  // a group gives scripts globals: asking for them registers every group
};

// Set by the cache's writer: every group waits, and none is known by a name.
std::atomic<bool> gRecording{false};

TCoreRegistration& CoreRegistration() {
  static TCoreRegistration state;
  return state;
}

const char* TagOf(TRegistrationDemand what) {
  switch (what) {
    case TRegistrationDemand::StoredType: return "type";
    case TRegistrationDemand::ClassName: return "class";
    case TRegistrationDemand::ActionName: return "action";
    default: return nullptr;
  }
}

// The group whose line "<tag> <group> <name>" the cache's text holds; -1 for none. A look through
// the few kilobytes of text costs less than an index of every name, for the few names a run asks.
int FindGroup(std::string_view text, std::string_view tag, const std::string& name) {
  const std::string needle = " " + name + "\n";
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    const size_t lineStart = text.rfind('\n', at);
    if (lineStart == std::string_view::npos) continue;
    std::string_view line = text.substr(lineStart + 1, at - lineStart - 1);  // "<tag> <group>"
    if (!line.starts_with(tag) || line.size() <= tag.size() + 1 || line[tag.size()] != ' ') continue;
    line.remove_prefix(tag.size() + 1);
    if (line.empty() || line.size() > 3) continue;
    int group = 0;
    for (char c : line) {
      if (c < '0' || c > '9') {
        group = -1;
        break;
      }
      group = group * 10 + (c - '0');
    }
    if (group >= 0 && static_cast<size_t>(group) < kGroupCount) return group;
  }
  return -1;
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

void RegisterWaitingGroups(TCoreRegistration& state) {
  for (size_t group = 0; group < kGroupCount; ++group) RegisterGroup(state, group);
}

// A name the cache does not hold is not one a lookup misses (the cache is what the groups
// registered), so only a listing registers every group.
bool CoreDemand(TRegistrationDemand what, StringView name) {
  TCoreRegistration& state = CoreRegistration();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  if (state.Waiting == 0 || state.Generation != IocContainerInfo().Generation()) return false;
  if (what == TRegistrationDemand::Everything || (what == TRegistrationDemand::ScriptGlobals && state.ScriptGlobals)) {
    RegisterWaitingGroups(state);
    return true;
  }
  const char* tag = TagOf(what);
  if (!tag || gRecording.load(std::memory_order_relaxed) || state.Text.empty()) return false;
  const int group = FindGroup(state.Text, tag, ToUtf8(String(name)));
  if (group < 0 || state.Done[group]) return false;
  RegisterGroup(state, static_cast<size_t>(group));
  return true;
}

// The core library's file as it was loaded: its cache lies beside it.
String CoreLibraryPath() { return FromUtf8(LibraryFileOf(reinterpret_cast<const void*>(&RegisterCoreActions))); }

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
  SetRegistrationDemandProc(TRegistrationDemandSource::Core, CoreDemand);
  if (gRecording.load(std::memory_order_relaxed)) return;
  // Read once per process: a later container life finds the same names.
  if (state.Text.empty() && FastPathsOn()) {
    TPackageRegistration head;
    const String library = CoreLibraryPath();
    if (library.empty() || !ReadPackageCache(library, head, &state.Text) || head.SystemVariables) state.Text.clear();
    state.ScriptGlobals = head.ScriptGlobals;
  }
  // The plain path, and a core without a cache made for it, register every type at start.
  if (!FastPathsOn() || state.Text.empty()) RegisterWaitingGroups(state);
}

void RegisterAllCoreActions() { CoreDemand(TRegistrationDemand::Everything, {}); }

std::vector<std::pair<TRegistrationDemand, String>> CoreActionLookupNames() {
  TCoreRegistration& state = CoreRegistration();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  std::vector<std::pair<TRegistrationDemand, String>> names;
  TPackageRegistration all;
  if (!ParsePackageCache(state.Text, all, true)) return names;
  auto add = [&names](TRegistrationDemand what, const std::vector<String>& lines) {
    for (const String& line : lines) {
      const size_t blank = line.find(u' ');
      if (blank != String::npos) names.emplace_back(what, line.substr(blank + 1));
    }
  };
  add(TRegistrationDemand::StoredType, all.StoredTypes);
  add(TRegistrationDemand::ClassName, all.ClassNames);
  add(TRegistrationDemand::ActionName, all.ActionNames);
  return names;
}

size_t CoreActionGroupCount() { return kGroupCount; }

void RecordCoreActionGroups() { gRecording.store(true, std::memory_order_relaxed); }

void RegisterCoreActionGroup(size_t group) {
  TCoreRegistration& state = CoreRegistration();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  if (group < kGroupCount && state.Generation == IocContainerInfo().Generation()) RegisterGroup(state, group);
}

}  // namespace ql
