// The managed-language engine base and the host objects its scripts see.
#include "core/scripting/ManagedEngine.h"

#include <unordered_set>

#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/interfaces/TriggerFiles.h"
#include "core/interfaces/Variables.h"
#include "core/variables/TriggerFiles.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Runs scripts on a managed engine object and carries values both ways between action and script.
// ExecuteScript fills a collection with parameters and host objects, puts the global script before
// the script's text, and hands both to InternalExecute; after success the ptVar parameters are
// copied back. While the script runs, the engine calls the Write methods, which post messages, and
// an error line marks the run as failed through FErrorOccured. The dispatch classes let scripts
// reach variables and trigger files by name. Init must have made FEngine before a run, and a run
// by script name also needs SetAction.
bool VarToBoolean(const Variant& input) {
  const Variant& value = input.IsByRef() ? input.Deref() : input;
  if (value.IsEmptyOrNull()) return false;
  if (value.VarType() == varBoolean) return value.AsBoolean();
  return true;
}

namespace {

// The id is the one-based position of the name in the list, compared without regard to case:
// "getvariablelist" gives 3 in the list of TQLVariablesPSDispatch. The case labels in each
// InvokeMethodOrGet rely on these positions, so a new name belongs at the end, together with a new
// case.
DISPID IdOf(const String& name, std::initializer_list<const Char*> names) {
  DISPID id = 1;
  for (const Char* candidate : names) {
    if (SameText(name, candidate)) return id;
    ++id;
  }
  return DISPID_UNKNOWN;
}

}  // namespace

// ---- QLVariables ------------------------------------------------------------------------------------

Variant TQLVariablesPSDispatch::GetVariable(const String& name) { return FNameSpace->GetVariableValue(name); }

void TQLVariablesPSDispatch::SetVariable(const String& name, const Variant& value) {
  FNameSpace->SetVariableValue(name, value);
}

String TQLVariablesPSDispatch::GetVariableList() {
  std::unordered_set<String> seen;
  String list;
  for (const IVariablePtr& variable : FNameSpace->AllVariables(TVariableScopes())) {
    const String name = variable->GetName();
    // Names are compared in lower case, so "Path" and "PATH" give one line, in the spelling met
    // first.
    if (!seen.insert(LowerCase(name)).second) continue;
    list += name + u"\r\n";
  }
  return list;
}

DISPID TQLVariablesPSDispatch::GetIDOfName(const String& name) {
  return IdOf(name, {u"GetVariable", u"SetVariable", u"GetVariableList"});
}

bool TQLVariablesPSDispatch::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  // The name space is null when no action was set or the engine was released. Raised here, the
  // message reaches the script as the description of a DISP_E_EXCEPTION.
  if (!FNameSpace) throw Exception(u"The script has no action whose variables it could reach");
  switch (id) {
    case 1:
      CheckArgCount(args, 1);
      result = GetVariable(args[0].AsString());
      return true;
    case 2:
      CheckArgCount(args, 2);
      SetVariable(args[0].AsString(), args[1]);
      // A write has no value to return, so whatever the caller's result variable held is cleared.
      result = Variant();
      return true;
    case 3:
      CheckArgCount(args, 0);
      result = GetVariableList();
      return true;
    default: return false;
  }
}

// ---- QLTriggerFiles -----------------------------------------------------------------------------------

int32_t TQLTriggerFilesPSDispatch::GetCount() { return FFiles->GetCount(); }
String TQLTriggerFilesPSDispatch::GetFileName() { return FFiles->GetFileName(); }
String TQLTriggerFilesPSDispatch::GetTriggerName() { return FFiles->GetTriggerName(); }
String TQLTriggerFilesPSDispatch::Get_ToString() { return FFiles->ToString(); }

std::shared_ptr<IDispatch> TQLTriggerFilesPSDispatch::GetItem(int32_t index) {
  const IQLTriggerFileInfoPtr item = FFiles->GetItem(index);
  // Without an item the script gets a null object, not a wrapper whose methods would fail on a
  // null FFile.
  if (!item) return nullptr;
  return std::make_shared<TQLTriggerFilePSDispatch>(item);
}

DISPID TQLTriggerFilesPSDispatch::GetIDOfName(const String& name) {
  return IdOf(name, {u"GetCount", u"GetFileName", u"GetTriggerName", u"Get_ToString", u"GetItem"});
}

bool TQLTriggerFilesPSDispatch::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 1: result = GetCount(); return true;
    case 2: result = GetFileName(); return true;
    case 3: result = GetTriggerName(); return true;
    case 4: result = Get_ToString(); return true;
    case 5:
      CheckArgCount(args, 1);
      result = Variant(GetItem(args[0].AsInteger()));
      return true;
    default: return false;
  }
}

