// The action base: the messages an action sends, its log title and message groups.
#include "core/actions/Base.h"

#include <algorithm>

#include "core/actions/Base.Internal.h"
#include "core/actions/Script.h"
#include "core/appservices/Constants.h"
#include "core/appservices/scripting/ScriptingService.h"

namespace ql {

using namespace action_detail;

String TQLAction::GetActionLogTitle() const {
  return FTexts && !FTexts->ActionLogTitle.empty() ? FTexts->ActionLogTitle : GetDescription();
}

bool TQLAction::IsActionLogTitleStored() const {
  return FTexts && !FTexts->ActionLogTitle.empty() && FTexts->ActionLogTitle != GetDescription();
}

void TQLAction::SetActionLogTitle(const String& value) {
  const bool automatic = value == GetDescription();
  if (!automatic || FTexts) Texts().ActionLogTitle = automatic ? String() : value;
  if (FContext) FContext->SendSetActionLogTitleMessage(AsAction(), GetActionLogTitle());
}

bool TQLAction::IsHiddenFromLog() const {
  if (FHideActionFromLog) return true;
  IQLActionPtr parent = GetParent();
  return parent && parent->GetHideActionFromLog();
}

void TQLAction::SendMessage(const String& value, TStatusTag statusTag) {
  if (FObjectStates.Contains(osDestroying)) return;
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  if (!FContext) return;
  if (statusTag == TStatusTag::Error) {
    ++FErrorCount;
    FErrors += FErrors.empty() ? value : u"\r\n" + value;
  }
  bool suppress = FSuppressStatusMessages;
  TStatusTag tag = statusTag;
  if (suppress) return;
  if (FMonitoringSuspended != 0 || FOutputMonitors.empty()) {
    // Nothing can change the text: no copy of it.
    ProcessStatusMessage(value, tag);
  } else {
    String text = value;
    MonitorActionOutput(text, tag, suppress);
    if (suppress) return;
    ProcessStatusMessage(text, tag);
  }
  CheckStatusStack(tag);
}

void TQLAction::MonitorActionOutput(String& text, TStatusTag& tag, bool& suppress) {
  TActionExpandFunc expand = [this](const String& v, bool raise) { return ExpandExpression(v, raise); };
  IQLActionPtr self = AsAction();
  for (const IQLActionOutputMonitorPtr& monitor : FOutputMonitors) {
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
  if (!FInStatusMessage) {
    FInStatusMessage = true;
    struct TGuard {
      bool& flag;
      ~TGuard() { flag = false; }
    } guard{FInStatusMessage};
    IQLActionScriptPtr script = FindMadeScript(kOnStatusMessage);
    if (FContext && script && !IsBlank(script->GetScript())) {
      IQLActionScriptParamsPtr params = script->Params();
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
    if (!FSuppressStatusMessages && FLogBuffer) {
      try {
        *FLogBuffer += *message;
        *FLogBuffer += u"\r\n";
      } catch (const std::exception& e) {
        throw Exception(u"Could not send log message : " + FromUtf8(e.what()) + u" [" + *message + u"]");
      }
    }
  }
  if (FContext) FContext->SendMessage(AsAction(), *message, tag);
}

void TQLAction::SendMessageFromScript(const std::vector<Variant>& arguments) {
  if (arguments.size() == 1)
    LogInfo(VarToStr(arguments[0]));
  else if (arguments.size() == 2)
    SendMessage(VarToStr(arguments[0]), static_cast<TStatusTag>(arguments[1].AsInteger()));
}

void TQLAction::SendProgress(const String& statusText, int progress) {
  if (!FContext || !_ISIDE()) return;  // a console process shows no progress
  if (progress == FLastProgress && statusText.empty()) return;
  FLastProgress = std::clamp(progress, 0, 100);
  FContext->SendProgress(AsAction(), statusText, progress);
}

void TQLAction::SendMetricInt(const String& metricCategory, const String& metric, int intValue, bool singleton) {
  if (FContext) FContext->SendMetricInt(AsAction(), metricCategory, metric, intValue, singleton);
}

void TQLAction::SendMetricString(const String& metricCategory, const String& metric, const String& value,
                                 bool singleton) {
  if (FContext) FContext->SendMetricString(AsAction(), metricCategory, metric, value, singleton);
}

void TQLAction::SetLogTitle(const String& value) {
  if (FContext) FContext->SendSetLogTitleMessage(value);
}

void TQLAction::StartMessageGroup(const String& groupName, TMessageGroupType groupType, TStatusTag statusTag) {
  if (!FContext || FSuppressStatusMessages) return;
  // The group stack is shared with messages sent from other threads (a terminate request).
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  FContext->SendStartMessageGroup(AsAction(), groupName, groupType, statusTag);
  FStatusStack.push_back(statusTag);
}

void TQLAction::EndMessageGroup(TStatusTag statusTag) {
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  if (FStatusStack.empty() || !FContext) return;
  FContext->SendEndMessageGroup(AsAction(), statusTag);
  FStatusStack.pop_back();
  CheckStatusStack(statusTag);
}

void TQLAction::EndMessageGroup() {
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  if (!FStatusStack.empty()) EndMessageGroup(FStatusStack.back());
}

void TQLAction::CheckStatusStack(TStatusTag tag) {
  if (!FStatusStack.empty() && FStatusStack.back() < tag) FStatusStack.back() = tag;
}

TStatusTag TQLAction::CurrentGroupSeverity() const {
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  return FStatusStack.empty() ? TStatusTag::Information : FStatusStack.back();
}

void TQLAction::ResumeMonitoring() {
  if (FMonitoringSuspended > 0) --FMonitoringSuspended;
}

String TQLAction::GetErrorActionDescription() { return ExpandExpression(GetDescription(), false); }

}  // namespace ql
