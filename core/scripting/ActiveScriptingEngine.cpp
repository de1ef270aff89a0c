// The VBScript and JavaScript engines.
#include "core/scripting/ActiveScriptingEngine.h"

#include <mutex>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/General.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/scripting/Helper.h"
#include "core/scripting/VariablesScriptObject.h"
#include "core/variables/TriggerFiles.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/activescript/ScriptingEngine.h"
#include "platform/activescript/ScriptSite.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Made once: every action's engine adds and drops these items.
const String kVariablesItems[] = {u"QLVariables", u"KRVariables", u"QLVars", u"KRVars"};
const String kTriggerFilesItem = u"QLTriggerFiles", kWScriptItem = u"WScript";
// Bases that let one integer id tell where a bare name was found. Variables count up from 0 and
// must stay below 10000; by-reference parameters, property sets and file sets add their index to
// their base, so 100003 is property set 3. The ranges must not overlap, because reading and
// writing choose the source by comparing the id with these bases.
constexpr int32_t kByRefBase = 10000, kPropertySetBase = 100000, kFileSetBase = 200000;

// A null parameter list gives an empty string. With markByRef, a by-value a and a by-reference b
// give "a, b_", which leaves the plain name b free for the bare name lookup.
String JoinParams(const IQLActionScriptParamsPtr& params, bool markByRef) {
  String text;
  const int count = params ? params->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    const IQLActionScriptParameterPtr p = params->GetItem(i);
    if (i) text += u", ";
    text += p->GetName();
    if (markByRef && p->GetParamType() == ptVar) text += u"_";
  }
  return text;
}

bool IsJavaScript(const String& language) { return SameText(language, u"JavaScript"); }

}  // namespace

// ---- the language texts -----------------------------------------------------------------------------

std::shared_ptr<TQLScriptEngine> TQLActiveScriptEngineClass::Create() const {
  // shared_from_this needs this class object to be owned by a shared_ptr already, so it must not
  // be created on the stack or held by a raw pointer.
  return std::make_shared<TQLActiveScriptEngine>(shared_from_this());
}

// The flag is ignored: VBScript parameters take references as they are, so by-reference names need
// no marking.
String TQLActiveVBScriptEngineClass::GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params,
                                                     bool) const {
  return u"Sub " + procName + u"(" + JoinParams(params, false) + u")";
}

String TQLActiveVBScriptEngineClass::GetActionDefScriptProcHeader(const String& procName, const String& methodPrefix,
                                                                  const TStringList& paramNames) const {
  return u"Sub " + methodPrefix + procName + u"(" + GenerateParameterString(paramNames, u", ") + u")";
}

String TQLActiveVBScriptEngineClass::GetActionDefScriptFunctionHeader(const String& procName,
                                                                      const String& methodPrefix,
                                                                      const TStringList& paramNames) const {
  return u"Function " + methodPrefix + procName + u"(" + GenerateParameterString(paramNames, u", ") + u")";
}

// The flag decides whether by-reference names get the underscore. The brace opened here is closed
// by the footer text of the class.
String TQLActiveJavaScriptEngineClass::GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params,
                                                       bool flag) const {
  return u"function " + procName + u"(" + JoinParams(params, flag) + u") {";
}

// JavaScript has no separate form for a procedure without a result, so the function header serves
// both.
String TQLActiveJavaScriptEngineClass::GetActionDefScriptProcHeader(const String& procName,
                                                                    const String& methodPrefix,
                                                                    const TStringList& paramNames) const {
  return GetActionDefScriptFunctionHeader(procName, methodPrefix, paramNames);
}

String TQLActiveJavaScriptEngineClass::GetActionDefScriptFunctionHeader(const String& procName,
                                                                        const String& methodPrefix,
                                                                        const TStringList& paramNames) const {
  return u"function " + methodPrefix + procName + u"(" + GenerateParameterString(paramNames, u", ") + u") {";
}

// ---- the engine ---------------------------------------------------------------------------------------

