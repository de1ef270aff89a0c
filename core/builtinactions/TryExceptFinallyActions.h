// The try-block actions: Try, Catch, Finally and End, siblings in one action list, and Raise
// Exception, which always fails so that the nearest enclosing try block takes over. The frames
// that decide what runs after a failure belong to the target runner; these actions check their
// layout, keep what the frames hand them and report it.
#pragma once

#include "core/builtinactions/FlowControlBase.h"

namespace ql {

// A badly laid-out try block.
QL_DECLARE_EXCEPTION(EProjectStructure, Exception);

// The base of the four block actions: the structure check, at run time and at validation.
class TQLExceptionBlockAction : public TQLFlowControlAction {
  QL_CLASS(TQLExceptionBlockAction)

 public:
  // Raises EProjectStructure when the siblings around the action are wrong.
  virtual void CheckProjectStructure() const = 0;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

 protected:
  // The structure check of Execute: an error is reported and answers false.
  bool CheckedStructure();
};

class TQLTryAction : public TQLExceptionBlockAction, public IQLTryAction, public IQLActionNeedsRuntimeReset {
  QL_ACTION_CLASS(TQLTryAction)

 public:
  TQLActionType GetActionType() const override { return atTryAction; }
  int GetHelpTopicID() const override { return 3060; }
  String GetQuickHelpFilename() const override { return u"trycatchfinally.html"; }
  void CheckProjectStructure() const override;
  void ResetBuildStatus() override;
  bool GetException() const override { return FException; }
  void SetException(bool value) override { FException = value; }
  // A nested block starts its retries afresh each time its enclosing block runs it again.
  void Reset() override { SetRetryCount(0); }

 protected:
  bool Execute() override;

 private:
  bool FException = false;
};

class TQLExceptAction : public TQLExceptionBlockAction, public IQLCatchAction {
  QL_ACTION_CLASS(TQLExceptAction)

 public:
  TQLActionType GetActionType() const override { return atCatchAction; }
  int GetHelpTopicID() const override { return 3060; }
  String GetQuickHelpFilename() const override { return u"trycatchfinally.html"; }
  void CheckProjectStructure() const override;
  void ResetBuildStatus() override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  void SetException(bool value) override { FException = value; }
  bool GetException() const override { return FException; }
  void SetErrors(const String& errorActionDesc, const String& errorMsg) override;

  TVariableName GetErrorsVariableName() const { return FErrorsVariableName; }
  void SetErrorsVariableName(const TVariableName& value) { FErrorsVariableName = value; }
  TVariableName GetErrorActionVariableName() const { return FErrorActionVariableName; }
  void SetErrorActionVariableName(const TVariableName& value) { FErrorActionVariableName = value; }
  bool GetAppendErrors() const { return FAppendErrors; }
  void SetAppendErrors(bool value) { FAppendErrors = value; }

 protected:
  bool Execute() override;

 private:
  TVariableName FErrorsVariableName;
  TVariableName FErrorActionVariableName;
  bool FAppendErrors = false;
  bool FException = false;
  String FErrorMessages;
  String FErrorActionDesc;
};

class TQLFinallyAction : public TQLExceptionBlockAction, public IQLFinallyAction {
  QL_ACTION_CLASS(TQLFinallyAction)

 public:
  TQLActionType GetActionType() const override { return atFinallyAction; }
  int GetHelpTopicID() const override { return 3060; }
  String GetQuickHelpFilename() const override { return u"trycatchfinally.html"; }
  void CheckProjectStructure() const override;

 protected:
  bool Execute() override;
};

class TQLEndBlockAction : public TQLExceptionBlockAction, public IQLEndAction {
  QL_ACTION_CLASS(TQLEndBlockAction)

 public:
  TQLActionType GetActionType() const override { return atEndAction; }
  int GetHelpTopicID() const override { return 3060; }
  String GetQuickHelpFilename() const override { return u"trycatchfinally.html"; }
  void CheckProjectStructure() const override;
  void ResetBuildStatus() override;
  String GetErrorActionDescription() override;
  void SetRunResult(bool value) override { FRunResult = value; }
  bool GetRunResult() const override { return FRunResult; }
  void SetException(bool value) override { FException = value; }
  bool GetException() const override { return FException; }
  void SetStopBuild(bool value) override { FStopBuild = value; }
  bool GetStopBuild() const override { return FStopBuild; }
  void StoreErrors(const String& errorActionDesc, const String& errorMsg) override;

 protected:
  bool Execute() override;

 private:
  bool FRunResult = true;
  bool FException = false;
  bool FStopBuild = false;
  String FErrorActionDesc;
  String FErrorMessages;
};

class TQLRaiseExceptionAction : public TQLFlowControlAction {
  QL_ACTION_CLASS(TQLRaiseExceptionAction)

 public:
  bool GetIsErrorFatal() const override { return false; }
  int GetHelpTopicID() const override { return 3190; }
  String GetQuickHelpFilename() const override { return u"RaiseException.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  String GetExceptionMessage() const { return FExceptionMessage; }
  void SetExceptionMessage(const String& value) { FExceptionMessage = value; }

 protected:
  bool Execute() override;

 private:
  String FExceptionMessage = u"Exception raised";
};

namespace TryExceptFinallyActions {
// Try, Catch, Finally, End and Raise Exception with the action type registry. Once per process.
void RegisterActions();
}  // namespace TryExceptFinallyActions

}  // namespace ql
