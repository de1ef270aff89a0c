// Exit Target ends the target that runs it; Stop Run ends the whole run with a chosen result.
// Both offer no next action of their own: the target runner and its try frames decide.
#pragma once

#include "core/builtinactions/FlowControlBase.h"

namespace ql {

class TQLExitActionListAction : public TQLAction {
  QL_ACTION_CLASS(TQLExitActionListAction)

 public:
  TQLActionType GetActionType() const override { return atExitActionListAction; }
  int GetHelpTopicID() const override { return 3040; }
  String GetQuickHelpFilename() const override { return u"ExitActionList.html"; }
  void GetNextActionSource(TQLNextActionSourceState, TQLNextAction& next) override { next = naNone; }

 protected:
  bool Execute() override;
};

class TQLStopBuildAction : public TQLFlowControlAction {
  QL_ACTION_CLASS(TQLStopBuildAction)

 public:
  TQLActionType GetActionType() const override { return atStopAction; }
  bool GetIsErrorFatal() const override { return false; }
  bool GetCanIgnoreFailure() const override { return false; }
  int GetHelpTopicID() const override { return 2910; }
  String GetQuickHelpFilename() const override { return u"StopBuild.html"; }
  void GetNextActionSource(TQLNextActionSourceState, TQLNextAction& next) override { next = naNone; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool GetBuildResult() const { return FBuildResult; }
  void SetBuildResult(bool value) { FBuildResult = value; }

 protected:
  bool Execute() override;

 private:
  bool FBuildResult = false;
};

namespace ExitActionListAction {
// Exit Target and Stop Run with the action type registry. Once per process.
void RegisterAction();
}  // namespace ExitActionListAction

}  // namespace ql
