// What the target runner posts on the action message channel: the messages actions send through
// their context, and the frame of the build (target and action start and end, children done,
// breakpoints, pause and continue).
#include "core/engine/Stepping.Target.Runner.h"
#include "base/CrossCast.h"
#include "core/foundation/SecretValues.h"
#include "core/foundation/Utils.h"
#include "core/messaging/Messages.h"
#include "core/variables/MessageInterest.h"

#include <algorithm>
#include <typeinfo>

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
  if (FMessageChannel) FMessageChannel->PostMessage(MakeRecord<const TRecord>(std::forward<TArgs>(args)...));
}

int TTargetRunner::TargetInstance() const { return FTarget ? FTarget->GetRunInstance() : 0; }

String TTargetRunner::GetCurrentActionListID() const { return FTarget ? FTarget->GetObjectID() : String(); }

// What the records of one action repeat, made when the action starts (or when a record of another
// action comes first) and never changed afterwards, so that a status message from another thread
// may read it while the runner thread makes the next one. Each text is made once and shared by the
// records that carry it.
struct TTargetRunner::TRecordValues {
  IQLActionPtr Action;  // held, so that no other action can take its address while the values live
  ITargetPtr Target;
  TMessageText ActionID;
  TMessageText Original;  // the original action id; the same text as ActionID when they are equal
  TMessageText ParentActionID;
  TMessageText Description;
  TMessageText Title;  // the start's; the same text as Description when they are equal
  TMessageText ActionName;
  TMessageText ClassName;
  TMessageText TargetCurrentID;
  TMessageText TargetID;
  TSourcePlace Place;  // of its block
};

namespace {

// The text as a shared one, reusing the kept one when it reads the same.
TMessageText Shared(const TMessageText& kept, const String& text) {
  if (SameUnits(kept, text)) return kept;
  return TMessageText(text);
}

}  // namespace

std::shared_ptr<const TTargetRunner::TRecordValues> TTargetRunner::RecordValuesOf(const IQLActionPtr& action,
                                                                                  bool fresh) {
  // The start's texts are made before the lock is taken: an expansion may send messages itself.
  String description, title;
  if (fresh) {
    description = action->GetDescription();
    title = LogTitleOf(action, true);
  }
  std::lock_guard<TQueueLock> l(FRecordValuesLock);
  const std::shared_ptr<const TRecordValues> kept = FRecordValues;
  if (!fresh && kept && kept->Action == action && kept->Target == FTarget) return kept;
  auto values = std::make_shared<TRecordValues>();
  values->Action = action;
  values->ActionID = TMessageText(action->GetObjectID());
  values->Original = Shared(values->ActionID, action->GetOriginalActionID());
  values->ParentActionID = TMessageText(action->GetParentActionID());
  values->Place = SourcePlaceOf(*action);
  values->Description = TMessageText(std::move(description));
  values->Title = Shared(values->Description, title);
  values->ActionName =
      kept ? Shared(kept->ActionName, action->InternalGetActionName()) : TMessageText(action->InternalGetActionName());
  // The class name: the type id of a custom action, else the implementing class's name; which of
  // the two, and the class's name, depend on the action's class alone.
  const std::type_info& type = typeid(*action);
  auto found = std::find_if(FClassNames.begin(), FClassNames.end(),
                            [&](const TClassName& entry) { return *entry.Type == type; });
  if (found == FClassNames.end()) {
    TClassName entry{&type, dynamic_cast<IQLCustomUserAction*>(action.get()) != nullptr, TMessageText()};
    if (!entry.Custom)
      if (TObject* object = action->GetObjectImplmentation()) entry.Name = TMessageText(object->ClassName());
    FClassNames.push_back(std::move(entry));
    found = FClassNames.end() - 1;
  }
  values->ClassName = found->Custom ? TMessageText(action->GetActionTypeID()) : found->Name;
  values->Target = FTarget;
  if (FTarget) {
    // A target's ids do not change while it runs: they are read once per target run.
    if (FTargetTexts.Target != FTarget) {
      FTargetTexts.Target = FTarget;
      FTargetTexts.CurrentID = TMessageText(FTarget->GetObjectID());
      FTargetTexts.TargetID = TMessageText(FTarget->GetTargetID());
    }
    values->TargetCurrentID = FTargetTexts.CurrentID;
    values->TargetID = FTargetTexts.TargetID;
  }
  FRecordValues = values;
  return values;
}

