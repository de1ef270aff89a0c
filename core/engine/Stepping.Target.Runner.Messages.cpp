// What the target runner posts on the action message channel: the messages actions send through
// their context, and the frame of the build (target and action start and end, children done,
// breakpoints, pause and continue).
#include "core/engine/Stepping.Target.Runner.h"
#include "core/engine/messaging/Messages.h"

namespace ql {
namespace {

int ParentInstanceOf(const IQLActionPtr& action) {
  const IQLActionPtr parent = action->GetParent();
  return parent ? parent->GetRunCount() : 0;
}

// The parent reference of a target: the parent action's 38-character id and its run count.
void SplitParentReference(const ITargetPtr& target, String& parentID, int32_t& parentInstance) {
  parentID.clear();
  parentInstance = 0;
  if (!target) return;
  SplitInstanceID(target->GetParentInstanceID(), parentID, parentInstance);
}

}  // namespace

template <class TRecord, class... TArgs>
void TTargetRunner::PostRecord(TArgs&&... args) {
  // Straight to the channel: its helper would only forward there, at the price of a copied function.
  if (FMessageChannel) FMessageChannel->PostMessage(std::make_shared<const TRecord>(std::forward<TArgs>(args)...));
}

int TTargetRunner::TargetInstance() const { return FTarget ? FTarget->GetRunInstance() : 0; }

String TTargetRunner::GetCurrentActionListID() const { return FTarget ? FTarget->GetObjectID() : String(); }

String TTargetRunner::ClassNameOf(const IQLActionPtr& action) const {
  if (dynamic_cast<IQLCustomUserAction*>(action.get())) return action->GetActionTypeID();
  TObject* object = action->GetObjectImplmentation();
  return object ? object->ClassName() : String();
}

void TTargetRunner::ForgetEndTitle() {
  FEndTitleAction = nullptr;
  FEndTitle.clear();
}

String TTargetRunner::LogTitleOf(const IQLActionPtr& action, bool safe) const {
  const String title = action->GetActionLogTitle();
  if (!action->GetExpandActionLogTitle()) return title;
  try {
    return safe ? action->SafeExpandExpression(title, true) : action->ExpandExpression(title, true);
  } catch (const Exception&) {
    return title;
  }
}

// ---- the context --------------------------------------------------------------------------

void TTargetRunner::SendProgress(const IQLActionPtr& action, const String& text, int progress) {
  if (!action) return;
  progress = progress < 0 ? 0 : progress > 100 ? 100 : progress;
  PostRecord<TCoreActionProgressMessage>(action->GetObjectID(), action->GetOriginalActionID(),
                                         FTarget ? FTarget->GetTargetID() : String(), text, progress,
                                         TStatusTag::Information);
}

void TTargetRunner::SendMessage(const IQLActionPtr& action, const String& text, TStatusTag status) {
  if (!action || action->GetSuppressStatusMessages()) return;
  PostRecord<TCoreActionStatusMessage>(action->GetObjectID(), action->GetRunCount(), ClassNameOf(action),
                                       GetCurrentActionListID(), FTarget ? FTarget->GetTargetID() : String(),
                                       TargetInstance(), status, text, action->GetHideActionFromLog(),
                                       action->GetIgnoreFailure());
}

void TTargetRunner::SendMetricInt(const IQLActionPtr& action, const String& category, const String& metric, int value,
                                  bool singleton) {
  if (!action) return;
  PostRecord<TCoreMetricsDataMessage>(action->GetObjectID(), action->GetRunCount(), category, metric, mtInt, singleton,
                                      String(), value, 0.0);
}

void TTargetRunner::SendMetricString(const IQLActionPtr& action, const String& category, const String& metric,
                                     const String& value, bool singleton) {
  if (!action) return;
  PostRecord<TCoreMetricsDataMessage>(action->GetObjectID(), action->GetRunCount(), category, metric, mtString,
                                      singleton, value, 0, 0.0);
}

void TTargetRunner::SendActionGroupEndMessage(const IQLActionPtr& action, bool result) {
  if (!action) return;
  PostRecord<TCoreActionEndGroupMessage>(action->GetObjectID(), action->GetRunCount(), action->GetOriginalActionID(),
                                         action->GetActionStatus(), result, action->GetParentActionID(),
                                         ParentInstanceOf(action), GetCurrentActionListID(), TargetInstance());
}

void TTargetRunner::SendActionPausingMessage(const IQLActionPtr& action) {
  if (!action) return;
  FRunnerState->SetCurrentActionCanSkipPause(true);
  FState->SendStateUpdate();
  PostRecord<TCoreActionPausingMessage>(action->GetPauseInterval());
}

void TTargetRunner::SendActionContinuingMessage() { PostRecord<TCoreActionContinuingMessage>(); }

void TTargetRunner::SendSetLogTitleMessage(const String& title) { PostRecord<TCoreBuildSetLogTitleMessage>(title); }

void TTargetRunner::SendSetActionLogTitleMessage(const IQLActionPtr& action, const String& title) {
  if (!action) return;
  PostRecord<TCoreActionSetLogTitleMessage>(action->GetObjectID(), action->GetRunCount(), GetCurrentActionListID(),
                                            TargetInstance(), title);
}

void TTargetRunner::SendExportLogMessage() {
  PostRecord<TCoreBuildExportLogMessage>(FNextAction ? FNextAction->GetObjectID() : String());
}

void TTargetRunner::SendStartMessageGroup(const IQLActionPtr& action, const String& groupName,
                                          TMessageGroupType groupType, TStatusTag status) {
  if (!action) return;
  FGroupMsgStack.push_back(groupName);
  PostRecord<TCoreActionStartMessageGroupMessage>(action->GetObjectID(), action->GetRunCount(),
                                                  GetCurrentActionListID(), TargetInstance(), groupType, groupName,
                                                  status, action->GetHideActionFromLog());
}

void TTargetRunner::SendEndMessageGroup(const IQLActionPtr& action, TStatusTag status) {
  if (!action) return;
  String groupName;
  if (!FGroupMsgStack.empty()) {
    groupName = FGroupMsgStack.back();
    FGroupMsgStack.pop_back();
  }
  PostRecord<TCoreActionEndMessageGroupMessage>(action->GetObjectID(), groupName, action->GetRunCount(),
                                                GetCurrentActionListID(), TargetInstance(), status,
                                                action->GetHideActionFromLog());
}

// ---- the frame of the build ---------------------------------------------------------------

void TTargetRunner::SendActionStartMessage(const IQLActionPtr& action) {
  String parentID = action->GetParentActionID();
  if (parentID.empty() && FTarget && FTarget->GetIsPseudoActionList())
    if (const IQLActionPtr parent = action->GetParent()) parentID = parent->GetObjectID();
  PostRecord<TCoreActionStartMessage>(
      action->GetObjectID(), action->GetRunCount(), action->GetImageIndex(), ClassNameOf(action),
      action->InternalGetActionName(), action->GetDescription(), LogTitleOf(action, true),
      action->GetOriginalActionID(), action->GetActionStatus(), action->GetHideActionFromLog(), parentID,
      ParentInstanceOf(action), GetCurrentActionListID(), FTarget ? FTarget->GetTargetID() : String(), TargetInstance(),
      FIsAsync, action->GetIgnoreFailure());
}

void TTargetRunner::SendActionEndMessage(const IQLActionPtr& action, bool result) {
  QL_ASSERT(FTarget);
  QL_ASSERT(action);
  const TCoreEndActionMessageSubType subType =
      action->GetActionType() == atCatchAction && action->GetActionStatus() == bsCompleted ? msExceptionHandled
                                                                                           : msNone;
  // The children-done record that usually follows at once carries the same title: expand it once.
  FEndTitle = LogTitleOf(action, false);
  FEndTitleAction = action;
  PostRecord<TCoreActionEndMessage>(action->GetObjectID(), action->GetRunCount(), String(FEndTitle),
                                    action->GetOriginalActionID(), action->GetActionStatus(), result, subType,
                                    action->GetParentActionID(), ParentInstanceOf(action), GetCurrentActionListID(),
                                    FTarget->GetTargetID(), TargetInstance(), action->GetHideActionFromLog());
}

void TTargetRunner::SendActionChildrenDoneMessage(const IQLActionPtr& action, bool result) {
  QL_ASSERT(FTarget);
  QL_ASSERT(action);
  String title = action == FEndTitleAction ? std::move(FEndTitle) : LogTitleOf(action, false);
  ForgetEndTitle();
  PostRecord<TCoreActionChildrenDoneMessage>(
      action->GetObjectID(), action->GetRunCount(), result, action->GetActionStatus(), action->GetOriginalActionID(),
      GetCurrentActionListID(), FTarget->GetTargetID(), TargetInstance(), std::move(title), action->GetParentActionID(),
      ParentInstanceOf(action), msNone, TStatusTag::Information, action->GetHasChildErrors());
}

void TTargetRunner::SendActionBreakPointMessage(const IQLActionPtr& action) {
  if (!action) return;
  action->SetActionStatus(bsBreak);
  PostRecord<TCoreActionBreakPointMessage>(action->GetOriginalActionID(), FTarget ? FTarget->GetTargetID() : String());
}

void TTargetRunner::SendActionEndBreakPointMessage(const IQLActionPtr& action) {
  if (!action) return;
  PostRecord<TCoreActionEndBreakPointMessage>(action->GetOriginalActionID(),
                                              FTarget ? FTarget->GetTargetID() : String());
}

void TTargetRunner::SendTargetStartMessage() {
  if (!FTarget || FTarget->GetIsPseudoActionList()) return;
  if (!FIsAsync) FTarget->IncRunInstance();
  FTargetOpen = true;
  String parentID;
  int32_t parentInstance = 0;
  SplitParentReference(FTarget, parentID, parentInstance);
  PostRecord<TCoreActionListStartMessage>(GetCurrentActionListID(), FTarget->GetTargetID(), TargetInstance(),
                                          FTarget->GetListName(), parentID, parentInstance, FIsAsync);
}

void TTargetRunner::SendTargetEndMessage() {
  UpdateCallStack(nullptr);
  if (!FTarget || FTarget->GetIsPseudoActionList()) return;
  FTargetOpen = false;
  const bool result = FState->GetBuildStopped() ? FState->GetBuildStoppedResult() : FRunResult;
  PostRecord<TCoreActionListEndMessage>(GetCurrentActionListID(), FTarget->GetTargetID(), TargetInstance(),
                                        FTarget->GetListName(), FIsAsync, result);
}

void TTargetRunner::SendTargetMessage(const String& text, TStatusTag status) {
  String parentID;
  int32_t parentInstance = 0;
  SplitParentReference(FTarget, parentID, parentInstance);
  PostRecord<TCoreTargetStatusMessage>(GetCurrentActionListID(), FTarget ? FTarget->GetTargetID() : String(), parentID,
                                       parentInstance, FTarget ? FTarget->GetListName() : String(), FIsAsync, status,
                                       text);
}

void TTargetRunner::SendBuildPausingMessage(const IQLActionPtr& action) {
  PostRecord<TCoreBuildPauseMessage>();
  SendActionBreakPointMessage(action);
}

void TTargetRunner::SendBuildContinuingMessage(const IQLActionPtr& action) {
  PostRecord<TCoreBuildContinueMessage>();
  SendActionEndBreakPointMessage(action);
}

}  // namespace ql
