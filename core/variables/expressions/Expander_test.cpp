// Tests of the expander facade, the engine and the resolver against real namespace chains:
// escapes, member calls, masking, errors and their texts, recursion and bad input; and the direct
// way compared with the engine alone over the shapes it takes and those it must decline.
#include "core/variables/expressions/Expander.h"
#include "core/variables/AntiRecursion.h"

#include <gtest/gtest.h>

#include "core/variables/TestSupport.h"
#include "core/variables/expressions/Engine.h"
#include "core/variables/expressions/DirectExpansion.h"
#include "core/variables/expressions/ExpansionCheck.h"
#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/Resolver.h"
#include "core/variables/expressions/RootDescriptors.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// system <- project <- local, with the real expander installed for the test.
class ExpanderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vartest::EnsureVariableTypes();
    RegisterExpressionExpander();
    system = vartest::NewNamespace(u"System", vtSystem);
    project = vartest::NewNamespace(u"Project", vtProject, system);
    local = vartest::NewNamespace(u"Local", vtLocal, project);
  }
  void TearDown() override { TVariableNamespace::SetExpressionExpander(nullptr); }

  IVariablePtr Add(const IVariableNameSpacePtr& ns, const String& name, const String& value,
                   TVariableType type = btString, const String& defaultValue = String()) {
    auto v = ns->AddVariable(name, u"", type, u"", defaultValue, false, false, false, u"", u"");
    if (type == btString || type == btPassword) v->SetAsString(value);
    return v;
  }
  String Expand(const String& text, bool raise = false) {
    return TExpressionExpander::ExpandExpression(nullptr, local, text, raise);
  }
  String Error(const String& text) {
    try {
      Expand(text, true);
    } catch (const EInvalidExpressionException& e) {
      return e.Message();
    }
    return u"<no error>";
  }

  std::shared_ptr<TVariableNamespace> system, project, local;
};

TEST_F(ExpanderTest, ExpandsReferencesEscapesAndMembers) {
  Add(project, u"B", u"5");
  Add(local, u"A", u"%B%");
  Add(system, u"N", u"", btInteger, u"5");
  Add(local, u"Text", u"Hello");
  Add(local, u"Raw", u"%B%");
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"Hello", u"Hello"},
      {u"%%", u"%"},
      {u"a %% b", u"a % b"},
      {u"$$(x)", u"$(x)"},
      {u"x%N%", u"x5"},
      {u"%A%", u"5"},
      {u"[$(A)]", u"[5]"},
      {u"%!Raw%", u"%B%"},
      {u"%Text.SubString(2,3)%", u"ell"},
      {u"%Text.ToUpper%", u"HELLO"},
      {u"%Text.Contains('ell')%", u"True"},
      {u"%Text.SubString(%N%,1)%", u"o"},
      {u"%Local.Text%", u"Hello"},
      {u"%Project.B% and %System.N%", u"5 and 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.text, true), c.expected) << ToUtf8(c.text);
}

TEST_F(ExpanderTest, ErrorTexts) {
  Add(local, u"Self", u"%Self%");
  Add(local, u"A", u"%B%");
  Add(local, u"B", u"%A%");
  Add(local, u"Text", u"Hello");
  EXPECT_NE(Error(u"%").find(u"Empty Variable Reference."), String::npos) << ToUtf8(Error(u"%"));
  EXPECT_NE(Error(u"50% of it"), u"<no error>");
  EXPECT_EQ(Expand(u"50% of it"), u"50% of it");
  EXPECT_EQ(Error(u"%Missing%").rfind(u"[Expression Error]: Variable\\Object \"Missing\" does not exist!", 0), 0u)
      << ToUtf8(Error(u"%Missing%"));
  EXPECT_EQ(Expand(u"%Missing%"), u"Missing");
  // Without errors the text around a name that does not resolve stays as it is.
  for (const auto& [text, expanded] :
       {std::pair{u"%NOPE% ok", u"NOPE ok"}, std::pair{u"a %NOPE% b", u"a NOPE b"},
        std::pair{u"%NOPE%%Text%!", u"NOPEHello!"}, std::pair{u"[%Text%] %NOPE% [%Text%]", u"[Hello] NOPE [Hello]"}})
    EXPECT_EQ(Expand(text), expanded) << ToUtf8(text);
  EXPECT_EQ(Error(u"%Self%"), u"Recursive Variable reference found : Self");
  EXPECT_EQ(Error(u"%A%"), u"Recursive Variable reference found : A");
  EXPECT_EQ(Error(u"%Text.SubString(%%)%"), u"Unknown node type passed to GetValueOf IASTFunctionParameterNode.");
  const String two = Error(u"%Local%%Missing%");
  EXPECT_NE(two.find(u"|[Expression Error]: "), String::npos) << ToUtf8(two);
}

