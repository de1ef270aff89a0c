// The engine provider's pool and class registry, and the helper's texts, over a fake language.
#include "core/scripting/Provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/actions/TestSupport.h"
#include "core/scripting/Helper.h"

namespace ql {
namespace {

// Tests the pool and registry with engines that run nothing and merely count how often they are
// allocated and released. The fake class takes its language and its cacheable flag from the
// constructor, so one type can stand for both pooled and unpooled languages. The fixture registers
// three such classes on a fresh provider for each test, and its Get helper returns the fake type
// so that the counters can be read. The helper tests at the end work on engines directly, without
// a provider.
class TFakeEngine final : public TQLScriptEngine {
 public:
  using TQLScriptEngine::TQLScriptEngine;
  bool Evaluate(const String&) override { return true; }
  bool EvaluateScript(const String&, const String&, const String&) override { return true; }
  bool ExecuteScript(const String&, Variant&, const String&, String&) override { return true; }
  bool IsRunning() const override { return false; }
  void InterruptScript() override {}
  void EngineAllocated() override { ++Allocated; }
  void EngineReleased() override { ++Released; }
  int Allocated = 0, Released = 0;
};

// Create passes shared_from_this to the engine, so even a test that needs no provider has to build
// the class with make_shared.
class TFakeClass final : public TQLScriptEngineClass, public std::enable_shared_from_this<TFakeClass> {
 public:
  TFakeClass(String language, bool cached) : FLanguage(std::move(language)), FCached(cached) {}
  std::shared_ptr<TQLScriptEngine> Create() const override { return std::make_shared<TFakeEngine>(shared_from_this()); }
  String EngineLanguage() const override { return FLanguage; }
  bool CanBeCached() const override { return FCached; }
  String GetScriptFooter() const override { return u"end " + FLanguage; }
  String GetScriptFunctionFooter() const override { return u"}"; }
  String GetScriptHeader(const String& procName, const IQLActionScriptParamsPtr&, bool) const override {
    return u"function " + procName;
  }
  String GetActionDefScriptProcHeader(const String&, const String&, const TStringList&) const override { return {}; }
  String GetActionDefScriptFunctionHeader(const String&, const String&, const TStringList&) const override {
    return {};
  }
  String GetCommentToken() const override { return u"//"; }

 private:
  String FLanguage;
  bool FCached;
};

struct Pool : ::testing::Test {
  void SetUp() override {
    provider.RegisterScriptEngineClass(std::make_shared<TFakeClass>(u"Pooled", true));
    provider.RegisterScriptEngineClass(std::make_shared<TFakeClass>(u"Managed", false));
    provider.RegisterScriptEngineClass(std::make_shared<TFakeClass>(u"POOLED", false));  // the first class wins
  }
  std::shared_ptr<TFakeEngine> Get(const String& language, bool forceNew = false) {
    return std::dynamic_pointer_cast<TFakeEngine>(provider.GetScriptEngine(language, forceNew));
  }
  TQLScriptEngineProvider provider;
};

TEST_F(Pool, FindsClassesWithoutCaseAndAnswersNoneForOtherLanguages) {
  // Being cacheable proves that the first class answered: the later "POOLED" matches the same name
  // but is not cacheable.
  EXPECT_TRUE(provider.GetScriptEngineClass(u"pooled")->CanBeCached());
  TStringList languages;
  provider.GetScriptLanguages(languages);
  EXPECT_EQ(languages.CommaText(), u"Pooled,Managed");
  // The class lookup comes before the pool is considered, so forceNew must make no difference to
  // the error.
  for (bool forceNew : {false, true}) {
    try {
      provider.GetScriptEngine(u"JavaScript", forceNew);
      ADD_FAILURE() << "no class is registered for the language";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                u"No script engine registered for language : JavaScript (the languages are: Pooled, Managed)");
    }
  }
}

TEST_F(Pool, ReusesIdleEnginesUpToFourAndNeverPoolsManagedOnes) {
  auto first = Get(u"pooled");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Allocated, 1);
  // Both flags are set so that the release below has something to reset.
  first->SetDisableDebugger(true);
  first->SetDisableVariables(true);
  provider.ReleaseScriptEngine(first, true);
  EXPECT_EQ(first->Released, 1);
  EXPECT_FALSE(first->GetDisableDebugger());
  EXPECT_FALSE(first->GetDisableVariables());
  EXPECT_EQ(provider.IdleCount(), 1u);