TQLActiveScriptEngine::TQLActiveScriptEngine(TQLScriptEngineClassPtr engineClass)
    : TQLScriptEngine(std::move(engineClass)), FScripter(std::make_unique<TOrvelActiveScriptingEngine>()) {
  FScripter->SetLanguage(GetLanguage());
  // The callbacks capture a raw this, which ties them to the engine's lifetime; the destructor
  // takes them out again.
  FScripter->SetOnGetUserVarID([this](const String& name, int32_t& id) { ScripterGetUserVarID(name, id); });
  FScripter->SetOnGetUserVar(
      [this](const String& name, int32_t id, Variant& value) { ScripterGetUserVar(name, id, value); });
  FScripter->SetOnSetUserVar(
      [this](const String& name, int32_t id, const Variant& value) { ScripterSetUserVar(name, id, value); });
  FScripter->SetOnGetBreakPoints([this](std::vector<int32_t>& lines) { ScripterGetBreakPoints(lines); });
  // A failed lookup is not fatal: the pointer stays null and the engine makes its own variables
  // object below. The same happens when the resolved object is no IDispatch.
  try {
    FVariablesDisp = std::dynamic_pointer_cast<IDispatch>(TCoreIoC::Resolve<IVariablesScriptObject>());
  } catch (const Exception&) {
  }
  if (!FVariablesDisp) FVariablesDisp = std::make_shared<TQLVariablesScriptObject>();
  FTriggerFilesDisp = TriggerFiles();
  ReadGlobalVarsOption();
}

// FScripter is declared first among the members and therefore destroyed last, after the lists and
// maps the callbacks use. Clearing the callbacks here keeps the component from calling into
// members that are already gone.
TQLActiveScriptEngine::~TQLActiveScriptEngine() {
  FScripter->SetOnGetUserVarID(nullptr);
  FScripter->SetOnGetUserVar(nullptr);
  FScripter->SetOnSetUserVar(nullptr);
  FScripter->SetOnGetBreakPoints(nullptr);
  FScripter->SetOnError(nullptr);
}

bool TQLActiveScriptEngine::GlobalVars() {
  if (!FGlobalVarsKnown) ReadGlobalVarsOption();
  return FGlobalVars;
}

void TQLActiveScriptEngine::ReadGlobalVarsOption() {
  // Set before the options are asked, so a missing or failing service is not asked again until
  // EngineAllocated clears the flag.
  FGlobalVarsKnown = true;
  try {
    if (const std::shared_ptr<IQLScriptOptions> options = ScriptOptions())
      FGlobalVars = options->GetAddVariablesToGlobalScope();
  } catch (const Exception&) {
    // No options service (a bare test process): the option's default holds.
  }
}

// Read when a script first names a bare variable: most never do, and asking the options costs more
// than running a condition.
void TQLActiveScriptEngine::EngineAllocated() { FGlobalVarsKnown = false; }

void TQLActiveScriptEngine::EngineReleased() {
  FScripter->Reset();
  // Cleared along with the reset, so that a later SetAction with null does not try to remove the
  // items again.
  FActionItems = false;
}

void TQLActiveScriptEngine::AddItem(const String& name, const std::shared_ptr<IDispatch>& dispatch, bool global) {
  FScripter->AddItem(name, dispatch, global);
}

bool TQLActiveScriptEngine::IsRunning() const { return FScripter->GetRunning(); }

// Takes no lock on purpose: the running script's thread holds the engine's lock until the script
// ends, so waiting for it here would defeat the interruption.
void TQLActiveScriptEngine::InterruptScript() {
  if (FScripter->GetRunning()) FScripter->InterruptScript();
}