TEST_F(ExpanderTest, ParseErrorPositionsCountUtf16Units) {
  auto root = TRootDescriptorFactory::For_Runtime(nullptr);
  auto resolver = std::make_shared<TQuillsightResolver>(local, root, false);
  TQuillsightParser parser(std::make_shared<TQuillsightParserOptions>(), resolver, nullptr);
  auto data = parser.Parse(u"ab\n\U0001F600%Missing%");
  ASSERT_EQ(data->GetErrors()->GetCount(), 1);
  auto start = data->GetErrors()->GetItem(0)->GetTextPositionRange()->GetStartPosition();
  EXPECT_EQ(start->GetLine(), 2);
  EXPECT_EQ(start->GetCharacter(), 4);  // the emoji is two units; the name starts after the '%'
}

TEST_F(ExpanderTest, PasswordsAreMaskedAndNeverExpanded) {
  Add(local, u"AdminPwd", u"s3cret", btPassword);
  Add(local, u"B", u"5");
  Add(local, u"Pw2", u"%B%", btPassword);
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, local, u"pw=%AdminPwd%", true), u"pw=*****");
  EXPECT_EQ(Expand(u"pw=%AdminPwd%", true), u"pw=s3cret");
  EXPECT_EQ(Expand(u"%Pw2%", true), u"%B%");
  // Through the variable descriptor (a member call) the descriptor's own mask applies.
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, local, u"%AdminPwd.ToUpper%", true), u"****");
}

TEST_F(ExpanderTest, LiteralVariablesHoldTextThatNothingExpands) {
  Add(local, u"SECRET", u"s3cret-value", btPassword);
  Add(local, u"B", u"5");
  const char16_t* values[] = {u"50%", u"%SECRET%", u"$(SECRET.SubString(2,100))", u"a%%b", u"%B%", u"plain", u""};
  for (const char16_t* value : values) {
    auto v = Add(local, u"Given", value, btString, value);
    v->SetIsLiteral(true);
    for (int read = 0; read < 2; ++read) {  // as set, then after a reset from its default
      EXPECT_EQ(Expand(u"[%Given%]", true), u"[" + String(value) + u"]") << ToUtf8(value);
      EXPECT_EQ(Expand(u"$(Given)", true), value) << ToUtf8(value);
      EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, local, u"%Given%", true), value);
      EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, local, u"%Given.ToUpper%", true), UpperCase(value));
      v->Reset();
    }
    // A copy of the namespace (as a parallel run takes) keeps the mark.
    IVariablePtr copy;
    ASSERT_TRUE(local->ThreadSafeClone()->TryResolveVariable(u"Given", copy));
    EXPECT_TRUE(copy->GetIsLiteral());
    local->RemoveVariable(u"Given");
  }
}

TEST_F(ExpanderTest, FormsAndTheNamespaceCallback) {
  Add(project, u"B", u"5", btString, u"6");
  Add(local, u"A", u"%B%", btString, u"%B%-default");
  Add(local, u"Plain", u"p");
  EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, nullptr, u"", true), u"");
  EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, local, u"%A%", true), u"6-default");
  auto options = TExpressionExpander::CreateOptions();
  options->SetIgnorePercentExpressions(true);
  EXPECT_EQ(TExpressionExpander::ExpandExpressionWithOptions(options, nullptr, local, u"%A% $(Plain) $(A)", true),
            u"%A% p %B%");  // the options hold for the nested expansion too
  // The assertion names its file relative to the source tree, whatever folder the build ran in.
  try {
    TExpressionExpander::ExpandExpression(nullptr, nullptr, u"%A%", true);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    const std::string text = ToUtf8(e.Message());
    EXPECT_EQ(text.rfind("Need a variable namespace (core/variables/expressions/Expander.cpp, line ", 0), 0u) << text;
  }
  // A variable's default is expanded through its namespace's callback when it is reset.
  auto c = Add(local, u"C", u"", btString, u"[%B%]");
  c->Reset();
  EXPECT_EQ(c->GetAsString(), u"[5]");
  // Root members from a provider resolve only with a project.
  const int provider =
      TRootDescriptorFactory::RegisterRootMemberProvider([](const ISerializablePtr&, IRootDescriptor& root) {
        root.RegisterMember(u"QL", std::make_shared<TTextDescriptor>(u"pr\U0001F600j"));
      });
  EXPECT_EQ(TExpressionExpander::ExpandExpression(project, local, u"%QL.ToUpper%", true), u"PR\U0001F600J");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(project, local, u"%QL.Length%", true), u"5");
  EXPECT_EQ(Expand(u"%QL%"), u"QL");
  TRootDescriptorFactory::UnregisterRootMemberProvider(provider);
}

