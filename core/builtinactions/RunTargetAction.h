// The run-target action: calls another target of the same project like a procedure, after the
// called target's dependencies, with parameter values set by the caller, on the caller's thread
// and one call level deeper.
#pragma once

#include <memory>
#include <mutex>

#include "core/actions/Base.h"

namespace ql {

class TTargetDependencyRunner;

// Thread-safety: StopSignalled and GetCanTerminate come from other threads while Execute runs;
// the dependency runner of the current call is guarded by FRunnerLock.
class TRunActionListAction : public TQLAction,
                             public IActionSearchInternals,
                             public IQLRunActionListAction,
                             public IActionRenameVariableReferences {
  QL_ACTION_CLASS(TRunActionListAction)

 public:
  TRunActionListAction();

  TQLActionType GetActionType() const override { return atRunActionListAction; }
  int GetHelpTopicID() const override { return 1650; }
  String GetQuickHelpFilename() const override { return u"RunActionList.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;

  String GetActionListID() const override { return FActionListID; }
  // Stored as given: action packages point the action at a target this way.
  void SetActionListID(const String& value) { FActionListID = value; }
  // By name in the action's project; an unknown name is logged and raised.
  void SetActionListByName(const String& name);

  ITargetParamValueListPtr GetParamValues() const { return FParamValues; }
  // The older lines of name=value: each line becomes a value, the first line of a name giving it.
  TStringList& GetParams() { return FParams; }
  void SetParams(const TStringList& lines);

  void SetErrorsInfo(int errorCount, const String& errors) override;
  String GetErrors() const override { return FErrorsInfo; }

  bool GetCanTerminate() const override;
  void StopSignalled() override;
  bool CanRunUnderAsync() const override { return true; }
  bool GetCanIgnoreFailure() const override { return false; }
  std::unique_ptr<TStringList> GetDefinedVariables() override;
  void RenameVariableReference(const String& oldName, const String& newName) override;

  void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& report) override;
  void DoInternalReplace(const String& propName, const String& oldText, const String& newText,
                         bool ignoreCase) override;

  // The value list is stored after the child actions, and only when it holds a value.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  // Stored properties, also set directly by code that builds projects.
  String FActionListID;
  bool FFailIfActionListEmpty = false;
  bool FResetDependencyChain = false;

 protected:
  bool Execute() override;

 private:
  void ConvertParams(const TStringList& lines);

  TStringList FParams;
  ITargetParamValueListPtr FParamValues;
  std::atomic<bool> FStopRequested{false};
  mutable std::mutex FRunnerLock;
  std::shared_ptr<TTargetDependencyRunner> FRunner;
  String FErrorsInfo;
  int FErrorCount = 0;
};

namespace RunActionListAction {
// The run-target action with the action type registry, its property editor and its script
// method. Once per process.
void RegisterActions();
}  // namespace RunActionListAction

}  // namespace ql