String TQLTriggerFilePSDispatch::GetFileName() { return FFile->GetFileName(); }
String TQLTriggerFilePSDispatch::GetVersion() { return FFile->GetVersion(); }
String TQLTriggerFilePSDispatch::GetAction() { return FFile->GetAction(); }
String TQLTriggerFilePSDispatch::GetUserName() { return FFile->GetUserName(); }
String TQLTriggerFilePSDispatch::GetComment() { return FFile->GetComment(); }
String TQLTriggerFilePSDispatch::Get_ToString() { return FFile->ToString(); }

DISPID TQLTriggerFilePSDispatch::GetIDOfName(const String& name) {
  return IdOf(name, {u"GetFileName", u"GetVersion", u"GetAction", u"GetUserName", u"GetComment", u"Get_ToString"});
}

bool TQLTriggerFilePSDispatch::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  switch (id) {
    case 1: result = GetFileName(); return true;
    case 2: result = GetVersion(); return true;
    case 3: result = GetAction(); return true;
    case 4: result = GetUserName(); return true;
    case 5: result = GetComment(); return true;
    case 6: result = Get_ToString(); return true;
    default: return false;
  }
}

// ---- the engine --------------------------------------------------------------------------------------------

TQLManagedScriptEngine::TQLManagedScriptEngine(TQLScriptEngineClassPtr engineClass)
    : TQLScriptEngine(std::move(engineClass)) {}

void TQLManagedScriptEngine::Init() {
  FEngine = CreateScriptEngine();
  IOVScriptConstantList& constants = FEngine->GetConstantList();
  for (const auto& [name, value] : TDispatchWrapperData::GetConstants()) constants.Add(name, value);
}

void TQLManagedScriptEngine::SetAction(const IQLActionPtr& action) {
  TQLScriptEngine::SetAction(action);
  // A null action leaves the name space held so far in place; EngineReleased is what drops it.
  if (action) FVariableNameSpace = action->GetVariableNameSpace();
}

void TQLManagedScriptEngine::EngineReleased() { FVariableNameSpace.reset(); }

void TQLManagedScriptEngine::AddItem(const String&, const std::shared_ptr<IDispatch>&, bool) {
  throw Exception(u"AddITem not implemented on this script engine");
}

bool TQLManagedScriptEngine::CheckScriptSyntax(const String&, int32_t&, int32_t&, String&, bool) { return true; }

void TQLManagedScriptEngine::InterruptScript() {
  // Only signals the event that was passed to the engine's Execute and does not wait for the
  // script to end. An idle engine is left alone.
  if (FIsRunning.load()) FTerminateEvent.Set();
}

IOVScriptParamCollectionPtr TQLManagedScriptEngine::CreateParamsCollection() {
  return std::make_shared<TOVScriptParamCollection>();
}

bool TQLManagedScriptEngine::InternalExecute(const String& text, IOVScriptParamCollection& params) {
  // The event is reset before FIsRunning is raised. InterruptScript sets the event only while that
  // flag is up, so in the opposite order an interrupt arriving between the two steps would be
  // wiped out.
  FTerminateEvent.Reset();
  FIsRunning.store(true);
  FErrorOccured.store(false);
  // Lowers FIsRunning on every way out, including the early return for an empty text and the
  // exception for a failed HRESULT.
  struct TStopped {
    std::atomic<bool>& Flag;
    ~TStopped() { Flag.store(false); }
  } stopped{FIsRunning};
  if (text.empty()) return true;
  bool success = false;
  const HRESULT hr = FEngine->Execute(text, params, *this, FTerminateEvent, success);
  // A failed HRESULT means that the engine could not run the text and is raised. A script that ran
  // and failed comes back as false through the line below.
  if (Failed(hr)) throw EOleSysError(u"The script engine could not run the script", hr);
  // A script that wrote an error line counts as failed even when the engine reports success.
  return success && !FErrorOccured.load();
}

bool TQLManagedScriptEngine::ExecuteScript(const String& scriptName, Variant& result, const String& globalScript,
                                           String& errorText) {
  if (!FAction) throw Exception(u"No Action set in TQLManagedScriptEngine.ExecuteScript");
  return ExecuteScript(FAction->GetScriptByName(scriptName), result, globalScript, errorText);
}

