// The script action.
#include "packages/files/programs/ScriptAction.h"

#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Prepares a script with two parameters, then runs it: Action gives the script access to this
// object, and ActionResult carries its verdict back to Execute.
QL_DEFINE_CLASS(TQLCustomScriptAction, TQLAction) {}

void TQLCustomScriptAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnExecute"));
}

void TQLCustomScriptAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  // Other scripts keep only the parameters of the base class.
  if (!script || !SameText(script->GetName(), u"OnExecute")) return;
  IQLActionScriptParamsPtr params = script->Params();
  // Adding only what is missing lets this run again on the same script without duplicates.
  if (!params->GetItemByName(u"Action")) params->Add(u"Action", ptConst);
  if (!params->GetItemByName(u"ActionResult")) params->Add(u"ActionResult", ptVar);
}

bool TQLCustomScriptAction::Execute() {
  IQLActionScriptPtr script = FindMadeScript(u"OnExecute");
  // An action without a script counts as done.
  if (!script) return true;
  IQLActionScriptParamsPtr params = script->Params();
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  IQLActionScriptParameterPtr result = params->GetItemByName(u"ActionResult");
  // Set before the run, so a script that never assigns ActionResult succeeds, and a value left
  // from an earlier run cannot decide this one.
  if (result) result->SetValue(Variant(true));
  Variant scriptResult;
  // A failed run is reported by the engine itself.
  if (!ExecuteScript(script->GetName(), scriptResult)) return false;
  return result ? result->GetValue().AsBoolean() : true;
}

QL_DEFINE_CLASS(TQLScriptAction, TQLCustomScriptAction) { b.SerializeAs(u"action.script.run"); }

const TQLActionTypeInfo& TQLScriptAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run Script", u"", false};
  return info;
}

}  // namespace ql::filepack
