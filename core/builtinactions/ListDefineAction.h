// The stack/queue define action: owns one stack or queue of the project, stores it as its child
// in the project file, registers it with the project's objects under its name and empties it at
// the start of each run.
#pragma once

#include "core/actions/Base.h"
#include "core/interfaces/DeferredBlock.h"
#include "core/builtinactions/Lists.Interfaces.h"

namespace ql {

class TQLListDefineAction : public TQLAction, public IMadeAtLoad {
  QL_ACTION_CLASS(TQLListDefineAction)

 public:
  ~TQLListDefineAction() override;

  int GetHelpTopicID() const override { return 7000; }
  String GetQuickHelpFilename() const override { return u"Plugins\\StackAndQueues.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }
  void AddChildObject(const ISerializablePtr& child) override;
  void GetChildren(const TSerializeChildProc& proc) override;

  String GetListName() const { return FListName; }
  // A name another list has already becomes "Copy_of_" + the name (as often as needed).
  void SetListName(const String& value);
  IQLListPtr GetListObject() const { return FListObject; }
  std::shared_ptr<TObject> GetListObjectAsObject() const;
  bool GetIsQueue() const;
  void SetIsQueue(bool value);
  bool GetIsStack() const { return !GetIsQueue(); }
  void SetIsStack(bool value) { SetIsQueue(!value); }

 protected:
  bool Execute() override;

 private:
  String FListName;
  IQLListPtr FListObject;
};

namespace ListDefineAction {
// The define action with the action type registry. Once per process.
void RegisterAction();
}  // namespace ListDefineAction

}  // namespace ql
