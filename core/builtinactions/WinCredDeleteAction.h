// "Windows Cred Manager Delete": removes an application's entry from the per-user credential store.
#pragma once

#include "core/actions/Base.h"
#include "core/builtinactions/WinCredTypes.h"

namespace ql {

// Thread-safety: that of an action.
class TWindowsCredentialDeleteAction : public TQLAction {
  QL_ACTION_CLASS(TWindowsCredentialDeleteAction)

 public:
  int GetHelpTopicID() const override { return 50102; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  String FApplication;
  TWinCredentialType FCredentialType = TWinCredentialType::Generic;

 protected:
  bool Execute() override;
};

namespace WinCredDeleteAction {
// The action with the action type registry. Once per process.
void RegisterAction();
}  // namespace WinCredDeleteAction

}  // namespace ql