// Binds the engine to an action, or with null unbinds it. The component's named items, the
// variables object and the name lookup must change together, or a script would see one action's
// items beside another's variables.
void TQLActiveScriptEngine::SetAction(const IQLActionPtr& action) {
  TQLScriptEngine::SetAction(action);
  if (auto variables = std::dynamic_pointer_cast<IVariablesScriptObject>(FVariablesDisp)) variables->SetAction(action);
  // Variable ids are handed out per action, so ids from the previous action must not resolve to
  // names in the new one.
  FIndexToName.clear();
  FNameToIndex.clear();
  if (action) {
    for (const String& name : kVariablesItems) FScripter->AddItem(name, FVariablesDisp, false);
    FScripter->AddItem(kTriggerFilesItem, FTriggerFilesDisp, false);
    // The action's wrapper is made only for a script that names it: most conditions never do.
    std::weak_ptr<IQLAction> weak = action;
    // The factory holds the action weakly, so the component's item does not keep the action alive.
    // If the action is gone when a script names the item, the factory returns null.
    FScripter->AddLazyItem(
        kWScriptItem,
        [weak]() -> std::shared_ptr<IDispatch> {
          auto object = std::dynamic_pointer_cast<TObject>(weak.lock());
          return object ? TDispatchWrapperRegistry::GetDispatchWrapper(object, false) : nullptr;
        },
        false);
    // Restarting at 0 is sound because both index maps were emptied above.
    FNextIndex = 0;
    FVariableNameSpace = action->GetVariableNameSpace();
    FActionItems = true;
  } else {
    // Skipped when no action was set or when EngineReleased has already reset the component.
    if (FActionItems) {
      FScripter->RemoveItems({kVariablesItems[0], kVariablesItems[1], kVariablesItems[2], kVariablesItems[3],
                              kTriggerFilesItem, kWScriptItem});
      FActionItems = false;
    }
    FCurrentScript.reset();
    FVariableNameSpace.reset();
  }
}

void TQLActiveScriptEngine::InstallErrorHandler() {
  FScripter->SetOnError([this](const TExcepInfo& info, bool& handled, int32_t line, int32_t character) {
    ScriptErrorHandler(info, handled, line, character);
  });
}

// Records the error instead of throwing through the component. The code that started the run
// checks FErrorString afterwards and raises the exception itself.
void TQLActiveScriptEngine::ScriptErrorHandler(const TExcepInfo& info, bool& handled, int32_t line,
                                               int32_t character) {
  // A source replaces earlier text and the description follows on its own line: "VBScript" and
  // "Type mismatch" give two lines. If both are empty the string stays as it was, and an ordinary
  // run then shows the failure through GetRunFailed alone.
  if (!info.Source.empty()) FErrorString = info.Source;
  if (!info.Description.empty())
    FErrorString = FErrorString.empty() ? info.Description : FErrorString + u"\r\n" + info.Description;
  FErrorLine = line;
  FErrorChar = character;
  handled = true;
}

// Wraps the user's text in a procedure: optional directive, header, body, footer. Error placement
// depends on this layout, so a line added before the body must also be counted in scriptLine.
String TQLActiveScriptEngine::ProcedureText(const IQLActionScriptPtr& script, int32_t* scriptLine) const {
  const String language = script->GetScriptLanguage();
  String text;
  if (SameText(language, u"VBScript")) {
    bool optionExplicit = false;
    try {
      if (const std::shared_ptr<IQLScriptOptions> options = ScriptOptions())
        optionExplicit = options->GetOptionExplicit();
    } catch (const Exception&) {
    }
    // VBScript accepts Option Explicit only ahead of the procedures, so it has to be the first
    // line. If the options cannot be read it is left out.
    if (optionExplicit) text = u"Option Explicit\r\n";
  }
  const std::shared_ptr<IQLScriptEngineHelper> helper = TCoreScripting::Helper();
  text += helper->GetScriptHeader(language, script->GetName(), script->Params(), IsJavaScript(language)) + u"\r\n";
  if (scriptLine) *scriptLine = LineBreaks(text) + 1;
  text += script->GetScript() + u"\r\n";
  text += helper->GetScriptFooter(language);
  return text;
}

// Expands expressions in comment lines that mention USEUNIT in any letter case; other lines are
// not touched. The comment token depends on the language, so the caller must pass the language of
// this text.
String TQLActiveScriptEngine::ProcessUseUnitLines(const String& text, const String& language) {
  const String token = IsJavaScript(language) ? u"//" : u"'";
  TStringList lines;
  lines.SetText(text);
  bool changed = false;
  for (int i = 0; i < lines.Count(); ++i) {
    const String trimmed = Trim(lines[i]);
    if (trimmed.compare(0, token.size(), token) != 0 || UpperCase(trimmed).find(u"USEUNIT") == String::npos) continue;
    if (!FAction) continue;
    lines.Put(i, FAction->ExpandExpression(lines[i], true));
    changed = true;
  }
  // Returning the original when nothing changed keeps its line ends exactly, which a round trip
  // through the list might not.
  return changed ? lines.Text() : text;
}

