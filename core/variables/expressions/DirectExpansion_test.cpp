// The expander takes the direct way for most texts and the syntax-tree engine for the rest; both
// must give the same text and the same error for every input. These cases compare the facade with
// the engine alone, over the shapes the direct way takes and those it must decline.
#include "core/variables/expressions/DirectExpansion.h"

#include <gtest/gtest.h>

#include "core/variables/TestSupport.h"
#include "core/variables/expressions/Engine.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/RootDescriptors.h"

namespace ql {
namespace {

// What one expansion came to. Catch fills exactly one side on purpose: a returned text leaves the
// error empty, and a raised exception leaves the text empty, so comparing both fields also tells
// an empty result from a failure.
struct TOutcome {
  String text;
  String error;
  bool operator==(const TOutcome&) const = default;
};

class DirectExpansionTest : public ::testing::Test {
 protected:
  // The namespaces are chained Local to Project to System, so an unqualified name can be met at
  // each level. Shared sits in Project but refers to A, which only Local holds; both ways must
  // therefore agree on where a nested name is looked up.
  void SetUp() override {
    vartest::EnsureVariableTypes();
    RegisterExpressionExpander();
    system = vartest::NewNamespace(u"System", vtSystem);
    project = vartest::NewNamespace(u"Project", vtProject, system);
    local = vartest::NewNamespace(u"Local", vtLocal, project);
    Add(local, u"A", u"value");
    Add(local, u"Chain", u"<%A%>");
    Add(local, u"Deep", u"[%Chain%|$(A)]");
    Add(local, u"Text", u" Hello ");
    Add(local, u"Pct", u"50%% of %A%");
    // The lone percent sign makes this stored value a text with a broken reference, so the error
    // arises one level down, not in the text a case passes in.
    Add(local, u"Bad", u"50% of it");
    // Self refers to itself, while Ping and Pong refer to each other: a cycle of one step and a
    // cycle of two.
    Add(local, u"Self", u"%Self%");
    Add(local, u"Ping", u"%Pong%");
    Add(local, u"Pong", u"%Ping%");
    Add(local, u"Mixed", u"%Text.Trim.SubString(1, 2)% and %Text.Contains('ell')%");
    Add(local, u"Secret", u"s3cret", btPassword);
    Add(local, u"SecretRef", u"%A%", btPassword);
    Add(local, u"WithDefault", u"now", btString, u"default %A%");
    Add(project, u"Shared", u"%A%!");
    Add(system, u"N", u"", btInteger, u"5");
    Add(system, u"Flag", u"", btBoolean, u"True");
    auto formatted = Add(local, u"Formatted", u"x");
    formatted->SetFormatString(u"<%s>");
    auto macro = Add(local, u"Macro", u"%A%-m");
    macro->SetIsMacro(true);
  }
  // The expander is a static of TVariableNamespace and would outlive the fixture, so it is taken
  // out again after each test.
  void TearDown() override { TVariableNamespace::SetExpressionExpander(nullptr); }

  IVariablePtr Add(const IVariableNameSpacePtr& ns, const String& name, const String& value,
                   TVariableType type = btString, const String& defaultValue = String()) {
    auto v = ns->AddVariable(name, u"", type, u"", defaultValue, false, false, false, u"", u"");
    // Only text and password variables get the given value. For other types it is ignored, and N
    // and Flag rest on their default values alone.
    if (type == btString || type == btPassword) v->SetAsString(value);
    return v;
  }

  template <class F>
  static TOutcome Catch(F&& f) {
    // Only Exception and its descendants become an outcome; anything else leaves the helper and
    // fails the test.
    try {
      return {f(), String()};
    } catch (const Exception& e) {
      return {String(), e.Message()};
    }
  }
  // Modes: 0 plain, 1 masked, 2 defaults, 3 dollar references ignored, 4 percent references ignored.
  static IQuillsightParserOptionsPtr OptionsOf(int mode) {
    // Null stands for modes 0 to 2, which need no options; Facade then picks its entry point by
    // mode, and EngineAlone hands the null to the engine.
    if (mode < 3) return nullptr;
    auto options = TExpressionExpander::CreateOptions();
    options->SetIgnoreDollarExpressions(mode == 3);
    options->SetIgnorePercentExpressions(mode == 4);
    return options;
  }
  // Runs the text through the public entry points, where the direct way may be taken. The options
  // are asked for first, because modes 3 and 4 have an entry point of their own.
  TOutcome Facade(const String& text, bool raise, int mode) {
    const bool mask = mode == 1, defaults = mode == 2;
    return Catch([&] {
      if (auto options = OptionsOf(mode))
        return TExpressionExpander::ExpandExpressionWithOptions(options, nullptr, local, text, raise);
      if (mask) return TExpressionExpander::SafeExpandExpression(nullptr, local, text, raise);
      if (defaults) return TExpressionExpander::ExpandExpressionDefault(nullptr, local, text, raise);
      return TExpressionExpander::ExpandExpression(nullptr, local, text, raise);
    });
  }
  // Builds the engine by hand, so the direct way cannot take part at the top level. Resolver,
  // root, guard and engine are new for each call, so a failed expansion leaves nothing behind for
  // the next case.
  TOutcome EngineAlone(const String& text, bool raise, int mode) {
    const bool mask = mode == 1, defaults = mode == 2;
    return Catch([&] {
      auto root = TRootDescriptorFactory::For_Runtime(nullptr);
      auto resolver = std::make_shared<TQuillsightResolver>(local, root, mask);
      auto guard = std::make_shared<TVariableAntiRecursion>();
      TExpressionEngine engine(OptionsOf(mode), resolver, local, root, guard, mask);
      IDescriptorPtr d = defaults ? engine.ExpandExpressionDefaults(text, guard, raise)
                                  : engine.ExpandExpression(text, guard, raise);
      // An expansion that failed without raising can leave no descriptor; it counts as an empty
      // text.
      return d ? d->ToString() : String();
    });
  }

