// "Windows Cred Manager Write": stores a user name and secret for an application in the per-user
// credential store (the Secret Service here). The secret is kept encrypted in the project and is
// never written to a message.
#pragma once

#include "core/actions/Base.h"
#include "core/builtinactions/WinCredTypes.h"

namespace ql {

// Thread-safety: that of an action.
class TWindowsCredentialWriteAction : public TQLAction {
  QL_ACTION_CLASS(TWindowsCredentialWriteAction)

 public:
  int GetHelpTopicID() const override { return 50100; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  String FApplication;
  String FUserName;
  String FSecret;
  TWinCredentialType FCredentialType = TWinCredentialType::Generic;
  TWinCredentialPersistence FPersistence = TWinCredentialPersistence::LocalMachine;

 protected:
  bool Execute() override;
};

namespace WinCredWriteAction {
// The action with the action type registry. Once per process.
void RegisterAction();
}  // namespace WinCredWriteAction

}  // namespace ql
