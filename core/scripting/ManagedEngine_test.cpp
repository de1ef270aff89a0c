// The managed-engine layer without a managed runtime: its texts, the conversions it applies, and
// the failures that stand where the runtime is missing.
#include "core/scripting/ManagedEngine.h"

#include <gtest/gtest.h>

#include "core/actions/Script.h"
#include "core/scripting/CLRHost.h"
#include "core/scripting/IronPythonEngine.h"
#include "core/scripting/PowerShellEngine.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

TEST(ManagedEngine, VarToBooleanIsFalseOnlyForFalseAndNoValue) {
  const std::pair<Variant, bool> cases[] = {{Variant(true), true},    {Variant(false), false}, {Variant(), false},
                                            {Variant::Null(), false}, {Variant(u""), true},    {Variant(0), true}};
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(VarToBoolean(value), expected) << ToUtf8(VarTypeAsText(value.VarType()));
}

TEST(ManagedEngine, LanguageTextsOfPowerShellAndPython) {
  const IQLActionScriptPtr script = CreateScriptObject();
  script->Params()->Add(u"Action", ptConst);
  script->Params()->Add(u"Result", ptVar);
  TQLPowerShellScriptEngineClass powerShell;
  TQLIronPythonScriptEngineClass python;
  EXPECT_EQ(powerShell.GetScriptHeader(u"OnRun", script->Params(), false), u"Parameters : $Action, $Result");
  EXPECT_EQ(powerShell.GetScriptHeader(u"OnRun", CreateScriptObject()->Params(), false), u"");
  EXPECT_EQ(python.GetScriptHeader(u"OnRun", script->Params(), false),
            u"def OnRun(Action, Result): #NOTE : Iron Python causes memory leaks, we recommend not using Python until "
            u"further notice");
  TStringList names;
  names.Add(u"a=1");
  names.Add(u"b");
  EXPECT_EQ(python.GetActionDefScriptProcHeader(u"Run", u"ql_", names), u"def ql_Run(a, b):");
  EXPECT_EQ(powerShell.GetActionDefScriptFunctionHeader(u"Run", u"ql_", names), u"");
  EXPECT_FALSE(python.CanBeCached());
  EXPECT_EQ(python.GetCommentToken(), u"#");
}

TEST(ManagedEngine, WithoutAManagedRuntimeTheHostAndCacheReportTheirFailures) {
  testsupport::TTempFolder folder;
  testsupport::TEnvironmentOverride env;
  env.Set("QL_MACHINE_DIR", folder.Str());
  env.Set("QL_USER_DIR", folder.Str());
  TOVCLRHost host;
  EXPECT_FALSE(host.Start(u"v4.0.30319", 1, 1));
  EXPECT_FALSE(host.GetIsStarted());
  try {
    host.GetDefaultDomain();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"CLR not loaded!");
  }
  TQLAssemblyCache cache(true);
  EXPECT_THROW(cache.Initialize(), Exception);  // ".NET Framework v4.0 not found."
  EXPECT_EQ(cache.GetAppDomain(), nullptr);
  EXPECT_EQ(cache.GetAssembly(u"DADUVive.dll"), nullptr);
  EXPECT_EQ(TQLAssemblyCache::AssemblyKey(u"DADUVive.dll"), u"DADUVive");
  EXPECT_EQ(TQLAssemblyCache::AssemblyKey(u"DADUVive"), u"DADUVive");
  EXPECT_EQ(TQLAssemblyCache::AssemblyKey(u"Tools, Version=1.0.0.0"), u"Tools, Version=1.0.0.0");
  auto powerShell = std::make_shared<TQLPowerShellScriptEngineClass>();
  try {
    powerShell->Create();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Error loading DADUVive assembly!");
  }
}

TEST(ManagedEngine, ACLRErrorIsReportedInThreeLines) {
  const ECLRException error(u"File not found", u"mscorlib", u"at Load()");
  const std::vector<String> expected = {u"File not found", u"Source     : mscorlib", u"StackTrace : at Load()"};
  EXPECT_EQ(error.ReportLines(), expected);
  EXPECT_EQ(error.Clone(u"more").Message(), u"File not found more");
  EXPECT_EQ(error.Clone().Message(), u"File not found");
}

TEST(ManagedEngine, ThePythonEngineChecksNothingAndTakesNoItems) {
  auto engine = std::dynamic_pointer_cast<TQLIronPythonScriptEngine>(
      std::make_shared<TQLIronPythonScriptEngineClass>()->Create());
  ASSERT_NE(engine, nullptr);
  int32_t line = 7, column = 8;
  String message = u"kept";
  EXPECT_TRUE(engine->CheckScriptSyntax(u"this is not python", line, column, message, false));
  EXPECT_EQ(line, 7);
  EXPECT_EQ(message, u"kept");
  try {
    engine->AddItem(u"x", nullptr, false);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"AddITem not implemented on this script engine");
  }
  Variant result;
  String errorText;
  EXPECT_THROW(engine->EvaluateScript(u"c", u"1 == 1", u"Python"), Exception);
}

}  // namespace
}  // namespace ql
