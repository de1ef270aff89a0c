// The trigger-files iterator: runs its children once for every file of the CI server's trigger
// list, giving the file's name, version, user, comment and action to the variables it names.
#pragma once

#include "core/builtinactions/BaseIterator.h"

namespace ql {

class TTrigerFilesIteratorAction : public TQLBaseIterator {
  QL_ACTION_CLASS(TTrigerFilesIteratorAction)

 public:
  int GetHelpTopicID() const override { return 0; }
  void GetHiddenProperties(TStringList& props) override;

  bool BeforeFirstIteration() override;
  Variant GetCurrentValue() override;

  TVariableName GetFileNameVariable() const { return FFileNameVariable; }
  // Also the loop variable.
  void SetFileNameVariable(const TVariableName& value);
  TVariableName GetVersionVariable() const { return FVersionVariable; }
  void SetVersionVariable(const TVariableName& value) { FVersionVariable = value; }
  TVariableName GetUserNameVariable() const { return FUserNameVariable; }
  void SetUserNameVariable(const TVariableName& value) { FUserNameVariable = value; }
  TVariableName GetCommentVariable() const { return FCommentVariable; }
  void SetCommentVariable(const TVariableName& value) { FCommentVariable = value; }
  TVariableName GetActionVariable() const { return FActionVariable; }
  void SetActionVariable(const TVariableName& value) { FActionVariable = value; }

 private:
  TVariableName FFileNameVariable;
  TVariableName FVersionVariable;
  TVariableName FUserNameVariable;
  TVariableName FCommentVariable;
  TVariableName FActionVariable;
};

namespace TriggerFilesIteratorAction {
// The iterator with the action type registry. Once per process.
void RegisterAction();
}  // namespace TriggerFilesIteratorAction

}  // namespace ql