void TTargetRunner::ForgetEndTitle() {
  FEndTitleAction = nullptr;
  FEndTitle = TMessageText();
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

void TTargetRunner::PayOwedStarts() {
  if (const IQLActionPtr caller = FCaller.lock())
    if (auto* outer = dynamic_cast<TTargetRunner*>(caller->GetActionContext().get()); outer && outer != this)
      outer->PayOwedStarts();
  std::vector<IQLActionPtr> owed;
  {
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    owed.swap(FStartsOwed);
  }
  for (const IQLActionPtr& action : owed) PostActionStart(action);
}

bool TTargetRunner::Reported(bool trouble) {
  {
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    if (!FOnlyTrouble) return true;
    if (!trouble) return false;
  }
  PayOwedStarts();
  return true;
}

bool TTargetRunner::StatusMessageWanted(TStatusTag status) {
  // Trouble always goes out; so may any text while a program's recognised lines are being said.
  if (status == TStatusTag::Warning || status == TStatusTag::Error || TRecognisedOutputScope::Any()) return true;
  std::lock_guard<TQueueLock> l(FRecordValuesLock);
  return !FOnlyTrouble;
}

void TTargetRunner::SendMessage(const IQLActionPtr& action, const String& text, TStatusTag status) {
  if (!action || action->GetSuppressStatusMessages()) return;
  // A program's error lines that the action recognised in its output are trouble too.
  if (!Reported(status == TStatusTag::Warning || status == TStatusTag::Error ||
                TRecognisedOutputScope::For(text) != nullptr))
    return;
  const auto values = RecordValuesOf(action, false);
  const TRecordValues& v = *values;
  PostRecord<TCoreActionStatusMessage>(v.ActionID, action->GetRunCount(), v.ClassName, v.TargetCurrentID, v.TargetID,
                                       TargetInstance(), status, text, action->GetHideActionFromLog(),
                                       action->GetIgnoreFailure(), v.Place);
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
  const auto* interest = CachedCrossCast<const IMessageInterest>(FMessageChannel.get());
  // The plain path sends every record, whoever reads.
  const bool onlyTrouble = FastPathsOn() && interest && interest->IsOnlyTroubleWanted();
  {
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    FOnlyTrouble = onlyTrouble;
    if (onlyTrouble)
      FStartsOwed.push_back(action);
    else
      FStartsOwed.clear();
  }
  if (!onlyTrouble) PostActionStart(action);
}

void TTargetRunner::PostActionStart(const IQLActionPtr& action) {
  // Every start takes the action's values anew; its later records share them.
  const auto values = RecordValuesOf(action, true);
  const TRecordValues& v = *values;
  TMessageText parentID = v.ParentActionID;
  if (parentID.empty() && FTarget && FTarget->GetIsPseudoActionList())
    if (const IQLActionPtr parent = action->GetParent()) parentID = TMessageText(parent->GetObjectID());
  PostRecord<TCoreActionStartMessage>(v.ActionID, action->GetRunCount(), action->GetImageIndex(), v.ClassName,
                                      v.ActionName, v.Description, v.Title, v.Original, action->GetActionStatus(),
                                      action->GetHideActionFromLog(), std::move(parentID), ParentInstanceOf(action),
                                      v.TargetCurrentID, v.TargetID, TargetInstance(), FIsAsync,
                                      action->GetIgnoreFailure(), action->GetActionType());
}

void TTargetRunner::SendActionEndMessage(const IQLActionPtr& action, bool result) {
  QL_ASSERT(FTarget);
  QL_ASSERT(action);
  const TCoreEndActionMessageSubType subType =
      action->GetActionType() == atCatchAction && action->GetActionStatus() == bsCompleted ? msExceptionHandled
                                                                                           : msNone;
  const TQLActionStatus status = action->GetActionStatus();
  const bool reported = Reported(status == bsError || status == bsErrorIgnored);
  {
    // Nothing after its end needs the start any more.
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    auto open = std::find(FStartsOwed.begin(), FStartsOwed.end(), action);
    if (open != FStartsOwed.end()) FStartsOwed.erase(open, FStartsOwed.end());
  }
  if (!reported) return;
  // A password value too short to mask that the action gave: said inside the action.
  if (TSecretValues::HasShortValueWarnings())
    for (const String& warning : TSecretValues::TakeShortValueWarnings())
      SendMessage(action, warning, TStatusTag::Warning);
  const auto values = RecordValuesOf(action, false);
  const TRecordValues& v = *values;
  // The children-done record that usually follows at once carries the same title: expand it once.
  // Most titles read after the run as they did at the start: then the start's text serves.
  String title = LogTitleOf(action, false);
  FEndTitle = Shared(v.Title, title);
  FEndTitleAction = action;
  PostRecord<TCoreActionEndMessage>(v.ActionID, action->GetRunCount(), FEndTitle, v.Original, action->GetActionStatus(),
                                    result, subType, v.ParentActionID, ParentInstanceOf(action), v.TargetCurrentID,
                                    v.TargetID, TargetInstance(), action->GetHideActionFromLog());
}

void TTargetRunner::SendActionChildrenDoneMessage(const IQLActionPtr& action, bool result) {
  QL_ASSERT(FTarget);
  QL_ASSERT(action);
  {
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    if (FOnlyTrouble) {
      ForgetEndTitle();
      return;
    }
  }
  TMessageText title = action == FEndTitleAction ? std::move(FEndTitle) : TMessageText(LogTitleOf(action, false));
  ForgetEndTitle();
  const auto values = RecordValuesOf(action, false);
  const TRecordValues& v = *values;
  PostRecord<TCoreActionChildrenDoneMessage>(v.ActionID, action->GetRunCount(), result, action->GetActionStatus(),
                                             v.Original, v.TargetCurrentID, v.TargetID, TargetInstance(),
                                             std::move(title), v.ParentActionID, ParentInstanceOf(action), msNone,
                                             TStatusTag::Information, action->GetHasChildErrors());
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
  {
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    FTargetTexts = TTargetTexts();
  }
  if (!FTarget || FTarget->GetIsPseudoActionList()) return;
  if (!FIsAsync) FTarget->IncRunInstance();
  FTargetOpen = true;
  String parentID;
  int32_t parentInstance = 0;
  SplitParentReference(FTarget, parentID, parentInstance);
  PostRecord<TCoreActionListStartMessage>(GetCurrentActionListID(), FTarget->GetTargetID(), TargetInstance(),
                                          FTarget->GetListName(), parentID, parentInstance, FIsAsync);
  // A target whose actions were made only now (a script ran it by a name the host could not see
  // before the build) says what their load would have warned of, at its start.
  // The references the text holds are for a check before the build, which is past.
  for (const TLoadWarning& warning : FTarget->TakeLoadWarnings())
    if (warning.Kind != TLoadWarningKind::Reference) SendTargetMessage(warning.Worded(), TStatusTag::Warning);
  // Password values too short to mask are not dropped in silence: the first target to start says so.
  if (TSecretValues::HasShortValueWarnings())
    for (const String& warning : TSecretValues::TakeShortValueWarnings())
      SendTargetMessage(warning, TStatusTag::Warning);
}

void TTargetRunner::SendTargetEndMessage() {
  UpdateCallStack(nullptr);
  {
    // The last action's values are let go with the target: they hold the action.
    std::lock_guard<TQueueLock> l(FRecordValuesLock);
    FRecordValues.reset();
    FTargetTexts = TTargetTexts();
  }
  if (!FTarget || FTarget->GetIsPseudoActionList()) return;
  FTargetOpen = false;
  const bool result = FState->GetBuildStopped() ? FState->GetBuildStoppedResult() : FRunResult;
  PostRecord<TCoreActionListEndMessage>(GetCurrentActionListID(), FTarget->GetTargetID(), TargetInstance(),
                                        FTarget->GetListName(), FIsAsync, result);
}

void TTargetRunner::SendTargetMessage(const String& text, TStatusTag status) {
  // A target's trouble while an action runs it (a Run Target action's call that fails before
  // its target starts) comes after that action's start, as it does when every record is sent.
  if (status == TStatusTag::Warning || status == TStatusTag::Error) PayOwedStarts();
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