String TQLActiveScriptEngine::PositionText(int32_t globalStart) const {
  if (FErrorLine == 0) return String();
  String text = globalStart == -1 || globalStart >= FErrorLine
                    ? u"Line: " + IntToStr(FErrorLine)
                    : u"In Project Global Script, Line: " + IntToStr(FErrorLine - globalStart);
  if (FErrorChar != 0) text += u"\r\nChar : " + IntToStr(FErrorChar);
  return text;
}

bool TQLActiveScriptEngine::SendScriptError(const IQLActionScriptPtr& script, const String& message, int32_t scriptLine,
                                            int32_t globalStart) {
  const bool global = globalStart != -1 && globalStart < FErrorLine;
  const int32_t line = global ? FErrorLine - globalStart : FErrorLine - scriptLine + 1;
  const int32_t scriptLines = LineBreaks(script->GetScript()) + 1;
  return (global || line <= scriptLines) && SendPlacedScriptError(script, global, line, FErrorChar, message);
}

bool TQLActiveScriptEngine::ExecuteScript(const String& scriptName, Variant& result, const String& globalScript,
                                          String& errorText) {
  if (!FAction) throw Exception(u"No Action set in TQLActiveScriptEngine.ExecuteScript");
  // If the lookup yields null, the overload returns true without running anything and leaves the
  // result alone. Evaluate treats a missing script as an error instead.
  return ExecuteScript(FAction->GetScriptByName(scriptName), result, globalScript, errorText);
}

namespace {
void SetComponentLanguage(TOrvelActiveScriptingEngine& scripter, const String& language) {
  // Returning early leaves the component active when the language is unchanged. Otherwise it is
  // deactivated before the new language is set.
  if (scripter.GetLanguage() == language) return;
  scripter.SetActive(false);
  scripter.SetLanguage(language);
}
}  // namespace

