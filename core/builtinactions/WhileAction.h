// The while loop: runs its children again and again while its own run condition holds. The target
// runner evaluates the condition before each run of the action; after the children the loop
// points the walk back at itself.
#pragma once

#include "core/actions/Base.h"

namespace ql {

class TWhileAction : public TQLAction, public IQLIteratorAction {
  QL_ACTION_CLASS(TWhileAction)

 public:
  int GetHelpTopicID() const override { return 509; }
  String GetQuickHelpFilename() const override { return u"While.html"; }
  String GetFormattedDescription() const override;
  String GetStatusText() const override;
  void ResetBuildStatus() override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  void ExitLoop() override { FExitRequested = true; }
  bool IsLoopAction() const override { return true; }
  int GetIterationCount() const { return FIterationCount; }

 protected:
  bool Execute() override;

 private:
  int FIterationCount = 0;
  bool FExitRequested = false;
};

namespace WhileAction {
// The while loop with the action type registry. Once per process.
void RegisterAction();
}  // namespace WhileAction

}  // namespace ql
