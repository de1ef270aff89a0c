// Exit Loop: leaves the nearest enclosing loop after the current pass, going on with what the loop
// would answer after its last child.
#pragma once

#include "core/actions/Base.h"

namespace ql {

class TExitLoopAction : public TQLAction, public IQLExitLoopAction, public IQLActionNeedsRuntimeReset {
  QL_ACTION_CLASS(TExitLoopAction)

 public:
  TQLActionType GetActionType() const override { return atExitLoop; }
  // The nearest ancestor that is a loop.
  IQLActionPtr GetLoopAction() const override;
  void Reset() override { FNextAction.reset(); }
  using TQLAction::GetNextAction;
  IQLActionPtr GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) override;

 protected:
  bool Execute() override;

 private:
  IQLActionPtr FNextAction;
};

namespace ExitLoopAction {
// Exit Loop with the action type registry. Once per process.
void RegisterAction();
}  // namespace ExitLoopAction

}  // namespace ql