bool TQLActiveScriptEngine::ExecuteScript(const IQLActionScriptPtr& script, Variant& result,
                                          const String& globalScript, String& errorText) {
  // Output callbacks on a program's reader threads may run scripts through one engine.
  TLockGuard lock(*this);
  errorText.clear();
  FErrorString.clear();
  FErrorLine = 0;
  FErrorChar = 0;
  FVarParamsList.Clear();
  FVarParamsArray.clear();
  bool success = true;
  // A null script counts as success, and so does one with empty text: neither branch below is
  // entered and the result keeps its old value.
  if (!script) return success;
  const IQLActionScriptParamsPtr params = script->Params();
  const int count = params ? params->GetCount() : 0;
  const String language = script->GetScriptLanguage();
  const String name = script->GetName();
  if (count > 0 && !script->GetScript().empty()) {
    int32_t globalStart = -1;
    int32_t scriptLine = 1;
    std::vector<std::shared_ptr<Variant>> holding(static_cast<size_t>(count));
    bool anyByRef = false;
    try {
      std::vector<Variant> args(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        const IQLActionScriptParameterPtr p = params->GetItem(i);
        if (p->GetParamType() != ptVar) {
          args[static_cast<size_t>(i)] = p->GetValue();
        } else if (!IsJavaScript(language)) {
          anyByRef = true;
          holding[static_cast<size_t>(i)] = std::make_shared<Variant>(p->GetValue());
          // The argument refers to the shared holder, so a VBScript assignment to the parameter
          // changes the holder. The holders are declared outside the try block and outlive the
          // call.
          args[static_cast<size_t>(i)] = Variant::Ref(holding[static_cast<size_t>(i)]);
        } else {
          anyByRef = true;
          args[static_cast<size_t>(i)] = p->GetValue();
          // JavaScript gets the value under the underscored name. The plain name is served from
          // these two parallel lists through the bare name callbacks, so both must grow together.
          FVarParamsList.Add(p->GetName());
          FVarParamsArray.push_back(p->GetValue());
        }
      }
      SetComponentLanguage(*FScripter, language);
      InstallErrorHandler();
      FScripter->SetDisableDebugger(GetDisableDebugger());
      // ScripterGetBreakPoints reads this script, so it is set before the component gets the text.
      // It is dropped again on both the normal and the error path.
      FCurrentScript = script;
      TStringList lines;
      lines.SetText(ProcessUseUnitLines(ProcedureText(script, &scriptLine), language));
      if (!globalScript.empty()) {
        lines.Add(String());
        globalStart = lines.Count();
        TStringList global;
        global.SetText(ProcessUseUnitLines(globalScript, language));
        lines.AddStrings(global);
        lines.Add(u"\r\n");
      }
      FScripter->SetScriptText(lines.Text());
      Variant value;
      FScripter->DispatchMethod(name, args, value);
      result = value;
      FCurrentScript.reset();
      // A recorded script error takes the same path as an exception from the component. Since this
      // precedes the copy back, a script that failed this way leaves the action's by-reference
      // parameters unchanged.
      if (!FErrorString.empty()) throw Exception(FErrorString);
      // A run can fail without any recorded error text. The method then returns false while
      // errorText stays empty.
      success = !FScripter->GetRunFailed();
      // The script's final values go back to the action's parameters: from the holders for
      // VBScript, from the array that ScripterSetUserVar wrote to for JavaScript.
      if (anyByRef) {
        for (int i = 0; i < count; ++i) {
          const IQLActionScriptParameterPtr p = params->GetItem(i);
          if (p->GetParamType() != ptVar) continue;
          if (!IsJavaScript(language)) {
            p->SetValue(*holding[static_cast<size_t>(i)]);
          } else {
            const int at = FVarParamsList.IndexOf(p->GetName());
            if (at >= 0) p->SetValue(FVarParamsArray[static_cast<size_t>(at)]);
          }
        }
      }
    } catch (const Exception& e) {
      FCurrentScript.reset();
      errorText = e.Message();
      SendLogMessage(u"Error Executing script : " + name, TStatusTag::Error);
      // A placed error already carries the message, so the separate message and position lines are
      // sent only when placing it failed.
      if (SendScriptError(script, e.Message(), scriptLine, globalStart)) return false;
      SendLogMessage(e.Message(), TStatusTag::Error);
      const String position = PositionText(globalStart);
      if (!position.empty()) SendLogMessage(position, TStatusTag::Error);
      return false;
    }
  } else if (params && !script->GetScript().empty()) {
    int32_t scriptLine = 1;
    try {
      SetComponentLanguage(*FScripter, language);
      // Installed before the text is parsed, so that a fresh engine reports what fails.
      InstallErrorHandler();
      FCurrentScript = script;
      FScripter->SetScriptText(ProcessUseUnitLines(ProcedureText(script, &scriptLine), language) + globalScript);
      Variant value;
      FScripter->CallNoParamsMethod(name, value);
      result = value;
      FCurrentScript.reset();
      if (!FErrorString.empty()) throw Exception(FErrorString);
      success = !FScripter->GetRunFailed();
    } catch (const Exception& e) {
      FCurrentScript.reset();
      errorText = e.Message();
      SendLogMessage(u"Error Executing script : " + name, TStatusTag::Error);
      // The global script follows the procedure here: only the procedure's lines are placed.
      if (SendScriptError(script, e.Message(), scriptLine, -1)) return false;
      SendLogMessage(e.Message(), TStatusTag::Error);
      // These numbers count lines of the whole text given to the component, header included: the
      // body's first line is 2 under a one-line header.
      if (FErrorLine != 0) {
        SendLogMessage(u"Line : " + IntToStr(FErrorLine), TStatusTag::Error);
        if (FErrorChar != 0) SendLogMessage(u"Char : " + IntToStr(FErrorChar), TStatusTag::Error);
      }
      return false;
    }
  }
  FVarParamsList.Clear();
  FVarParamsArray.clear();
  return success;
}

