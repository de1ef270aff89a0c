// The action group: holds child actions and a private set of local variables that only its
// children see. Its children run in order through the normal tree walk.
#pragma once

#include "core/actions/Base.h"

namespace ql {

class TGroupAction : public TQLAction, public IActionSearchInternals, public IOwnsVariableNamespace {
  QL_ACTION_CLASS(TGroupAction)

 public:
  TGroupAction();
  ~TGroupAction() override;

  int GetHelpTopicID() const override { return 508; }
  String GetQuickHelpFilename() const override { return u"ActionGroup.html"; }

  // The group's own variables, then further up through its parent.
  IVariableNameSpacePtr GetVariableNameSpace() const override;
  void SetParent(const IQLActionPtr& parent) override;
  void HandleParentChanged() override { UpdateNamespaceParent(); }
  void UpdateNamespaceParent() override;

  // A stored group lists its local variables before its child actions.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  bool ActionHasVariables() const override { return FNameSpace->GetCount() > 0; }
  std::unique_ptr<TStringList> GetDefinedVariables() override;
  void ResetLocalVariables() override { ResetLocalVariablesEx(true); }
  void ResetLocalVariablesEx(bool raiseExceptions) override;

  void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& report) override;
  void DoInternalReplace(const String& propName, const String& oldText, const String& newText,
                         bool ignoreCase) override;

 protected:
  bool Execute() override { return true; }

  IVariableNameSpacePtr FNameSpace;

 private:
  // The namespace walk in which the link was last checked (TNamespaceWalk), and, outside walks,
  // the last walk begun anywhere when it was checked (TNamespaceWalk::Last).
  mutable std::atomic<uint64_t> FLinkCheckedIn{0};
  mutable std::atomic<uint64_t> FLinkCheckedAfter{0};
};

namespace GroupAction {
// The action group with the action type registry. Once per process.
void RegisterAction();
}  // namespace GroupAction

}  // namespace ql
