// The output monitor of an action: watches every message the action sends during an attempt for
// a match text, recolours, hides or captures the matching lines, and judges the attempt's result.
#pragma once

#include <memory>

#include "core/actions/Interfaces.h"
#include "core/serialization/Common.h"

namespace ql {

class IRegularExpression;

// "action.outputmonitor". Thread-safety: the messages of one action arrive one at a time (its
// running thread or a child process's readers); a terminate request's message from another thread
// is serialised by the action's send lock, so the monitor keeps no lock of its own.
class TQLActionOutputMonitor : public TSerializableObject, public IQLActionOutputMonitor {
  QL_CLASS(TQLActionOutputMonitor)

 public:
  TQLActionOutputMonitor();
  ~TQLActionOutputMonitor() override;

  bool GetResult(bool actionResult, const IQLActionPtr& action) override;
  void MonitorOutput(const IQLActionPtr& action, const TActionExpandFunc& expand, String& text, TStatusTag& statusTag,
                     bool& suppress) override;
  void Reset() override;

  TMonitorBehaviour GetBehaviour() const override { return FBehaviour; }
  TMonitorMatchMode GetMatchMode() const override { return FMatchMode; }
  void SetBehaviour(TMonitorBehaviour value) override { FBehaviour = value; }
  void SetMatchMode(TMonitorMatchMode value) override { FMatchMode = value; }
  String GetMatchString() const override { return FMatchString; }
  void SetMatchString(const String& value) override { FMatchString = value; }
  bool GetCaseSensitive() const override { return FCaseSensitive; }
  void SetCaseSensitive(bool value) override { FCaseSensitive = value; }
  TVariableName GetVariableName() const override { return FVariableName; }
  void SetVariableName(const TVariableName& value) override { FVariableName = value; }
  bool GetWholeWords() const override { return FWholeWords; }
  void SetWholeWords(bool value) override { FWholeWords = value; }

 private:
  void RebuildPattern(const String& expanded);
  // One line of a message; an empty line is left alone.
  void MonitorLine(const IQLActionPtr& action, const String& line, TStatusTag& statusTag, bool& suppress);

  TMonitorMatchMode FMatchMode = mmString;
  TMonitorBehaviour FBehaviour = mbFailIfFound;
  String FMatchString;
  bool FCaseSensitive = false;
  bool FWholeWords = false;
  TVariableName FVariableName;

  // Run-time state of one attempt.
  String FExpanded;  // the match text as last expanded
  String FPattern;
  std::shared_ptr<IRegularExpression> FRegex;
  int FMatchCount = 0;
  String FCaptured;
  String FErrorText;
  bool FTerminateFailed = false;  // kept across resets
};

// The monitor with the serialization registry and the IoC container. Once per process.
void RegisterOutputMonitorTypes();

}  // namespace ql
