// The PowerShell engine: its language texts and its condition evaluation. Its managed host needs
// the managed runtime, which Linux lacks, so start-up never registers it and a PowerShell script
// fails with the provider's "No script engine registered for language : PowerShell".
#pragma once

#include "core/scripting/ManagedEngine.h"

namespace ql {

class TQLPowerShellScriptEngineClass final : public TQLScriptEngineClass,
                                             public std::enable_shared_from_this<TQLPowerShellScriptEngineClass> {
 public:
  std::shared_ptr<TQLScriptEngine> Create() const override;
  String EngineLanguage() const override { return u"PowerShell"; }
  bool CanBeCached() const override { return false; }
  String GetScriptFooter() const override { return String(); }
  String GetScriptFunctionFooter() const override { return String(); }
  // "Parameters : $" + the first name, then ", $" + each further name; empty without parameters.
  String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params, bool flag) const override;
  String GetActionDefScriptProcHeader(const String&, const String&, const TStringList&) const override {
    return String();
  }
  String GetActionDefScriptFunctionHeader(const String&, const String&, const TStringList&) const override {
    return String();
  }
  String GetCommentToken() const override { return u"#"; }
};

class TQLPowerShellScriptEngine final : public TQLManagedScriptEngine {
 public:
  // Raises "Error loading DADUVive assembly!" where the host assembly cannot be loaded.
  explicit TQLPowerShellScriptEngine(TQLScriptEngineClassPtr engineClass);
  bool Evaluate(const String& scriptName) override;
  bool EvaluateScript(const String& scriptName, const String& expression, const String& language) override;

 protected:
  IOVScriptEnginePtr CreateScriptEngine() override;

 private:
  bool EvaluateText(const String& text);
};

namespace PowerShellEngine {
// Registers the class with the provider; only after the managed runtime has started.
void RegisterScriptEngine();
}  // namespace PowerShellEngine

}  // namespace ql
