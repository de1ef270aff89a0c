// The VBScript and JavaScript engines: an engine over one script component that builds the script
// procedure around the user's text, shows the action's variables, trigger files and the action
// itself to the script, passes arguments (by reference too), resolves bare variable names, and
// turns script errors into the action's error messages.
#pragma once

#include <memory>
#include <unordered_map>

#include "core/scripting/Engine.h"
#include "core/scripting/UserScript.h"
#include "platform/com/Dispatch.h"

namespace ql {

class TOrvelActiveScriptingEngine;
class IDispatch;

// The language texts of the two classes.
class TQLActiveScriptEngineClass : public TQLScriptEngineClass,
                                   public std::enable_shared_from_this<TQLActiveScriptEngineClass> {
 public:
  std::shared_ptr<TQLScriptEngine> Create() const override;
  bool CanBeCached() const override { return true; }
};

class TQLActiveVBScriptEngineClass final : public TQLActiveScriptEngineClass {
 public:
  String EngineLanguage() const override { return u"VBScript"; }
  String GetScriptFooter() const override { return u"End Sub"; }
  String GetScriptFunctionFooter() const override { return u"End Function"; }
  String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params, bool flag) const override;
  String GetActionDefScriptProcHeader(const String& procName, const String& methodPrefix,
                                      const TStringList& paramNames) const override;
  String GetActionDefScriptFunctionHeader(const String& procName, const String& methodPrefix,
                                          const TStringList& paramNames) const override;
  String GetCommentToken() const override { return u"'"; }
};

class TQLActiveJavaScriptEngineClass final : public TQLActiveScriptEngineClass {
 public:
  String EngineLanguage() const override { return u"JavaScript"; }
  String GetScriptFooter() const override { return u"};"; }
  String GetScriptFunctionFooter() const override { return u"}"; }
  String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params, bool flag) const override;
  String GetActionDefScriptProcHeader(const String& procName, const String& methodPrefix,
                                      const TStringList& paramNames) const override;
  String GetActionDefScriptFunctionHeader(const String& procName, const String& methodPrefix,
                                          const TStringList& paramNames) const override;
  String GetCommentToken() const override { return u"//"; }
};

// Thread-safety: one action on one thread at a time (the provider hands it out); InterruptScript
// and IsRunning from any thread.
class TQLActiveScriptEngine final : public TQLScriptEngine, public IQLUserScriptEngine {
 public:
  explicit TQLActiveScriptEngine(TQLScriptEngineClassPtr engineClass);
  ~TQLActiveScriptEngine() override;

  void SetAction(const IQLActionPtr& action) override;
  bool Evaluate(const String& scriptName) override;
  bool EvaluateScript(const String& scriptName, const String& scriptText, const String& language) override;
  bool ExecuteScript(const String& scriptName, Variant& result, const String& globalScript, String& errorText) override;
  bool ExecuteScript(const IQLActionScriptPtr& script, Variant& result, const String& globalScript, String& errorText);
  // The script of a package definition (ActiveScriptingEngine.UserScript.cpp).
  bool ExecuteScript(TQLUserScriptCall& script, Variant& result, bool raise, const String& actionCommonScript,
                     const String& packageCommonScript) override;
  // Line one-based, character zero-based.
  bool CheckScriptSyntax(const String& text, int32_t& line, int32_t& character, String& message, bool flag);
  bool IsRunning() const override;
  void InterruptScript() override;
  void EngineAllocated() override;
  void EngineReleased() override;
  void AddItem(const String& name, const std::shared_ptr<IDispatch>& dispatch, bool global);

  const String& ErrorString() const { return FErrorString; }

 private:
  // `scriptLine`, when given, gets the line of the text that the script's first line becomes.
  String ProcedureText(const IQLActionScriptPtr& script, int32_t* scriptLine = nullptr) const;
  // The error's place in the project file, sent with its text as one line, when the script's
  // lines hold it; false, and nothing sent, when they do not.
  bool SendScriptError(const IQLActionScriptPtr& script, const String& message, int32_t scriptLine,
                       int32_t globalStart);
  String ProcessUseUnitLines(const String& text, const String& language);
  bool DoEvaluate(const String& expression, const String& language);
  void ScriptErrorHandler(const TExcepInfo& info, bool& handled, int32_t line, int32_t character);
  void ScripterGetUserVarID(const String& name, int32_t& id);
  void ScripterGetUserVar(const String& name, int32_t id, Variant& value);
  void ScripterSetUserVar(const String& name, int32_t id, const Variant& value);
  void ScripterGetBreakPoints(std::vector<int32_t>& lines);
  void ReadGlobalVarsOption();
  bool GlobalVars();
  String PositionText(int32_t globalStart) const;
  void InstallErrorHandler();

  std::unique_ptr<TOrvelActiveScriptingEngine> FScripter;
  TStringList FVarParamsList;
  std::vector<Variant> FVarParamsArray;
  std::unordered_map<int32_t, String> FIndexToName;
  std::unordered_map<String, int32_t> FNameToIndex;
  bool FGlobalVars = true;
  bool FGlobalVarsKnown = false;  // FGlobalVars read for the current use
  bool FActionItems = false;      // the action's items are in the component
  int32_t FNextIndex = 0;
  IVariableNameSpacePtr FVariableNameSpace;
  IQLActionScriptPtr FCurrentScript;
  std::shared_ptr<IDispatch> FVariablesDisp;
  std::shared_ptr<IDispatch> FTriggerFilesDisp;
};

// Makes every script site announce the registry's constants, global-function classes, global
// objects and classes; a second call does nothing.
void RegisterActiveScriptGlobals();

}  // namespace ql
