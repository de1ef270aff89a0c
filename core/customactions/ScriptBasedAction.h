// The action class of package-defined types implemented by scripts: every step is a named script
// of the definition, run in the definition's language through a pooled engine.
#pragma once

#include <mutex>

#include "core/customactions/BaseUserAction.h"
#include "core/process/Interfaces.h"

namespace ql {

class IQLActionScriptEngine;

// Thread-safety: that of every action. Output scripts of a live capture run on the program's
// reader threads, one batch at a time; TerminateAction may come from any thread.
class TQLScriptBasedAction : public TQLBaseUserAction,
                             public IQLActionNeedsRuntimeReset,
                             public IStdIOCallback,
                             public IActionRenameVariableReferences {
  QL_ACTION_CLASS(TQLScriptBasedAction)

 public:
  TQLScriptBasedAction() = default;

  // One named value handed to a script; by-reference parameters come back in it.
  struct TArg {
    String Name;
    Variant Value;
  };

  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess& process, const String& data) override;
  void OnStdErrData(IProcess& process, const String& data) override;
  void Reset() override;
  void ResetBuildStatus() override;
  String GetStatusText() const override;
  void TerminateAction() override;
  void RenameVariableReference(const String& oldName, const String& newName) override;
  void SetScriptDebuggerEnable(bool value) { FScriptDebuggerEnable = value; }

 protected:
  void ActionDefLoaded(const IQLUserActionDefPtr& definition) override;
  bool DoCustomExecute(const std::shared_ptr<IDispatch>& context) override;
  bool DoCustomValidate(const std::shared_ptr<IDispatch>& context) override;
  void DoCustomLoaded(const std::shared_ptr<IDispatch>& context) override;
  void DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>& context) override;
  bool FillIteratorItems(const std::shared_ptr<IDispatch>& context, bool& reportCount) override;
  bool IsVariableCompulsory(const std::shared_ptr<IDispatch>& context) override;
  bool GetCurrentItem(const std::shared_ptr<IDispatch>& context, Variant& item) override;

 private:
  // Runs the definition's script of that name with the context and the arguments; false when it
  // is missing (raising "<name> Script not found!" when required), blank, or failed.
  bool RunScript(const String& name, bool required, bool keepEngine, const std::shared_ptr<IDispatch>& context,
                 std::vector<TArg>& args, Variant& result);
  // The script ran and its value, nothing counting as true, is true.
  bool RunForTrue(const String& name, const std::shared_ptr<IDispatch>& context, std::vector<TArg> args = {});
  bool RunProgram(const std::shared_ptr<IDispatch>& context);
  void OutputLine(bool stdErr, const String& line) override;

  String FExePath, FStartDir;
  std::shared_ptr<IDispatch> FContext;  // the execute context while a program runs with live capture
  String FActionCommonScript;
  String FGlobalCommonScript;
  std::mutex FEngineLock;  // guards the engine and the event below against TerminateAction
  std::shared_ptr<IQLActionScriptEngine> FCurrentScriptEngine;
  TQLEventPtr FProgramTerminateEvent;  // the running program's, which a terminate sets
  bool FScriptDebuggerEnable = false;
};

}  // namespace ql
