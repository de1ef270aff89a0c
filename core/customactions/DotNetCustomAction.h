// The action class of package-defined types implemented by a .NET class. No managed runtime
// starts on this system, so such an action stays unbound: it reads and writes its stored values
// unchanged, and running or validating it reports the missing definition.
#pragma once

#include "core/customactions/BaseUserAction.h"

namespace ql {

// Thread-safety: that of every action.
class TQLDotNetCustomAction final : public TQLBaseUserAction {
  QL_ACTION_CLASS(TQLDotNetCustomAction)

 public:
  // Keeps the id for saving and takes the display name from the indexed definition; binds nothing.
  void SetActionTypeID(const String& value) override;
  String GetActionTypeID() const override { return FStoredTypeID; }

 protected:
  bool DoCustomExecute(const std::shared_ptr<IDispatch>&) override { return false; }
  bool DoCustomValidate(const std::shared_ptr<IDispatch>&) override { return false; }
  void DoCustomLoaded(const std::shared_ptr<IDispatch>&) override {}
  void DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>&) override {}

 private:
  String FStoredTypeID;
};

}  // namespace ql
