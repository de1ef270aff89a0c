// The managed-engine layer: its texts, the conversions it applies, and a runtime host that is not
// started.
#include "core/scripting/ManagedEngine.h"

#include <gtest/gtest.h>

#include "core/actions/Script.h"
#include "core/scripting/CLRHost.h"
#include "core/scripting/IronPythonEngine.h"

namespace ql {
namespace {

// Exercises the layer with no managed runtime started: conversions and language texts must still
// work, while what needs the runtime has to refuse with a fixed text or result. The tests share no
// state, so they can run in any order. Where a call is expected to raise inside a try block,
// ADD_FAILURE behind it reports the case where it returns normally, and the handler compares the
// exact message.
TEST(ManagedEngine, VarToBooleanIsFalseOnlyForFalseAndNoValue) {
  const std::pair<Variant, bool> cases[] = {{Variant(true), true},    {Variant(false), false}, {Variant(), false},
                                            {Variant::Null(), false}, {Variant(u""), true},    {Variant(0), true}};
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(VarToBoolean(value), expected) << ToUtf8(VarTypeAsText(value.VarType()));
}

TEST(ManagedEngine, LanguageTextsOfPython) {
  const IQLActionScriptPtr script = CreateScriptObject();
  // The header lists the parameters in the order they are added here.
  script->Params()->Add(u"Action", ptConst);
  script->Params()->Add(u"Result", ptVar);
  TQLIronPythonScriptEngineClass python;
  EXPECT_EQ(python.GetScriptHeader(u"OnRun", script->Params(), false),
            u"def OnRun(Action, Result): #NOTE : Iron Python causes memory leaks, we recommend not using Python until "
            u"further notice");
  TStringList names;
  // Just the name part reaches the header: "a=1" gives a, while "b" without a value stays whole.
  // With the prefix put before the action name, the result is ql_Run(a, b).
  names.Add(u"a=1");
  names.Add(u"b");
  EXPECT_EQ(python.GetActionDefScriptProcHeader(u"Run", u"ql_", names), u"def ql_Run(a, b):");
  EXPECT_FALSE(python.CanBeCached());
  EXPECT_EQ(python.GetCommentToken(), u"#");
}

TEST(ManagedEngine, AHostNotStartedRefusesAndOnlyMonosRuntimeStarts) {
  TOVCLRHost host;
  // The unary plus turns both lambdas into plain function pointers; without it they would have
  // different types and could not share one list.
  for (auto call : {+[](TOVCLRHost& h) { h.GetDefaultDomain(); }, +[](TOVCLRHost& h) { h.CreateDomainSetup(); }}) {
    try {
      call(host);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"CLR not loaded!");
    }
  }
  // Unlike the two calls above, a refused start does not raise: it returns false and keeps a text
  // that names the requested version.
  EXPECT_FALSE(host.Start(u"v2.0.50727", 1, 1));  // Mono runs the 4.x runtime only
  EXPECT_FALSE(host.GetIsStarted());
  EXPECT_NE(host.GetStartProblem().find(u"v2.0.50727"), String::npos) << ToUtf8(host.GetStartProblem());
  EXPECT_EQ(host.UnloadDomain(nullptr), E_FAIL);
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
  // Starting values that a syntax check would overwrite, so finding them unchanged shows the
  // engine did not report a position.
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
  // The condition itself is true, so the exception can only come from running it.
  EXPECT_THROW(engine->EvaluateScript(u"c", u"1 == 1", u"Python"), Exception);
}

}  // namespace
}  // namespace ql