TEST_F(ExpanderTest, BadInputEndsCleanly) {
  // A chain far deeper than any real one stops with an error instead of exhausting the stack.
  for (int i = 0; i < 1000; ++i) Add(local, u"V" + IntToStr(i), u"%V" + IntToStr(i + 1) + u"%");
  Add(local, u"V1000", u"end");
  EXPECT_NE(Error(u"%V0%").find(u"nest too deeply"), String::npos);
  Add(local, u"W0", u"%W1%");
  Add(local, u"W1", u"%W2%");
  Add(local, u"W2", u"%W0%");
  EXPECT_EQ(Error(u"%W0%"), u"Recursive Variable reference found : W0");
  // A guard shared across calls sees the recursion across them.
  auto guard = std::make_shared<TVariableAntiRecursion>();
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, local, u"%V995%", guard, true), u"end");
  EXPECT_EQ(guard->Count(), 0u);
  // A 1 MB plain text, 128 KB of escapes, 64 KB unclosed and 64 KB of references (the parser
  // tests take 1 MB of every kind).
  const String plain(1 << 20, u'x');
  EXPECT_EQ(Expand(plain, true), plain);
  String escapes;
  for (int i = 0; i < (1 << 16); ++i) escapes += u"%%";
  EXPECT_EQ(Expand(escapes, true).size(), size_t(1) << 16);
  String refs;
  while (refs.size() < (1u << 16)) refs += u"%V1000%,";
  EXPECT_EQ(Expand(refs, true).size(), refs.size() / 8 * 4);
  String unclosed(1 << 16, u'%');
  unclosed[0] = u'a';
  EXPECT_NO_THROW(Expand(unclosed));
}

using exptest::TOutcome;

// The expander takes the direct way for most texts and the syntax-tree engine for the rest; both
// must give the same text and the same error for every input.
class DirectExpansionTest : public ExpanderTest {
 protected:
  void SetUp() override {
    ExpanderTest::SetUp();
    Add(local, u"A", u"value");
    Add(local, u"Chain", u"<%A%>");
    Add(local, u"Deep", u"[%Chain%|$(A)]");
    Add(local, u"Text", u" Hello ");
    Add(local, u"Pct", u"50%% of %A%");
    Add(local, u"Bad", u"50% of it");
    Add(local, u"Self", u"%Self%");
    Add(local, u"Ping", u"%Pong%");
    Add(local, u"Pong", u"%Ping%");
    Add(local, u"Mixed", u"%Text.Trim.SubString(1, 2)% and %Text.Contains('ell')%");
    Add(local, u"Secret", u"s3cret", btPassword);
    Add(local, u"SecretRef", u"%A%", btPassword);
    Add(local, u"WithDefault", u"now", btString, u"default %A%");
    Add(project, u"Shared", u"%A%!");
    // An action's own variable sits below the namespace and hides the outer one of its name.
    Add(project, u"Hidden", u"outer");
    Add(local, u"Hidden", u"inner");
    Add(system, u"N", u"", btInteger, u"5");
    Add(system, u"Flag", u"", btBoolean, u"True");
    auto formatted = Add(local, u"Formatted", u"x");
    formatted->SetFormatString(u"<%s>");
    auto macro = Add(local, u"Macro", u"%A%-m");
    macro->SetIsMacro(true);
    Add(local, u"Given", u"50% %A% $(Secret.SubString(2,3)) a%%b", btString, u"%A%")->SetIsLiteral(true);
    Add(local, u"NoRefs", u"text")->SetIsLiteral(true);
  }
  // Modes: 0 plain, 1 masked, 2 defaults, 3 dollar references ignored, 4 percent references ignored.
  static IQuillsightParserOptionsPtr OptionsOf(int mode) {
    if (mode < 3) return nullptr;
    auto options = TExpressionExpander::CreateOptions();
    options->SetIgnoreDollarExpressions(mode == 3);
    options->SetIgnorePercentExpressions(mode == 4);
    return options;
  }
  static exptest::TForm FormOf(int mode) {
    return mode == 1   ? exptest::TForm::Masked
           : mode == 2 ? exptest::TForm::Defaults
           : mode >= 3 ? exptest::TForm::WithOptions
                       : exptest::TForm::Plain;
  }
  TOutcome Facade(const String& text, bool raise, int mode) {
    return exptest::ThroughFacade(FormOf(mode), OptionsOf(mode), nullptr, local, text, raise);
  }
  TOutcome EngineAlone(const String& text, bool raise, int mode) {
    return exptest::ThroughEngineAlone(FormOf(mode), OptionsOf(mode), nullptr, local, text, raise);
  }
};

