// The action class of package-defined types implemented by an object a package's factory makes
// under the definition's class name. The object is called late bound by member name: a standard
// action through "Execute", a program action through "GetExecutablePath" and the members after
// it, an iterator through "InitialiseIterator"; results come back as the call's value, in-out
// switches as by-reference arguments. A decision answers through "Execute" as well.
#pragma once

#include <mutex>

#include "core/customactions/BaseUserAction.h"
#include "core/process/Interfaces.h"

namespace ql {

// Thread-safety: that of every action. Output lines of a live capture reach the object on the
// program's reader threads; TerminateAction may come from any thread.
class TQLComBasedAction : public TQLBaseUserAction, public IQLActionNeedsRuntimeReset, public IStdIOCallback {
  QL_ACTION_CLASS(TQLComBasedAction)

 public:
  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess& process, const String& data) override;
  void OnStdErrData(IProcess& process, const String& data) override;
  void Reset() override;
  void TerminateAction() override;
  void ReloadFromActionDef() override;

 protected:
  void ActionDefLoaded(const IQLUserActionDefPtr& definition) override;
  bool DoCustomExecute(const std::shared_ptr<IDispatch>& context) override;
  bool DoCustomValidate(const std::shared_ptr<IDispatch>& context) override;
  void DoCustomLoaded(const std::shared_ptr<IDispatch>&) override {}
  void DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>&) override {}
  bool FillIteratorItems(const std::shared_ptr<IDispatch>& context, bool& reportCount) override;
  bool IsVariableCompulsory(const std::shared_ptr<IDispatch>& context) override;
  bool GetCurrentItem(const std::shared_ptr<IDispatch>& context, Variant& item) override;

 private:
  bool RunProgram(const std::shared_ptr<IDispatch>& context);
  void OutputLine(bool stdErr, const String& line) override;

  String FProgID;
  std::shared_ptr<IDispatch> FObject;  // the object of the running step
  std::shared_ptr<IDispatch> FCustomActionContext;
  std::mutex FLock;  // guards the object, the context and the event against TerminateAction
  TQLEventPtr FProgramTerminateEvent;
};

}  // namespace ql
