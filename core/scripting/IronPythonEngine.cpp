// The Python engine.
#include "core/scripting/IronPythonEngine.h"

#include "base/Format.h"
#include "core/actions/Script.h"
#include "core/appservices/options/General.h"
#include "core/foundation/Path.h"
#include "core/scripting/Helper.h"
#include "core/scripting/Provider.h"
#include "platform/activescript/EngineModules.h"
#include "platform/activescript/Python.h"

namespace ql {

namespace {
// Supplies the Python engine: its language texts, the creation of the interpreter object from the
// script options, and the evaluation of conditions. The engine class creates an engine, whose
// constructor runs Init, which calls back into CreateScriptEngine to make the interpreter object
// and apply the library folder and memory budget. Evaluate wraps a condition in an assignment and
// runs it through the ExecuteScript of the managed base. RegisterScriptEngine makes the class
// known to the provider's registry.
String JoinNames(const TStringList& names) { return GenerateParameterString(names, u", "); }

static_assert(size_t{TQLScriptDebuggerOptions::kDefaultPythonMemoryLimit} << 20 == kPythonMemoryLimitBytes,
              "the option's default is the interpreter's own");

// Below this the interpreter's own modules do not fit, and no script could run.
constexpr int32_t kLeastPythonMemoryLimit = 32;

// Converts the option from megabytes to bytes: 32 gives 33554432. The lower bound also keeps out
// zero and negative values, which the cast to size_t would turn into huge budgets.
size_t PythonMemoryLimitBytes(const IQLScriptOptions& options) {
  const int32_t megabytes = options.GetPythonMemoryLimit();
  if (megabytes < kLeastPythonMemoryLimit)
    throw Exception(Format(u"The Python memory budget of %d MB (option PythonMemoryLimit) is below the least of %d MB.",
                           megabytes, kLeastPythonMemoryLimit));
  // The cast comes before the shift because 4096 MB is already 2 to the power 32 bytes, too large
  // for int32_t.
  return static_cast<size_t>(megabytes) << 20;
}
}  // namespace

std::shared_ptr<TQLScriptEngine> TQLIronPythonScriptEngineClass::Create() const {
  return std::make_shared<TQLIronPythonScriptEngine>(shared_from_this());
}

String TQLIronPythonScriptEngineClass::GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr& params,
                                                       bool) const {
  String names;
  const int count = params ? params->GetCount() : 0;
  // The separator goes before every name but the first, so parameters A and B give "A, B"; null
  // params give an empty list.
  for (int i = 0; i < count; ++i) names += (i ? u", " : u"") + params->GetItem(i)->GetName();
  return u"def " + procName + u"(" + names +
         u"): #NOTE : Iron Python causes memory leaks, we recommend not using Python until further notice";
}

String TQLIronPythonScriptEngineClass::GetActionDefScriptProcHeader(const String& procName, const String& methodPrefix,
                                                                    const TStringList& paramNames) const {
  return u"def " + methodPrefix + procName + u"(" + JoinNames(paramNames) + u"):";
}

String TQLIronPythonScriptEngineClass::GetActionDefScriptFunctionHeader(const String& procName,
                                                                        const String& methodPrefix,
                                                                        const TStringList& paramNames) const {
  // Python declares procedures and functions alike with def, so both headers are the same text.
  return GetActionDefScriptProcHeader(procName, methodPrefix, paramNames);
}

bool TQLDLRScriptEngine::IsInstalled() const {
  String error;
  // This may start the interpreter and is more than a lookup. The reason for a failure is dropped;
  // CreateScriptEngine is the call that reports one.
  return StartPythonOnFirstUse(error);
}

IOVScriptEnginePtr TQLDLRScriptEngine::CreateScriptEngine() {
  try {
    return CreatePythonEngineOnFirstUse();
  } catch (const Exception& e) {
    throw Exception(u"Dynamic Language Runtime is not installed or is not accessible.\r\n" + e.Message());
  }
}

TQLIronPythonScriptEngine::TQLIronPythonScriptEngine(TQLScriptEngineClassPtr engineClass)
    : TQLDLRScriptEngine(std::move(engineClass)) {
  // Init calls the virtual CreateScriptEngine, which is pure in the managed base. Called from the
  // constructor of this final class, it reaches the override below; a base constructor could not.
  Init();
}

IOVScriptEnginePtr TQLIronPythonScriptEngine::CreateScriptEngine() {
  IOVScriptEnginePtr engine = TQLDLRScriptEngine::CreateScriptEngine();
  std::shared_ptr<IQLScriptOptions> options;
  try {
    // Only the lookup of the options is guarded. A missing library folder or a budget that is too
    // small is raised outside this try and so makes the construction of the engine fail.
    options = ScriptOptions();
  } catch (const Exception&) {
    // No options service (a bare process): no library folder.
  }
  if (options) {
    const String folder = options->GetPythonLibraryDir();
    if (!folder.empty() && !TPathUtils::DirectoryExists(folder))
      throw Exception(u"The Python library folder " + folder + u" (option PythonLibraryDir) does not exist.");
    engine->SetLibraryPath(folder);
    SetPythonMemoryLimitOnFirstUse(PythonMemoryLimitBytes(*options));
  }
  return engine;
}

bool TQLIronPythonScriptEngine::Evaluate(const String& scriptName) {
  if (!FAction) throw Exception(u"No Action set in TQLIronPythonScriptEngine.Evaluate");
  const IQLActionScriptPtr condition = FAction->GetScriptByName(scriptName);
  const IQLActionScriptPtr script = CreateScriptObject();
  script->SetScriptLanguage(GetLanguage());
  // A condition "X > 5" runs as "Result = X > 5", so its value lands in the parameter added below.
  script->SetScript(u"Result = " + (condition ? condition->GetScript() : String()));
  // Must be ptVar, since ExecuteScript copies only such parameters back after the run.
  script->Params()->Add(u"Result", ptVar);
  script->Params()->Add(u"Action", ptConst);
  Variant result;
  String errorText;
  if (!ExecuteScript(script, result, String(), errorText))
    throw Exception(u"Failed to evaluate script.\r\n" + errorText);
  // The parameter is read instead of the local result, which has passed through VarToBoolean and
  // would be true for the number 0.
  const Variant value = script->Params()->GetItemByName(u"Result")->GetValue();
  return value.IsEmptyOrNull() ? false : value.AsBoolean();
}

bool TQLIronPythonScriptEngine::EvaluateScript(const String&, const String&, const String&) {
  throw Exception(u"EvaluateScript is not implemented for the Python script engine");
}

namespace IronPythonEngine {
void RegisterScriptEngine() {
  if (const auto classes = TCoreScripting::EngineClasses())
    classes->RegisterScriptEngineClass(std::make_shared<TQLIronPythonScriptEngineClass>());
}
}  // namespace IronPythonEngine

}  // namespace ql