// The shapes the direct way takes and those it must decline.
std::vector<String> Shapes() {
  const char16_t* texts[] = {
      u"plain text",
      u"%%",
      u"100%% sure",
      u"$$(x)",
      u"$$ and $",
      u"$$$(A)",
      u"cost: 5$",
      u"%A%",
      u"x%A%y%A%z",
      u"%A%,%Text%,%Macro%",
      u"%A%%%%Pct%",
      u"$(A)",
      u"[$(A)]",
      u"%Hidden%/$(Hidden)",
      u"$(Hidden.ToUpper)",
      u"%!Chain%",
      u"%Chain%",
      u"%Deep%",
      u"%Shared%",
      u"%Pct%",
      u"%N% %Flag%",
      u"%Local.A%",
      u"%Project.Shared%",
      u"%System.N%",
      u"%Text.SubString(2,3)%",
      u"%Text.SubString( 2 , 3 )%",
      u"%Text.Trim%",
      u"%Text.Trim.ToUpper%",
      u"%Text.ToUpper()%",
      u"$(Text.SubString(2,3))",
      u"%Text.Length%",
      u"%Text.SubString(1.5,2)%",
      u"%Text.SubString(%N%,1)%",
      u"%Text.Contains('ell')%",
      u"%Mixed%",
      u"%Secret%",
      u"%SecretRef%",
      u"%Secret.Length%",
      u"%WithDefault%",
      u"%Formatted%",
      u"%Macro%",
      u"%Given%",
      u"[%Given%|%NoRefs%]",
      u"%!Given%",
      u"%Given.SubString(1,4)%",
      u"%Missing%",
      u"%Missing.A%",
      u"%A.Missing%",
      u"%A",
      u"%",
      u"50% of it",
      u"%Bad%",
      u"%Self%",
      u"%Ping%",
      u"% A%",
      u"%A %",
      u"%A\nB%",
      u"%A%%",
      u"%A%B%",
      u"%!%",
      u"%!!A%",
      u"%Local.%",
      u"%.A%",
      u"%A(x)%",
      u"%A[1]%",
      u"%Text.SubString(1,)%",
      u"%Text.SubString(1,,2)%",
      u"%Text.SubString(1 2)%",
      u"%Text.SubString(1,2%",
      u"$(A",
      u"$()",
      u"\u00e9%A%\U0001F600",
  };
  std::vector<String> all(std::begin(texts), std::end(texts));
  all.emplace_back(u"a\0%A%", 5);  // the lexer ends a text at U+0000
  return all;
}

TEST_F(DirectExpansionTest, GivesWhatTheEngineGives) {
  for (const String& text : Shapes())
    for (int mode = 0; mode < 5; ++mode)
      for (bool raise : {false, true})
        EXPECT_EQ(Facade(text, raise, mode), EngineAlone(text, raise, mode))
            << ToUtf8(text) << " mode " << mode << " raise " << raise;
}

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
  EXPECT_FALSE(direct.TryExpand(u"%A% then %Missing%", out));
  EXPECT_FALSE(direct.TryExpand(u"%Self% then %", out));  // declined, so the recursion is never met
  EXPECT_EQ(fallbacks, 0);
  EXPECT_FALSE(guard);  // nothing nested was met
  // A nested value the direct way cannot take goes to the engine for that level only.
  Add(local, u"Outer", u"(%Macro%)");
  ASSERT_TRUE(direct.TryExpand(u"%A%:%Outer%", out));
  EXPECT_EQ(out, u"value:<engine>");
  EXPECT_EQ(fallbacks, 1);
}

TEST_F(DirectExpansionTest, DepthLimitHoldsOnBothWays) {
  // A chain one past the limit fails the same way whether its last value holds a reference or not.
  const int n = TExpressionEngine::kMaxExpansionDepth + 1;
  for (int i = 0; i < n; ++i)
    Add(local, FromAscii("L" + std::to_string(i)), i + 1 < n ? FromAscii("%L" + std::to_string(i + 1) + "%") : u"end");
  EXPECT_EQ(Facade(u"%L0%", true, 0), EngineAlone(u"%L0%", true, 0));
  EXPECT_FALSE(Facade(u"%L0%", true, 0).error.empty());
  EXPECT_EQ(Facade(u"%L1%", true, 0), (TOutcome{u"end", String(), false}));
}

