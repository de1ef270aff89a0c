// Exit Target and Stop Run.
#include "core/builtinactions/ExitActionListAction.h"

#include <mutex>

#include "core/actions/Service.h"

namespace ql {

// Supplies two actions that end execution early: one leaves the current target and succeeds, the
// other stops the run with a result set by the user. Neither does the stopping in Execute, which
// just reports and returns a result; both answer naNone when asked for a next action.
// RegisterAction adds both to the Flow Control category.
QL_DEFINE_CLASS(TQLExitActionListAction, TQLAction) { b.SerializeAs(u"action.actionlist.exit"); }

const TQLActionTypeInfo& TQLExitActionListAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Exit Target", String(), false};
  return info;
}

bool TQLExitActionListAction::Execute() {
  LogSuccess(u"Current Target exited");
  return true;
}

QL_DEFINE_CLASS(TQLStopBuildAction, TQLFlowControlAction) {
  b.SerializeAs(u"action.build.stop");
  // This default and the initial value of FBuildResult are both false and need to stay equal.
  b.Bool(u"BuildResult", &TQLStopBuildAction::GetBuildResult, &TQLStopBuildAction::SetBuildResult).Default(false);
}

const TQLActionTypeInfo& TQLStopBuildAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Stop Run", u"Terminate Kill Abort", false};
  return info;
}

String TQLStopBuildAction::GetFormattedDescription() const {
  return GetActionName() + (FBuildResult ? u" [Success]" : u" [Failure]");
}

void TQLStopBuildAction::GetPropertyAlias(TStringList& alias) {
  TQLFlowControlAction::GetPropertyAlias(alias);
  // The text before the equals sign repeats the registered property name, here and in the help
  // below, so a rename has to change all of them.
  alias.Add(u"BuildResult=Run Result");
}

void TQLStopBuildAction::GetPropertyHelp(TStringList& desc) {
  TQLFlowControlAction::GetPropertyHelp(desc);
  desc.Add(
      u"BuildResult=Sets the result of the action so you can control if the build should stop in error or "
      u"success");
}

bool TQLStopBuildAction::Execute() {
  // The message tag and the return value come from the same flag, so the log and the outcome
  // agree.
  SendMessage(u"Run Stopped", FBuildResult ? TStatusTag::Success : TStatusTag::Error);
  return FBuildResult;
}

namespace ExitActionListAction {

void RegisterAction() {
  static std::once_flag once;
  // If a registration raised, the flag would stay unset and the next call would start again from
  // the first one.
  std::call_once(once, [] {
    ICoreActionServicePtr service = ActionService();
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLExitActionListAction>(), u"EXITACTIONLIST");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLStopBuildAction>(), u"STOPBUILDACTION");
  });
}

}  // namespace ExitActionListAction

}  // namespace ql