  std::shared_ptr<TVariableNamespace> system, project, local;
};

TEST_F(DirectExpansionTest, GivesWhatTheEngineGives) {
  const char16_t* texts[] = {
      u"plain text", u"%%", u"100%% sure", u"$$(x)", u"$$ and $", u"$$$(A)", u"cost: 5$", u"%A%", u"x%A%y%A%z",
      u"$(A)", u"[$(A)]", u"%!Chain%", u"%Chain%", u"%Deep%", u"%Shared%", u"%Pct%", u"%N% %Flag%",
      u"%Local.A%", u"%Project.Shared%", u"%System.N%", u"%Text.SubString(2,3)%", u"%Text.SubString( 2 , 3 )%",
      u"%Text.Trim%", u"%Text.Trim.ToUpper%", u"%Text.ToUpper()%", u"$(Text.SubString(2,3))",
      u"%Text.Length%", u"%Text.SubString(1.5,2)%", u"%Text.SubString(%N%,1)%", u"%Text.Contains('ell')%",
      u"%Mixed%", u"%Secret%", u"%SecretRef%", u"%Secret.Length%", u"%WithDefault%", u"%Formatted%",
      u"%Macro%", u"%Missing%", u"%Missing.A%", u"%A.Missing%", u"%A", u"%", u"50% of it", u"%Bad%",
      u"%Self%", u"%Ping%", u"% A%", u"%A %", u"%A\nB%", u"%A%%", u"%A%B%", u"%!%", u"%!!A%",
      u"%Local.%", u"%.A%", u"%A(x)%", u"%A[1]%", u"%Text.SubString(1,)%", u"%Text.SubString(1,,2)%",
      u"%Text.SubString(1 2)%", u"%Text.SubString(1,2%", u"$(A", u"$()", u"\u00e9%A%\U0001F600",
  };
  std::vector<String> all(std::begin(texts), std::end(texts));
  // The length is given because a plain literal would be cut at the zero character: a, the zero
  // and the three characters of the reference make 5.
  all.emplace_back(u"a\0%A%", 5);  // the lexer ends a text at U+0000
  // Each text is compared ten times: five modes, each with errors raised and with errors
  // swallowed.
  for (const String& text : all)
    for (int mode = 0; mode < 5; ++mode)
      for (bool raise : {false, true})
        EXPECT_EQ(Facade(text, raise, mode), EngineAlone(text, raise, mode))
            << ToUtf8(text) << " mode " << mode << " raise " << raise;
}

// Uses the class without the facade, with a counting fallback and an empty guard slot, so that the
// test can see whether a nested level was entered.
TEST_F(DirectExpansionTest, DeclinesBeforeReadingAnyValue) {
  int fallbacks = 0;
  IVariableAntiRecursionPtr guard;
  TDirectExpansion::TSettings settings;
  settings.NameSpace = local.get();
  settings.Guard = &guard;
  TDirectExpansion direct(settings, nullptr, [&](const String&) {
    ++fallbacks;
    return String(u"<engine>");
  });
  String out;
  // The first reference is good and the second is not; the whole text must be declined, not
  // expanded halfway.
  EXPECT_FALSE(direct.TryExpand(u"%A% then %Missing%", out));
  EXPECT_FALSE(direct.TryExpand(u"%Self% then %", out));  // declined, so the recursion is never met
  EXPECT_EQ(fallbacks, 0);
  EXPECT_FALSE(guard);  // nothing nested was met
  // A nested value the direct way cannot take goes to the engine for that level only.
  Add(local, u"Outer", u"(%Macro%)");
  // A is taken directly. The value of Outer goes to the fallback as a whole, parentheses included,
  // which is why they are missing from the expected text.
  ASSERT_TRUE(direct.TryExpand(u"%A%:%Outer%", out));
  EXPECT_EQ(out, u"value:<engine>");
  EXPECT_EQ(fallbacks, 1);
}

TEST_F(DirectExpansionTest, DepthLimitHoldsOnBothWays) {
  // A chain one past the limit fails the same way whether its last value holds a reference or not.
  const int n = TExpressionEngine::kMaxExpansionDepth + 1;
  // Each variable refers to the next and the last holds plain text. With a limit of 3, n would be
  // 4: L0 leads through L1 and L2 to L3, which is four nested values.
  for (int i = 0; i < n; ++i)
    Add(local, FromAscii("L" + std::to_string(i)), i + 1 < n ? FromAscii("%L" + std::to_string(i + 1) + "%") : u"end");
  EXPECT_EQ(Facade(u"%L0%", true, 0), EngineAlone(u"%L0%", true, 0));
  EXPECT_FALSE(Facade(u"%L0%", true, 0).error.empty());
  // Starting one link later gives exactly as many levels as the limit allows, so this chain must
  // still expand.
  EXPECT_EQ(Facade(u"%L1%", true, 0), (TOutcome{u"end", String()}));
}

}  // namespace
}  // namespace ql
