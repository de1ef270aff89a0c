// The action class of package-defined types implemented by a .NET class: the definition names the
// assembly and the class (in its ProgID field), and each run, validation and design-time hook
// calls the interop interfaces the class implements (QL80CustomActionInterfaces, core/clr/) on one
// instance, made in the hosted runtime the first time it is needed.
#pragma once

#include <mutex>

#include "core/customactions/BaseUserAction.h"
#include "core/customactions/ManagedCall.h"
#include "core/process/Interfaces.h"
#include "core/scripting/CLRHost.h"

namespace ql {

// The assembly or class of a .NET action could not be had; the message is the runtime's.
class EAssemblyLoadException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EAssemblyLoadException"; }
};

// Thread-safety: that of every action; the .NET calls run on the thread of the hook, live output
// on the program's reader threads, each under FLock (which also guards the object and the
// context against TerminateAction and an unload at build end).
class TQLDotNetCustomAction final : public TQLBaseUserAction,
                                    public IAppDomainUnloadNotify,
                                    public IQLActionNeedsRuntimeReset,
                                    public IActionRenameVariableReferences,
                                    public IStdIOCallback {
  QL_ACTION_CLASS(TQLDotNetCustomAction)

 public:
  TQLDotNetCustomAction();
  ~TQLDotNetCustomAction() override;

  // A public instance method of the class, called with one argument; its result.
  Variant InvokeAssemblyMethod(const String& methodName, const Variant& parameter);
  // Registers InvokeAssemblyMethod for scripts; a second call does nothing.
  static void QLRegisterScriptMethod();

  void NotifyUnloadPending() override;
  // The class's ICustomActionRenameVariables gets the line "old=new"; its failure is shown.
  void RenameVariableReference(const String& oldName, const String& newName) override;
  void ReloadFromActionDef() override;
  void Reset() override;
  String GetStatusText() const override;
  // A stop gives the running .NET call the grace to return (the class's Terminate is called where
  // it can terminate); a terminate gives it up at once.
  void StopSignalled() override;
  void TerminateAction() override;
  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess& process, const String& data) override;
  void OnStdErrData(IProcess& process, const String& data) override;

 protected:
  void ActionDefLoaded(const IQLUserActionDefPtr& definition) override;
  bool DoCustomExecute(const std::shared_ptr<IDispatch>& context) override;
  bool DoCustomValidate(const std::shared_ptr<IDispatch>& context) override;
  void DoCustomLoaded(const std::shared_ptr<IDispatch>& context) override;
  void DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>& context) override;
  void DoCustomCleanUp(const std::shared_ptr<IDispatch>& context) override;
  bool FillIteratorItems(const std::shared_ptr<IDispatch>& context, bool& reportCount) override;
  bool IsVariableCompulsory(const std::shared_ptr<IDispatch>& context) override;
  bool GetCurrentItem(const std::shared_ptr<IDispatch>& context, Variant& item) override;

 private:
  // The instance, made on first use; none when the class does not exist or the assembly cannot be
  // loaded (logged). A runtime failure raises EAssemblyLoadException.
  IManagedObjectPtr GetDotNetObject();
  Variant Call(const char16_t* interfaceName, const char16_t* method, std::vector<TManagedArg> args);
  bool CallForTrue(const char16_t* interfaceName, const char16_t* method, std::vector<TManagedArg> args);
  bool RunProgram(const std::shared_ptr<IDispatch>& context);
  void DesignEvent(const std::shared_ptr<IDispatch>& context, const char16_t* method, const String& prefix);
  void OutputLine(bool stdErr, const String& line) override;
  TManagedArg Context(const std::shared_ptr<IDispatch>& context) const;

  std::mutex FLock;
  TManagedStop FStop;
  bool FStoppable = false;  // the calls of an execution run under FStop
  IManagedObjectPtr FObject;
  std::shared_ptr<IDispatch> FContext;  // the execute context of the run in progress
  TQLEventPtr FProgramTerminateEvent;
};

}  // namespace ql
