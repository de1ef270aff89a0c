// The action base: the messages an action sends, its log title and message groups.
#include "core/actions/Base.h"

#include <algorithm>

#include "core/actions/Base.Internal.h"
#include "core/actions/Script.h"
#include "core/appservices/Constants.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Utils.h"

namespace ql {

using namespace action_detail;

// Turns what an action reports into calls on its run context and tracks the severity of the open
// message groups. A message passes through SendMessage: errors are counted, unwanted text is
// dropped, output monitors and then the OnStatusMessage script may rewrite it, and the context
// gets the result. FSendLock guards the error text, the log buffer and the group stack, since
// other threads send messages too. Groups nest on FRun->StatusStack, whose top entry holds the
// highest tag seen in the innermost group. Without a run context, messages and group calls do
// nothing.
String TQLAction::GetActionLogTitle() const {
  return FRare && !FRare->ActionLogTitle.empty() ? FRare->ActionLogTitle : GetDescription();
}

// The comparison matters even for a title that was set, because the description may have changed
// since and now match it.
bool TQLAction::IsActionLogTitleStored() const {
  return FRare && !FRare->ActionLogTitle.empty() && FRare->ActionLogTitle != GetDescription();
}

// A title equal to the description is kept as empty, so the title goes on following later changes
// of the description. If FRare does not exist there is nothing to clear, and none is made for it.
void TQLAction::SetActionLogTitle(const String& value) {
  const bool automatic = value == GetDescription();
  if (!automatic || FRare) Rare().ActionLogTitle = automatic ? String() : value;
  if (IQLActionContext* context = Context()) context->SendSetActionLogTitleMessage(AsAction(), GetActionLogTitle());
}

bool TQLAction::IsHiddenFromLog() const {
  if (FHideActionFromLog) return true;
  IQLActionPtr parent = GetParent();
  return parent && parent->GetHideActionFromLog();
}

void TQLAction::SendMessage(const String& value, TStatusTag statusTag) {
  if (FObjectStates.Contains(osDestroying)) return;
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  if (!Context()) return;
  // Errors are recorded before the suppress test and before monitors or the script, so they count
  // with their original text even if nobody sees them. Errors "a" and "b" leave "a\r\nb" in
  // FErrors. InternalExecute empties that text before each attempt but does not touch FErrorCount.
  if (statusTag == TStatusTag::Error) {
    ++FErrorCount;
    if (!FErrors)
      FErrors = std::make_unique<String>(value);
    else if (FErrors->empty())
      *FErrors = value;
    else
      FErrors->append(u"\r\n").append(value);
  }
  bool suppress = FSuppressStatusMessages;
  TStatusTag tag = statusTag;
  if (suppress) return;
  if (StatusMessageDropped(tag)) {
    CheckStatusStack(tag);
    return;
  }
  if (FMonitoringSuspended != 0 || !HasOutputMonitors()) {
    // Nothing can change the text: no copy of it.
    ProcessStatusMessage(value, tag);
  } else {
    String text = value;
    MonitorActionOutput(text, tag, suppress);
    // A message claimed by a monitor ends here and leaves the severity of the open group as it
    // was.
    if (suppress) return;
    ProcessStatusMessage(text, tag);
  }
  // The tag is the one left by the monitors and the script, so a message they downgrade raises the
  // group only to its new level.
  CheckStatusStack(tag);
}

// A message may be dropped only if nothing could observe it: no monitor, no active log buffer, no
// script, and a context that does not want the tag. Warnings and errors are never dropped.
bool TQLAction::StatusMessageDropped(TStatusTag statusTag) {
  static const String kOnStatusMessage = u"OnStatusMessage";
  if (statusTag == TStatusTag::Warning || statusTag == TStatusTag::Error || !FastPathsOn()) return false;
  IQLActionContext* context = Context();
  if (!context || HasOutputMonitors() || (FRun->LogBuffer && !FSuppressStatusMessages)) return false;
  if (FindMadeScript(kOnStatusMessage)) return false;
  return !context->StatusMessageWanted(statusTag);
}

// Lets a caller find out beforehand whether a text is worth building, so its tests must stay in
// step with those of SendMessage.
bool TQLAction::StatusMessageWanted(TStatusTag statusTag) {
  if (FObjectStates.Contains(osDestroying)) return false;
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  if (!Context()) return false;
  if (statusTag == TStatusTag::Error) return true;  // counted even when suppressed
  return !FSuppressStatusMessages && !StatusMessageDropped(statusTag);
}

// Monitors run in order, each receiving the text and tag the previous one left. One claim is
// enough to suppress the message, but the remaining monitors still see it.
void TQLAction::MonitorActionOutput(String& text, TStatusTag& tag, bool& suppress) {
  TActionExpandFunc expand = [this](const String& v, bool raise) { return ExpandExpression(v, raise); };
  IQLActionPtr self = AsAction();
  if (!FRare) return;
  for (const IQLActionOutputMonitorPtr& monitor : FRare->OutputMonitors) {
    bool own = false;
    monitor->MonitorOutput(self, expand, text, tag, own);
    suppress = suppress || own;
  }
}

void TQLAction::ProcessStatusMessage(const String& text, TStatusTag& tag) {
  static const String kOnStatusMessage = u"OnStatusMessage";
  // The text as the OnStatusMessage script leaves it; the caller's text when none ran.
  String scripted;
  const String* message = &text;
  // A message sent while the script runs comes back here on the same thread. The flag makes it
  // skip both script and log buffer and go straight to the context, which prevents endless
  // recursion. The guard clears the flag on exceptions too.
  if (!FInStatusMessage) {
    FInStatusMessage = true;
    struct TGuard {
      bool& flag;
      ~TGuard() { flag = false; }
    } guard{FInStatusMessage};
    IQLActionScriptPtr script = FindMadeScript(kOnStatusMessage);
    if (Context() && script && !IsBlank(script->GetScript())) {
      IQLActionScriptParamsPtr params = script->Params();
      // The script edits this object, and its text and tag are read back after the run.
      auto statusMessage = std::make_shared<TActionStatusMessageScriptImpl>(text, tag, String());
      auto scripting = CoreScriptingService();
      auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
      if (auto p = params->GetItemByName(u"Action")) p->SetValue(scripting->GetDispatchWrapper(self, false));
      if (auto p = params->GetItemByName(u"StatusMessage"))
        p->SetValue(scripting->GetDispatchWrapper(statusMessage, false));
      Variant result;
      bool ran = false;
      try {
        ran = ExecuteScript(u"OnStatusMessage", result);
      } catch (const Exception& e) {
        throw Exception(u"Could not execute OnStatusMessage script : " + e.Message());
      }
      if (!ran) throw Exception(u"OnStatusMessage script failed to compile.");
      scripted = statusMessage->GetMessageText();
      message = &scripted;
      tag = statusMessage->GetStatusTag();
    }
    // The buffer takes the text as monitors and script left it; DoExecute later moves the whole
    // buffer into the log variable.
    if (!FSuppressStatusMessages && FRun && FRun->LogBuffer) {
      try {
        *FRun->LogBuffer += *message;
        *FRun->LogBuffer += u"\r\n";
      } catch (const std::exception& e) {
        throw Exception(u"Could not send log message : " + FromUtf8(e.what()) + u" [" + *message + u"]");
      }
    }
  }
  if (IQLActionContext* context = Context()) context->SendMessage(AsAction(), *message, tag);
}

// One argument is logged as information; with two, the second is the numeric status tag. Any other
// number of arguments sends nothing.
void TQLAction::SendMessageFromScript(const std::vector<Variant>& arguments) {
  if (arguments.size() == 1)
    LogInfo(VarToStr(arguments[0]));
  else if (arguments.size() == 2)
    SendMessage(VarToStr(arguments[0]), static_cast<TStatusTag>(arguments[1].AsInteger()));
}

void TQLAction::SendProgress(const String& statusText, int progress) {
  IQLActionContext* context = Context();
  if (!context || !_ISIDE()) return;  // a console process shows no progress
  // Repeating 40 without text sends nothing, while 40 with a text still goes out.
  if (progress == FLastProgress && statusText.empty()) return;
  FLastProgress = static_cast<uint8_t>(std::clamp(progress, 0, 100));
  context->SendProgress(AsAction(), statusText, progress);
}

void TQLAction::SendMetricInt(const String& metricCategory, const String& metric, int intValue, bool singleton) {
  if (IQLActionContext* context = Context())
    context->SendMetricInt(AsAction(), metricCategory, metric, intValue, singleton);
}

void TQLAction::SendMetricString(const String& metricCategory, const String& metric, const String& value,
                                 bool singleton) {
  if (IQLActionContext* context = Context())
    context->SendMetricString(AsAction(), metricCategory, metric, value, singleton);
}

void TQLAction::SetLogTitle(const String& value) {
  if (IQLActionContext* context = Context()) context->SendSetLogTitleMessage(value);
}

// The given tag is the group's starting severity, which later messages can only raise.
void TQLAction::StartMessageGroup(const String& groupName, TMessageGroupType groupType, TStatusTag statusTag) {
  if (FSuppressStatusMessages) return;
  // The group stack is shared with messages sent from other threads (a terminate request).
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  IQLActionContext* context = Context();
  if (!context) return;
  context->SendStartMessageGroup(AsAction(), groupName, groupType, statusTag);
  FRun->StatusStack.push_back(statusTag);
}

void TQLAction::EndMessageGroup(TStatusTag statusTag) {
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  IQLActionContext* context = Context();
  if (!context || FRun->StatusStack.empty()) return;
  context->SendEndMessageGroup(AsAction(), statusTag);
  // The pop must precede CheckStatusStack, which then applies the closing tag to the enclosing
  // group; the other way round, the severity would be lost with the closed group.
  if (FRun && !FRun->StatusStack.empty()) FRun->StatusStack.pop_back();
  CheckStatusStack(statusTag);
}

// Closes the group with the severity it has gathered. The overload takes FSendLock again, which
// works because the lock is recursive.
void TQLAction::EndMessageGroup() {
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  if (FRun && !FRun->StatusStack.empty()) EndMessageGroup(FRun->StatusStack.back());
}

// Raises the innermost group's tag and never lowers it. It takes no lock itself: callers must hold
// FSendLock.
void TQLAction::CheckStatusStack(TStatusTag tag) {
  if (FRun && !FRun->StatusStack.empty() && FRun->StatusStack.back() < tag) FRun->StatusStack.back() = tag;
}

TStatusTag TQLAction::CurrentGroupSeverity() const {
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  return FRun && !FRun->StatusStack.empty() ? FRun->StatusStack.back() : TStatusTag::Information;
}

// Suspensions are counted, so after two of them monitors stay off until the second resume. A
// surplus call at zero is ignored.
void TQLAction::ResumeMonitoring() {
  if (FMonitoringSuspended > 0) --FMonitoringSuspended;
}

String TQLAction::GetErrorActionDescription() { return ExpandExpression(GetDescription(), false); }

}  // namespace ql
