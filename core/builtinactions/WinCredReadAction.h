// "Windows Cred Manager Read": reads an application's entry from the per-user credential store
// into two variables, the user name and the secret.
#pragma once

#include "core/actions/Base.h"
#include "core/builtinactions/WinCredTypes.h"

namespace ql {

// Thread-safety: that of an action.
class TWindowsCredentialReadAction : public TQLAction {
  QL_ACTION_CLASS(TWindowsCredentialReadAction)

 public:
  int GetHelpTopicID() const override { return 50101; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  String FApplication;
  TVariableName FUserNameVariable;
  TVariableName FSecretVariable;
  TWinCredentialType FCredentialType = TWinCredentialType::Generic;

 protected:
  bool Execute() override;
};

namespace WinCredReadAction {
// The action with the action type registry. Once per process.
void RegisterAction();
}  // namespace WinCredReadAction

}  // namespace ql