// Evaluates a condition and throws on a script error, unlike ExecuteScript, which logs it and
// returns false. Callers must therefore expect an exception.
bool TQLActiveScriptEngine::DoEvaluate(const String& expression, const String& language) {
  TLockGuard lock(*this);
  FErrorString.clear();
  FErrorLine = 0;
  FErrorChar = 0;
  SetComponentLanguage(*FScripter, language);
  // Replaces the text of an earlier run, so the expression is not evaluated on top of that script.
  FScripter->SetScriptText(String());
  InstallErrorHandler();
  Variant value;
  FScripter->Evaluate(expression, value);
  if (!FErrorString.empty())
    // The expression stands alone on its line: the component's one-based character is its column.
    throw Exception(u"Error In Expression:\r\n" + FErrorString + u"\r\nCharacter: " + IntToStr(FErrorChar));
  // An expression without a value counts as a false condition, not as an error. Any other value
  // must convert to Boolean, or the conversion failure is rethrown with the value in its message.
  if (value.IsEmptyOrNull()) return false;
  try {
    return value.AsBoolean();
  } catch (const Exception&) {
    throw Exception(u"Error In Expression:\r\nThe expression's value " + VarToStr(value) + u" is no Boolean.");
  }
}

bool TQLActiveScriptEngine::Evaluate(const String& scriptName) {
  if (!FAction) throw Exception(u"No Action set in TQLActiveScriptEngine.Evaluate");
  const IQLActionScriptPtr script = FAction->GetScriptByName(scriptName);
  if (!script)
    throw Exception(u"Script : " + scriptName + u": not found in action : " + FAction->InternalGetActionName());
  return DoEvaluate(script->GetScript(), script->GetScriptLanguage());
}

// The script name plays no part here: text and language come from the caller, so no action needs
// to be set.
bool TQLActiveScriptEngine::EvaluateScript(const String&, const String& scriptText, const String& language) {
  return DoEvaluate(scriptText, language);
}

bool TQLActiveScriptEngine::CheckScriptSyntax(const String& text, int32_t& line, int32_t& character, String& message,
                                              bool) {
  TLockGuard lock(*this);
  message.clear();
  InstallErrorHandler();
  FScripter->SetDisableDebugger(true);
  SetComponentLanguage(*FScripter, GetLanguage());
  FScripter->SetScriptText(text);
  // Preset so that the caller sees -1 if the check ends without naming a line, for instance when
  // it throws.
  line = -1;
  bool passed = false;
  try {
    passed = FScripter->CheckSyntax(text, line, message, character);
  } catch (const Exception& e) {
    message = u"Could not check syntax: " + e.Message();
    return false;
  }
  // A message counts as a failure even when the component reports that the check passed.
  return passed && message.empty();
}

// ---- bare names -----------------------------------------------------------------------------------------

void TQLActiveScriptEngine::ScripterGetUserVarID(const String& name, int32_t& id) {
  const int position = FVarParamsList.IndexOf(name);
  if (position >= 0) {
    id = kByRefBase + position;
    return;
  }
  if (FAction) {
    if (const auto sets = FAction->GetPropertySetService()) {
      const int index = sets->GetPropertySetIndex(name);
      if (index != -1) {
        id = kPropertySetBase + index;
        return;
      }
    }
    if (const auto sets = FAction->GetFileSetService()) {
      const int index = sets->GetFileSetIndex(name);
      if (index != -1) {
        id = kFileSetBase + index;
        return;
      }
    }
  }
  // GlobalVars comes after the cheaper check because it may have to read the options. Variables
  // are offered only when they are enabled, the option allows it and the action's name space
  // defines the name.
  if (!GetDisableVariables() && GlobalVars() && FVariableNameSpace && FVariableNameSpace->IsVariableDefined(name)) {
    // The lowercase key makes "Total" and "total" share one id. Both maps are filled together,
    // since reading and writing go back from the id to the name.
    const String key = LowerCase(name);
    auto it = FNameToIndex.find(key);
    if (it == FNameToIndex.end()) {
      it = FNameToIndex.emplace(key, FNextIndex).first;
      FIndexToName[FNextIndex] = key;
      ++FNextIndex;
    }
    id = it->second;
    return;
  }
  id = -1;
}