  auto forced = Get(u"Pooled", true);  // force new leaves the idle one where it is
  EXPECT_NE(forced, first);
  EXPECT_EQ(provider.IdleCount(), 1u);
  // The idle engine comes back although the case differs from the registered name, which leaves
  // the pool empty.
  EXPECT_EQ(Get(u"POOLED"), first);
  EXPECT_EQ(first->Allocated, 2);
  EXPECT_EQ(provider.IdleCount(), 0u);

  auto managed = Get(u"Managed");
  provider.ReleaseScriptEngine(managed, true);
  EXPECT_EQ(provider.IdleCount(), 0u);
  // The variable still holds the released engine, so its address cannot be reused and the
  // comparison really shows a new object.
  EXPECT_NE(Get(u"Managed"), managed);

  std::vector<std::shared_ptr<TFakeEngine>> engines;
  // Five engines are out at once and the pool is empty, so releasing them fills it to four and the
  // fifth is dropped.
  for (int i = 0; i < 5; ++i) engines.push_back(Get(u"Pooled", true));
  for (const auto& e : engines) provider.ReleaseScriptEngine(e, true);
  EXPECT_EQ(provider.IdleCount(), TQLScriptEngineProvider::kMaxIdleEngines);
  auto kept = Get(u"Pooled");
  // Taking one engine lowers the idle count from 4 to 3, and a release without pooling leaves it
  // at 3.
  provider.ReleaseScriptEngine(kept, false);  // not asked back to the pool
  EXPECT_EQ(provider.IdleCount(), TQLScriptEngineProvider::kMaxIdleEngines - 1);
}

TEST_F(Pool, FindsTheBusyEngineOfAnAction) {
  IQLActionPtr action = acttest::Make<acttest::TTestCommentAction>();
  auto engine = Get(u"Pooled");
  // The engine is already busy here but has no action, so the search must pass over it.
  EXPECT_EQ(provider.GetEngineForAction(action), nullptr);
  engine->SetAction(action);
  EXPECT_EQ(provider.GetEngineForAction(action), engine);
  provider.ReleaseScriptEngine(engine, true);
  // The test's own pointer keeps the engine readable; the release has cleared its action even
  // though the engine went to the pool.
  EXPECT_EQ(engine->GetAction(), nullptr);
  EXPECT_EQ(provider.GetEngineForAction(action), nullptr);
}

TEST(ScriptEngineHelpers, LanguageNamesAndParameterStrings) {
  EXPECT_TRUE(IsScriptLanguage(u"vbscript", u"VBScript"));
  // Names are compared apart from case, not by language family, so JScript is not an alias of
  // JavaScript.
  EXPECT_FALSE(IsScriptLanguage(u"JScript", u"JavaScript"));
  TStringList params;
  // Values are cut off at the equals sign, and "Flag", which has none, is passed on whole.
  params.SetText(u"Name=value\r\nFlag\r\nCount=3");
  EXPECT_EQ(GenerateParameterString(params, u", "), u"Name, Flag, Count");
  EXPECT_EQ(GenerateParameterString(TStringList(), u", "), u"");
}

TEST(ScriptEngineHelpers, EngineLockIsABusyFlag) {
  TFakeEngine engine(std::make_shared<TFakeClass>(u"Pooled", true));
  EXPECT_FALSE(engine.GetLocked());
  engine.Lock();
  EXPECT_TRUE(engine.GetLocked());
  engine.UnLock();
  EXPECT_FALSE(engine.GetLocked());
  // The engine has no language of its own to set here: the name comes from the class it was made
  // with.
  EXPECT_EQ(engine.GetLanguage(), u"Pooled");
}

TEST(ScriptEngineHelpers, AnotherThreadWaitsForTheEngineLockAndTheHolderMayTakeItAgain) {
  TFakeEngine engine(std::make_shared<TFakeClass>(u"Pooled", true));
  engine.Lock();
  // The lock counts its holder's calls, so two Lock calls need two UnLock calls.
  engine.Lock();  // the holder again, as a script run inside a locked callback does
  std::atomic<bool> taken{false};
  std::thread other([&] {
    TQLScriptEngine::TLockGuard guard(engine);
    taken = true;
  });
  // Gives the other thread time to reach the lock. If it is slow, the check below still passes, so
  // the wait cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load());
  engine.UnLock();
  EXPECT_FALSE(taken.load());  // still held once
  engine.UnLock();
  // Joining first ensures the other thread has set the flag and its guard has released the lock
  // before both are checked.
  other.join();
  EXPECT_TRUE(taken.load());
  EXPECT_FALSE(engine.GetLocked());
}

}  // namespace
}  // namespace ql
