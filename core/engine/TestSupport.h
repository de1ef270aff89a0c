// Stand-ins and readers for the engine's tests: a stepper whose cancellation token and step mode
// are the test's, and what a run posted on a recording channel.
#pragma once

#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/messaging/Messages.h"
#include "core/messaging/RecordingChannel.h"
#include "platform/tasks/Tasks.h"

namespace ql::enginetest {

class TTestStepper final : public IStepper {
 public:
  std::shared_ptr<ICancellationToken> GetCancellationToken() const override { return Token; }
  TSteppingMode GetStepMode() const override { return Mode; }
  ICancellationTokenPtr Token = CreateCancellationToken();
  TSteppingMode Mode = TSteppingMode::None;
};

// Every status text of the run, whichever action posted it, in order.
inline std::vector<String> AllStatusTexts(const TRecordingMessageChannel& channel) {
  std::vector<String> texts;
  for (const TOrvelMessagePtr& m : channel.Messages())
    if (m->MsgID == TCoreActionStatusMessage::ID)
      texts.push_back(static_cast<const TCoreActionStatusMessage&>(*m).MessageText);
  return texts;
}

// The status texts one action posted, in order.
inline std::vector<String> StatusTextsOf(const TRecordingMessageChannel& channel, const String& actionID) {
  std::vector<String> texts;
  for (const TOrvelMessagePtr& m : channel.Messages())
    if (m->MsgID == TCoreActionStatusMessage::ID) {
      const auto& status = static_cast<const TCoreActionStatusMessage&>(*m);
      if (status.ActionID == actionID) texts.push_back(status.MessageText);
    }
  return texts;
}

// The names of the targets in the order their runs started.
inline std::vector<String> TargetsStarted(const TRecordingMessageChannel& channel) {
  std::vector<String> names;
  for (const TOrvelMessagePtr& m : channel.Messages())
    if (m->MsgID == TCoreActionListStartMessage::ID)
      names.push_back(static_cast<const TCoreActionListStartMessage&>(*m).ActionListName);
  return names;
}

}  // namespace ql::enginetest