bool TQLManagedScriptEngine::ExecuteScript(const IQLActionScriptPtr& script, Variant& result,
                                           const String& globalScript, String& errorText) {
  errorText.clear();
  FErrorOccured.store(false);
  // No script counts as success; result keeps its old value.
  if (!script) return true;
  bool success = false;
  const IQLActionScriptParamsPtr params = script->Params();
  const int count = params ? params->GetCount() : 0;
  try {
    const IOVScriptParamCollectionPtr collection = CreateParamsCollection();
    if (!collection) throw Exception(u"The script engine has no parameter collection");
    for (int i = 0; i < count; ++i) {
      const IQLActionScriptParameterPtr p = params->GetItem(i);
      collection->Add(p->GetName(), p->GetValue());
    }
    // One object serves both names below, so scripts using either work on the same variables.
    const auto variables = std::make_shared<TQLVariablesPSDispatch>(FVariableNameSpace);
    collection->Add(u"KRVariables", Variant(std::shared_ptr<IDispatch>(variables)));
    collection->Add(u"QLVariables", Variant(std::shared_ptr<IDispatch>(variables)));
    collection->Add(u"QLTriggerFiles",
                    Variant(std::shared_ptr<IDispatch>(std::make_shared<TQLTriggerFilesPSDispatch>(TriggerFiles()))));
    // The action as the other languages' scripts see it ("WScript.SendLogMessage"), unless a
    // parameter has the name.
    if (auto object = std::dynamic_pointer_cast<TObject>(FAction);
        object && !(params && params->GetItemByName(u"WScript")))
      if (std::shared_ptr<IDispatch> wrapper = TDispatchWrapperRegistry::GetDispatchWrapper(object, false))
        collection->Add(u"WScript", Variant(std::move(wrapper)));
    String text;
    if (!Trim(globalScript).empty()) text = globalScript + u"\r\n";
    // The lines the global script takes, so that an error's line is known for the one it is in.
    FGlobalLines = LineBreaks(text);
    text += script->GetScript();
    // WriteScriptError needs the running script to place an error. The guard below clears it on
    // every exit, including an exception, so a later run of another kind does not report against
    // this script.
    FRunning = script;
    struct Done {
      TQLManagedScriptEngine& e;
      ~Done() { e.FRunning.reset(); }
    } done{*this};
    success = InternalExecute(text, *collection);
    // A failed run copies nothing back, so the parameters keep the values they had before it.
    if (success) {
      for (int i = 0; i < count; ++i) {
        const IQLActionScriptParameterPtr p = params->GetItem(i);
        if (p->GetParamType() == ptVar) p->SetValue(collection->GetValue(p->GetName()));
      }
      // Read after the copy loop, so a ptVar Result holds what the script assigned. VarToBoolean
      // makes any value that is neither Boolean, empty nor null true, even the number 0. Without a
      // Result parameter the caller's variable is not touched.
      if (const IQLActionScriptParameterPtr r = params ? params->GetItemByName(u"Result") : nullptr)
        result = Variant(VarToBoolean(r->GetValue()));
    }
  } catch (const Exception& e) {
    // Filled only for exceptions. When the script fails by writing error lines, the method returns
    // false with an empty errorText, and the details are in the messages already sent.
    errorText = e.Message();
    // Kept in the log too: the caller reports only that the script failed.
    SendLogMessage(u"Error Executing script : " + script->GetName(), TStatusTag::Error);
    SendLogMessage(e.Message(), TStatusTag::Error);
    success = false;
  }
  return success;
}

HRESULT TQLManagedScriptEngine::WriteLine(const String& text) {
  SendLogMessage(text, TStatusTag::Information);
  return S_OK;
}

HRESULT TQLManagedScriptEngine::WriteVerboseLine(const String& text) {
  // Verbose output has the same status as WriteLine, so the two cannot be told apart in the
  // messages.
  SendLogMessage(text, TStatusTag::Information);
  return S_OK;
}

HRESULT TQLManagedScriptEngine::WriteWarningLine(const String& text) {
  SendLogMessage(text, TStatusTag::Warning);
  return S_OK;
}

HRESULT TQLManagedScriptEngine::WriteErrorLine(const String& text) {
  // Read by InternalExecute after the engine returns; this is what turns the run into a failure.
  FErrorOccured.store(true);
  SendLogMessage(text, TStatusTag::Error);
  return S_OK;
}

HRESULT TQLManagedScriptEngine::WriteScriptError(const String& text, int32_t line, int32_t column,
                                                 const String& account) {
  const bool global = line > 0 && line <= FGlobalLines;
  // The inherited handling gets the unchanged line number when no action script is running, as for
  // package scripts, which do not set FRunning, or when the error could not be placed.
  if (!FRunning || !SendPlacedScriptError(FRunning, global, global ? line : line - FGlobalLines, column, text))
    return IOVScriptCallback::WriteScriptError(text, line, column, account);
  FErrorOccured.store(true);
  if (!account.empty()) SendLogMessage(account, TStatusTag::Error);
  return S_OK;
}

HRESULT TQLManagedScriptEngine::WriteDebugLine(const String& text) {
  SendLogMessage(text, TStatusTag::Debug);
  return S_OK;
}

HRESULT TQLManagedScriptEngine::WriteProgress(int64_t, int32_t, const String&, const String& statusDescription,
                                              int32_t percentComplete, int32_t) {
  // Only the description and the percentage are passed on; without an action the progress is
  // dropped and the script still gets S_OK.
  if (FAction) FAction->SendProgress(statusDescription, percentComplete);
  return S_OK;
}

}  // namespace ql