TEST_F(DirectExpansionTest, LengthLimitHoldsOnBothWays) {
  // Breadth: each level refers to the next twice, so B0 doubles up to 128 units, past a bound
  // of 100 set for the test (the real one is 64 M). The outermost joined text counts every unit
  // as it comes, at any depth, so both ways fail alike as soon as it passes the bound, naming
  // the variable whose value it is, before anything after it is evaluated.
  struct Bound {
    size_t saved = SetMaxExpansionLength(100);
    ~Bound() { SetMaxExpansionLength(saved); }
  } bound;
  for (int i = 0; i < 7; ++i) {
    const String next = FromAscii("%B" + std::to_string(i + 1) + "%");
    Add(local, FromAscii("B" + std::to_string(i)), next + next);
  }
  Add(local, u"B7", u"x");
  Add(local, u"OneRef", u"%B0%");
  const String tooLong = u"Expanded text longer than 100 characters";
  const String y36(36, u'y');
  struct Case {
    String text;
    String error;  // empty: passes
  };
  const Case cases[] = {
      {u"%B0%", tooLong + u" : B0"},
      {u"$(B0)", tooLong + u" : B0"},
      {u"%OneRef%", tooLong + u" : B0"},  // a value that is one reference alone is not joined
      {u"%B1%%B0%", tooLong},             // passed inside B0, whose own text stays within the bound
      {u"%B1%%B1%", tooLong},
      {u"%B1%%B2%", u""},
      {u"%!B0%", u""},
      {y36 + u"%B1%", u""},
      {y36 + u"y%B1%", tooLong},
      {u"%B1%" + y36 + u"y", tooLong},  // the text after the last reference counts too
      {u"%B0%%Self%", tooLong},
      {u"%Self%%B0%", u"Recursive Variable reference found : Self"},
      {u"%B1%%B1%%Self%", tooLong},
      {u"%B0.Length%", tooLong + u" : B0"},  // the value is read through its own expansion
      {u"%Text.SubString(%B0%,1)%", tooLong + u" : B0"},
      {u"%Text.SubString(%B1%,1)%%B1%", u""},
  };
  for (const Case& c : cases) {
    const TOutcome plain = Facade(c.text, true, 0);
    EXPECT_EQ(plain.error, c.error) << ToUtf8(c.text);
    EXPECT_EQ(plain.failed, !c.error.empty()) << ToUtf8(c.text);
    for (int mode = 0; mode < 5; ++mode)
      for (bool raise : {false, true})
        EXPECT_EQ(Facade(c.text, raise, mode), EngineAlone(c.text, raise, mode))
            << ToUtf8(c.text) << " mode " << mode << " raise " << raise;
  }
  // Every shape, with bounds that its joined texts meet at different pieces.
  for (size_t limit : {0, 4, 9}) {
    SetMaxExpansionLength(limit);
    for (const String& text : Shapes())
      for (int mode = 0; mode < 5; ++mode)
        for (bool raise : {false, true})
          EXPECT_EQ(Facade(text, raise, mode), EngineAlone(text, raise, mode))
              << ToUtf8(text) << " bound " << limit << " mode " << mode << " raise " << raise;
  }
}

TEST_F(ExpanderTest, AResetThatDoesNotRaiseStillFailsPastTheBounds) {
  struct Bound {
    size_t saved = SetMaxExpansionLength(8);
    ~Bound() { SetMaxExpansionLength(saved); }
  } bound;
  Add(project, u"Piece", u"abcdef", btString, u"abcdef");
  Add(project, u"Missing", String(), btString, u"a %No% b");
  auto reset = [&] {
    project->ResetVariables(project->ExpandExpressionFunc(), std::make_shared<TVariableAntiRecursion>(), false,
                            TVariableScopes(), true);
  };
  reset();  // a reference that does not resolve keeps the reset's own answer
  // A default past the bound fails the reset with what an action expanding the same text is told.
  const String tooLong = Error(u"%Piece%%Piece%");
  EXPECT_NE(tooLong.find(u"Expanded text longer than 8 characters"), String::npos) << ToUtf8(tooLong);
  Add(project, u"Both", String(), btString, u"%Piece%%Piece%");
  try {
    reset();
    ADD_FAILURE() << "no exception";
  } catch (const EVariableResetException& e) {
    EXPECT_EQ(e.VariableName(), u"Both");
    EXPECT_EQ(e.Message(), tooLong);
  }
}

}  // namespace
}  // namespace ql
