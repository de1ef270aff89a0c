// The native side of the managed-language engines (Python): an engine over one
// managed script engine object that hands the script its parameters and the system's objects,
// turns the script's output into the action's messages and copies by-reference values back.
#pragma once

#include <atomic>
#include <memory>

#include "core/foundation/InterfacedErrorObject.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/scripting/Engine.h"
#include "core/scripting/UserScript.h"
#include "platform/activescript/ManagedHost.h"

namespace ql {

class IVariableNameSpace;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

// true for a Boolean true and for any value that is no Boolean; false for a Boolean false, empty or null.
bool VarToBoolean(const Variant& value);

// "QLVariables" of a managed script: GetVariable, SetVariable, GetVariableList over the action's
// name space. Thread-safety: that of the name space.
class TQLVariablesPSDispatch final : public TQLInterfacedDispatchWrapper, public IOVScriptVariablesAccess {
 public:
  explicit TQLVariablesPSDispatch(IVariableNameSpacePtr nameSpace) : FNameSpace(std::move(nameSpace)) {}
  Variant GetVariable(const String& name) override;
  void SetVariable(const String& name, const Variant& value) override;
  // Each variable's name once, one per line.
  String GetVariableList() override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  IVariableNameSpacePtr FNameSpace;
};

class IQLTriggerFiles;
class IQLTriggerFileInfo;

// "QLTriggerFiles" of a managed script.
class TQLTriggerFilesPSDispatch final : public TQLInterfacedDispatchWrapper, public IOVTriggerFilesAccess {
 public:
  explicit TQLTriggerFilesPSDispatch(std::shared_ptr<IQLTriggerFiles> files) : FFiles(std::move(files)) {}
  int32_t GetCount() override;
  String GetFileName() override;
  String GetTriggerName() override;
  String Get_ToString() override;
  std::shared_ptr<IDispatch> GetItem(int32_t index) override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::shared_ptr<IQLTriggerFiles> FFiles;
};

class TQLTriggerFilePSDispatch final : public TQLInterfacedDispatchWrapper, public IOVTriggerFileAccess {
 public:
  explicit TQLTriggerFilePSDispatch(std::shared_ptr<IQLTriggerFileInfo> file) : FFile(std::move(file)) {}
  String GetFileName() override;
  String GetVersion() override;
  String GetAction() override;
  String GetUserName() override;
  String GetComment() override;
  String Get_ToString() override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::shared_ptr<IQLTriggerFileInfo> FFile;
};

// Never pooled: the provider makes one per request. The language classes supply the managed
// engine object and the condition's evaluation.
// Thread-safety: one script thread; InterruptScript and IsRunning from any thread.
class TQLManagedScriptEngine : public TQLScriptEngine, public IOVScriptCallback, public IQLUserScriptEngine {
 public:
  // CreateScriptEngine runs in Init, which the language class calls right after construction.
  explicit TQLManagedScriptEngine(TQLScriptEngineClassPtr engineClass);

  void SetAction(const IQLActionPtr& action) override;
  void EngineAllocated() override {}
  void EngineReleased() override;
  // Raises "AddITem not implemented on this script engine".
  void AddItem(const String& name, const std::shared_ptr<IDispatch>& dispatch, bool global);
  // Nothing is checked: true, the outputs untouched.
  bool CheckScriptSyntax(const String& text, int32_t& line, int32_t& character, String& message, bool flag);
  bool IsRunning() const override { return FIsRunning.load(); }
  void InterruptScript() override;
  bool ExecuteScript(const String& scriptName, Variant& result, const String& globalScript, String& errorText) override;
  bool ExecuteScript(const IQLActionScriptPtr& script, Variant& result, const String& globalScript, String& errorText);
  // The script of a package definition (ManagedEngine.UserScript.cpp).
  bool ExecuteScript(TQLUserScriptCall& script, Variant& result, bool raise, const String& actionCommonScript,
                     const String& packageCommonScript) override;

  // IOVScriptCallback: the script's output as the action's messages.
  HRESULT WriteLine(const String& text) override;
  HRESULT WriteVerboseLine(const String& text) override;
  HRESULT WriteWarningLine(const String& text) override;
  HRESULT WriteErrorLine(const String& text) override;
  // One line at the error's place in the project file when the script was read from one.
  HRESULT WriteScriptError(const String& text, int32_t line, int32_t column, const String& account) override;
  HRESULT WriteDebugLine(const String& text) override;
  HRESULT WriteProgress(int64_t sourceId, int32_t activityId, const String& activity, const String& statusDescription,
                        int32_t percentComplete, int32_t secondsRemaining) override;

 protected:
  // Makes the managed engine and gives it the registered constants; raises what creation raises.
  void Init();
  virtual IOVScriptEnginePtr CreateScriptEngine() = 0;
  // The collection a run's parameters go into.
  virtual IOVScriptParamCollectionPtr CreateParamsCollection();
  bool InternalExecute(const String& text, IOVScriptParamCollection& params);

  IVariableNameSpacePtr FVariableNameSpace;
  IOVScriptEnginePtr FEngine;
  std::atomic<bool> FIsRunning{false};
  std::atomic<bool> FErrorOccured{false};
  TScriptTerminateEvent FTerminateEvent;
  // The action script being run, and the lines the global script before it takes (0: none).
  IQLActionScriptPtr FRunning;
  int32_t FGlobalLines = 0;
};

}  // namespace ql
