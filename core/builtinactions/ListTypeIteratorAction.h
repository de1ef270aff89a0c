// The stack/queue iterator: takes the items off a stack or queue one by one until it is empty and
// runs its children once for each. Items the children push during a pass are taken in the same
// pass; the list is locked only while one item is taken.
#pragma once

#include "core/actions/Base.h"

namespace ql {

class TStackQueueIteratorAction : public TQLAction, public IQLIteratorAction, public IQLActionNeedsRuntimeReset {
  QL_ACTION_CLASS(TStackQueueIteratorAction)

 public:
  TQLActionType GetActionType() const override { return atIteratorAction; }
  int GetHelpTopicID() const override { return 7080; }
  String GetQuickHelpFilename() const override { return u"Plugins\\StackAndQueues.html"; }
  String GetFormattedDescription() const override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  void ExitLoop() override { FDone = true; }
  bool IsLoopAction() const override { return true; }
  void Reset() override;

  String GetListName() const { return FListName; }
  void SetListName(const String& value) { FListName = value; }
  bool GetExpandVariables() const { return FExpandVariables; }
  void SetExpandVariables(bool value) { FExpandVariables = value; }
  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  bool GetVariableNotCompulsory() const { return FVariableNotCompulsory; }
  void SetVariableNotCompulsory(bool value) { FVariableNotCompulsory = value; }
  bool GetFailIfNoIterations() const { return FFailIfNoIterations; }
  void SetFailIfNoIterations(bool value) { FFailIfNoIterations = value; }
  // Items taken in the current pass.
  int GetItemCount() const { return FCount; }

 protected:
  // One run takes one item.
  bool Execute() override;

 private:
  String FListName;
  bool FExpandVariables = false;
  TVariableName FQLVariable;
  bool FVariableNotCompulsory = false;
  bool FFailIfNoIterations = false;
  bool FDone = false;
  int FCount = 0;
};

namespace ListTypeIteratorAction {
// The iterator with the action type registry, and its old stored class name. Once per process.
void RegisterAction();
}  // namespace ListTypeIteratorAction

}  // namespace ql
