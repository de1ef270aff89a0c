// The Python engine on the embedded CPython 3 interpreter (platform/activescript/Python.h), with
// its language texts and its condition evaluation through "Result = ".
#pragma once

#include "core/scripting/ManagedEngine.h"

namespace ql {

class TQLIronPythonScriptEngineClass final : public TQLScriptEngineClass,
                                             public std::enable_shared_from_this<TQLIronPythonScriptEngineClass> {
 public:
  std::shared_ptr<TQLScriptEngine> Create() const override;
  String EngineLanguage() const override { return u"Python"; }
  bool CanBeCached() const override { return false; }
  String GetScriptFooter() const override { return String(); }
  String GetScriptFunctionFooter() const override { return String(); }
  String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params, bool flag) const override;
  String GetActionDefScriptProcHeader(const String& procName, const String& methodPrefix,
                                      const TStringList& paramNames) const override;
  String GetActionDefScriptFunctionHeader(const String& procName, const String& methodPrefix,
                                          const TStringList& paramNames) const override;
  String GetCommentToken() const override { return u"#"; }
};

// Engines of the languages on a language runtime of their own: where its host is and what it is called.
class TQLDLRScriptEngine : public TQLManagedScriptEngine {
 public:
  using TQLManagedScriptEngine::TQLManagedScriptEngine;
  virtual String GetHostTypeName() const = 0;
  virtual String GetHostAssemblyName() const = 0;
  // Whether the language's runtime can run here.
  virtual bool IsInstalled() const;

 protected:
  // The runtime's engine object; "Dynamic Language Runtime is not installed or is not accessible."
  // and the reason when it cannot be made.
  IOVScriptEnginePtr CreateScriptEngine() override;
};

class TQLIronPythonScriptEngine final : public TQLDLRScriptEngine {
 public:
  // Raises the creation errors, and for a PythonLibraryDir that names no folder.
  explicit TQLIronPythonScriptEngine(TQLScriptEngineClassPtr engineClass);
  String GetHostTypeName() const override { return u"Orvel.DLRHost.IronPythonHost"; }
  String GetHostAssemblyName() const override { return u"ROZADUdod"; }
  // "Result = " + the script's text; the value converted to Boolean (an inconvertible one raises).
  bool Evaluate(const String& scriptName) override;
  // Not provided for Python.
  bool EvaluateScript(const String& scriptName, const String& expression, const String& language) override;

 protected:
  IOVScriptEnginePtr CreateScriptEngine() override;
};

namespace IronPythonEngine {
// Registers the class with the provider; a second call does nothing.
void RegisterScriptEngine();
}  // namespace IronPythonEngine

}  // namespace ql
