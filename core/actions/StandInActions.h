// Stand-ins for built-in action types, so that projects holding them load, save and walk
// before the built-in actions exist. The stored type ids, aliases and property names are the real
// classes' ones, so a file saved with the stand-ins loads unchanged once the real classes arrive.
#pragma once

#include "core/actions/Base.h"
#include "core/builtinactions/ExportLogAction.h"  // the log export that once stood here
#include "core/builtinactions/GroupAction.h"      // the group that once stood here

namespace ql {

// "action.target.execute" (older "action.actionlist.run"): runs the target whose id it holds.
class TRunActionListAction : public TQLAction {
  QL_ACTION_CLASS(TRunActionListAction)

 public:
  TQLActionType GetActionType() const override { return atRunActionListAction; }
  // Its target-parameter values come with the real action; until then they are kept as read.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  String GetActionListID() const { return FActionListID; }
  // Only stores the text.
  void SetActionListID(const String& value) { FActionListID = value; }

  String FActionListID;
  bool FFailIfActionListEmpty = false;
  bool FResetDependencyChain = false;

 private:
  std::vector<ISerializablePtr> FKeptChildren;
};

// The stand-ins with the serialization registry. Once per process.
void RegisterStandInActionTypes();

}  // namespace ql
