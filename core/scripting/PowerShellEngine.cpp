// The PowerShell engine.
#include "core/scripting/PowerShellEngine.h"

#include "core/actions/Script.h"
#include "core/scripting/CLRHost.h"
#include "core/scripting/Helper.h"
#include "core/scripting/Provider.h"

namespace ql {

// Evaluates conditions by turning them into a PowerShell assignment to $Result, running that as a
// temporary script and converting the variable to a boolean. Stored scripts and direct expressions
// both end in EvaluateText, which relies on the inherited ExecuteScript. The class object creates
// the engines and hands itself to them through shared_from_this, so it must be owned by a
// shared_ptr before Create is called, as the registration function ensures.
std::shared_ptr<TQLScriptEngine> TQLPowerShellScriptEngineClass::Create() const {
  return std::make_shared<TQLPowerShellScriptEngine>(shared_from_this());
}

String TQLPowerShellScriptEngineClass::GetScriptHeader(const String&, const IQLActionScriptParamsPtr& params,
                                                       bool) const {
  const int count = params ? params->GetCount() : 0;
  String text;
  // Parameters A and B give "Parameters : $A, $B".
  for (int i = 0; i < count; ++i) text += (i == 0 ? u"Parameters : $" : u", $") + params->GetItem(i)->GetName();
  return text;
}

TQLPowerShellScriptEngine::TQLPowerShellScriptEngine(TQLScriptEngineClassPtr engineClass)
    : TQLManagedScriptEngine(std::move(engineClass)) {
  Init();
}

// Does not return an engine on either path; the message tells whether the assembly was absent or
// was found but gave no usable engine.
IOVScriptEnginePtr TQLPowerShellScriptEngine::CreateScriptEngine() {
  if (!CoreAssemblyCache()->GetAssembly(u"DADUVive")) throw Exception(u"Error loading DADUVive assembly!");
  // An assembly exists only where a managed runtime runs, and its engine objects only there.
  throw Exception(u"DADUVive and the interface definitions are out of sync!");
}

bool TQLPowerShellScriptEngine::EvaluateText(const String& text) {
  const IQLActionScriptPtr script = CreateScriptObject();
  script->SetScriptLanguage(GetLanguage());
  script->SetScript(text);
  // Result has to be a variable parameter of the script, because the answer is read back from it
  // and not from ExecuteScript's own result argument.
  script->Params()->Add(u"Result", ptVar);
  script->Params()->Add(u"Action", ptConst);
  Variant result;
  String errorText;
  if (!ExecuteScript(script, result, String(), errorText))
    throw Exception(u"Failed to evaluate script.\r\n" + errorText);
  // Just false and no value count as false here, so a Result of 0 or an empty string is true.
  return VarToBoolean(script->Params()->GetItemByName(u"Result")->GetValue());
}

bool TQLPowerShellScriptEngine::Evaluate(const String& scriptName) {
  if (!FAction) throw Exception(u"No Action set in TQLPowerShellScriptEngine.Evaluate");
  const IQLActionScriptPtr script = FAction->GetScriptByName(scriptName);
  // An unknown script name is not an error at this point: the text is then the bare assignment
  // "$Result = ".
  return EvaluateText(u"$Result = " + (script ? script->GetScript() : String()));
}

bool TQLPowerShellScriptEngine::EvaluateScript(const String&, const String& expression, const String&) {
  return EvaluateText(u"$Result = " + expression);
}

namespace PowerShellEngine {
void RegisterScriptEngine() {
  if (const auto classes = TCoreScripting::EngineClasses())
    classes->RegisterScriptEngineClass(std::make_shared<TQLPowerShellScriptEngineClass>());
}
}  // namespace PowerShellEngine

}  // namespace ql