void TQLActiveScriptEngine::ScripterGetUserVar(const String& name, int32_t id, Variant& value) {
  // The bases are tested from the highest down, because an id of 200001 also passes the lower
  // comparisons. An id that fits no source, such as -1, leaves the value untouched.
  if (FAction && id >= kFileSetBase) {
    FAction->GetFileSetValue(name, id - kFileSetBase, value);
  } else if (FAction && id >= kPropertySetBase) {
    FAction->GetPropSetValue(name, id - kPropertySetBase, value);
  } else if (id >= kByRefBase) {
    const size_t i = static_cast<size_t>(id - kByRefBase);
    // The bounds check also catches property set and file set ids that reach this branch when no
    // action is set.
    if (i < FVarParamsArray.size()) value = FVarParamsArray[i];
  } else if (GlobalVars() && FVariableNameSpace) {
    auto it = FIndexToName.find(id);
    if (it != FIndexToName.end()) value = FVariableNameSpace->GetVariableValue(it->second);
  }
}

// Writes go to by-reference parameters and variables: id 10001 changes element 1 of the array. Ids
// of property sets and file sets match neither branch, so assigning to those names has no effect.
void TQLActiveScriptEngine::ScripterSetUserVar(const String&, int32_t id, const Variant& value) {
  if (id >= kByRefBase && id < kByRefBase + static_cast<int32_t>(FVarParamsArray.size())) {
    FVarParamsArray[static_cast<size_t>(id - kByRefBase)] = value;
  } else if (id >= 0 && id < kByRefBase && GlobalVars() && FVariableNameSpace) {
    auto it = FIndexToName.find(id);
    if (it != FIndexToName.end()) FVariableNameSpace->SetVariableValue(it->second, value);
  }
}

void TQLActiveScriptEngine::ScripterGetBreakPoints(std::vector<int32_t>& lines) {
  if (!FCurrentScript) return;
  const int count = FCurrentScript->GetBreakPointCount();
  // Sized and zeroed before the debugger check, so with the debugger disabled the component gets
  // the same number of entries, all zero. Without a current script the list is left as passed in.
  lines.assign(static_cast<size_t>(count), 0);
  if (GetDisableDebugger()) return;
  for (int i = 0; i < count; ++i) lines[static_cast<size_t>(i)] = FCurrentScript->GetBreakPoint(i);
}

// ---- what every script site announces -------------------------------------------------------------------

namespace {

// Adapts the dispatch wrapper registry to the interface that script sites read their globals from.
// Wrapper classes are passed as factories, so no wrapper is made until a factory is called.
class TRegistryGlobals final : public IScriptGlobalsSource {
 public:
  std::vector<std::pair<String, Variant>> Constants() override { return TDispatchWrapperData::GetConstants(); }
  std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> GlobalWrapperClasses() override {
    std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> classes;
    for (const TClassInfo* cls : TDispatchWrapperData::GetGlobalWrapperClasses())
      if (cls)
        classes.emplace_back(cls->ClassName(),
                             [cls] { return TDispatchWrapperRegistry::CreateGlobalWrapper(*cls); });
    return classes;
  }
  std::vector<std::pair<String, std::shared_ptr<IDispatch>>> GlobalObjects() override {
    return TDispatchWrapperData::GetGlobalObjects();
  }
  uint64_t Version() override { return TDispatchWrapperData::GetGlobalsVersion(); }
  std::shared_ptr<IDispatch> ClassObject() override {
    // Several sites may ask at once, so the lock covers both the test and the creation, and they
    // all share one object. It is built from the classes registered at the first call.
    std::lock_guard<std::mutex> guard(FLock);
    if (!FClassObject) {
      std::vector<std::pair<String, std::function<std::shared_ptr<IDispatch>()>>> classes;
      for (const TClassInfo* cls : TDispatchWrapperData::GetRegisteredClasses())
        if (cls)
          classes.emplace_back(cls->ClassName(),
                               [cls] { return TDispatchWrapperRegistry::GetClassDispatchWrapper(*cls); });
      FClassObject = CreateClassDispatchWrapper(std::move(classes));
    }
    return FClassObject;
  }

 private:
  std::mutex FLock;
  std::shared_ptr<IDispatch> FClassObject;
};

}  // namespace

void RegisterActiveScriptGlobals() {
  static std::once_flag once;
  // call_once also covers simultaneous first calls: the others wait until the source is set. If
  // creating it throws, a later call tries again.
  std::call_once(once, [] { SetScriptGlobalsSource(std::make_shared<TRegistryGlobals>()); });
}

}  // namespace ql
