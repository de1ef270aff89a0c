// Tests of the expression parser: trees of the reference forms, every reported error with its
// message and position, the options, and bad input (deep nesting, large texts).
#include "core/variables/expressions/Parser.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "core/variables/expressions/ParserFakes.h"

namespace ql {
namespace {

using Type = TQuillsightASTNodeType;
using Err = TQuillsightParserErrorType;

// Compact tree text: Type[name or value]@start-end(children) (no end where none is set); '!' marks a raw reference, '#'
// an invalid one, '+' a variable expression with its variable set.
std::string Dump(TQuillsightNode& node) {
  // The markers come in a fixed order: kind, "!", "+", "#", then the bracketed text, the position
  // and the children. The expected strings must keep that order.
  std::string s;
  const Type type = node.GetNodeType();
  s += ToUtf8(EnumTypeInfo<Type>().NameOf(static_cast<int>(type)));
  if (auto* v = dynamic_cast<IASTVariableExpressionNode*>(&node)) {
    if (!v->GetExpandExpression()) s += "!";
    if (v->GetVariable()) s += "+";
  }
  if (auto* q = dynamic_cast<IASTQuillsightNode*>(&node); q && q->GetIsInvalid()) s += "#";
  if (auto* n = dynamic_cast<IASTNameNode*>(&node)) s += "[" + ToUtf8(n->GetName()) + "]";
  if (auto* f = dynamic_cast<IASTFunctionExpressionNode*>(&node)) s += "[" + ToUtf8(f->GetName()) + "]";
  if (auto* l = dynamic_cast<IASTLiteralNode*>(&node)) s += "[" + ToUtf8(l->GetStringLiteral()) + "]";
  if (auto* e = dynamic_cast<IASTEscapedNode*>(&node)) s += "[" + ToUtf8(e->GetUnEscapedValue()) + "]";
  // Parameters and literals print no position, so the expected trees do not check theirs. The
  // expressions nested in a parameter do print one.
  if (type != Type::Parameter && type != Type::Literal) {
    auto r = node.GetTextRange();
    s += "@" + std::to_string(r->GetStartOffset());
    // An end offset of -1 means that no end was set. Then just the start is printed, as in
    // ObjectName[Obj]@2.
    if (r->GetEndOffset() != -1) s += "-" + std::to_string(r->GetEndOffset());
  }
  if (node.GetChildNodeCount() > 0) {
    s += "(";
    auto& children = node.GetChildNodes();
    // Children are printed depth first in source order with one space between them, so a tree also
    // checks the order of arguments.
    for (int i = 0; i < children.GetCount(); ++i) {
      if (i) s += " ";
      s += Dump(*children.GetItem(i));
    }
    s += ")";
  }
  return s;
}

struct Parsed {
  // Still used after Parse returns, when the parser that produced it is already gone.
  TQuillsightParseDataPtr data;
  std::string tree;    // children of the source node
  std::string errors;  // descriptions joined by "|"
};

// The default model is built anew for each call, so no resolver context or variable carries over
// from one parse to the next.
Parsed Parse(const String& text, bool ignorePercent = false, bool ignoreDollar = false,
             std::shared_ptr<fakes::Model> model = fakes::StandardModel()) {
  auto options = std::make_shared<TQuillsightParserOptions>();
  options->SetIgnorePercentExpressions(ignorePercent);
  options->SetIgnoreDollarExpressions(ignoreDollar);
  // No recursion guard is passed, and the fake resolver ignores that argument.
  TQuillsightParser parser(options, model, nullptr);
  Parsed p;
  p.data = parser.Parse(text);
  // The root itself is left out of the text. A text without references therefore gives an empty
  // tree, not a lone source node.
  auto& children = p.data->GetRootNode()->GetChildNodes();
  for (int i = 0; i < children.GetCount(); ++i) p.tree += (i ? " " : "") + Dump(*children.GetItem(i));
  auto errors = p.data->GetErrors();
  for (int i = 0; i < errors->GetCount(); ++i)
    p.errors += (i ? "|" : "") + ToUtf8(errors->GetItem(i)->GetErrorDescription());
  return p;
}

// Offsets count from 1 and an end is the offset just past the last character. In "x $(Foo) y" the
// dollar sign is at 3, the name covers 5 to 7 and prints as 5-8, and the closing parenthesis at 8
// makes the reference 3-9. A line break of two characters counts as two: in the last row the
// reference starts at 9, after four letters, the break and two spaces.
TEST(QuillsightParser, Trees) {
  struct Case {
    // Some rows fix rules that are easy to break. A comma before the closing parenthesis adds no
    // empty parameter. Text and references that touch, as in Path%X%Name, share one parameter with
    // three children. 'it''s' gives two literals and not one with a quote in it, while a backslash
    // inside double quotes does escape. A period may follow a property at the end, but "%Obj.%" is
    // an error in the next test. A lone dollar sign is plain text.
    const char16_t* text;
    const char* tree;
  } cases[] = {
      {u"no references here", ""},
      {u"%Foo%", "VariableExpression+@1-6(VariableName[Foo]@2-5)"},
      {u"x $(Foo) y", "VariableExpression+@3-9(VariableName[Foo]@5-8)"},
      {u"%!Foo%", "VariableExpression!+@1-7(VariableName[Foo]@3-6)"},
      {u"%Local.Bar%", "VariableExpression+@1-12(VariableNamespace[Local]@1 VariableName[Bar]@8-11)"},
      {u"%Env.PATH%", "VariableExpression+@1-11(VariableNamespace[Env]@1 VariableName[PATH]@6-10)"},
      {u"%A.B.C%", "VariableExpression+@1-8(VariableName[A.B.C]@2-7)"},
      {u"%ProgramFiles(x86)%", "VariableExpression+@1-20(VariableName[ProgramFiles(x86)]@2-19)"},
      {u"$(ProgramFiles(x86))", "VariableExpression+@1-21(VariableName[ProgramFiles(x86)]@3-20)"},
      {u"%Obj%", "ObjectExpression@1-6(ObjectName[Obj]@2)"},
      {u"%Obj.Prop%", "ObjectExpression@1-11(ObjectName[Obj]@2 ObjectProperty@6)"},
      {u"%Obj.Prop.%", "ObjectExpression@1-12(ObjectName[Obj]@2 ObjectProperty@6)"},
      {u"%Obj.Fn()%", "ObjectExpression@1-11(ObjectName[Obj]@2 FunctionExpression[Fn]@6)"},
      {u"%Obj.Fn('a,b', %X%)%",
       "ObjectExpression@1-21(ObjectName[Obj]@2 FunctionExpression[Fn]@6(Parameter(Literal[a,b]) "
       "Parameter(VariableExpression+@16-19(VariableName[X]@17-18))))"},
      {u"$(Obj.Sub.Fn[a, \"q\\\"x\\\\\"])",
       "ObjectExpression@1-27(ObjectName[Obj]@3 ObjectProperty@7 FunctionExpression[Fn]@11("
       "Parameter(Literal[a]) Parameter(Literal[q\"x\\])))"},
      {u"%Obj.Fn(Path%X%Name, 'it''s', \"a b\", $(Foo))%",
       "ObjectExpression@1-46(ObjectName[Obj]@2 FunctionExpression[Fn]@6(Parameter(Literal[Path] "
       "VariableExpression+@13-16(VariableName[X]@14-15) Literal[Name]) Parameter(Literal[it] Literal[s]) "
       "Parameter(Literal[a b]) Parameter(VariableExpression+@38-44(VariableName[Foo]@40-43))))"},
      {u"%Obj.Fn(a,)%", "ObjectExpression@1-13(ObjectName[Obj]@2 FunctionExpression[Fn]@6(Parameter(Literal[a])))"},
      {u"%Obj.Fn(%%)%",
       "ObjectExpression@1-13(ObjectName[Obj]@2 FunctionExpression[Fn]@6(Parameter(Escaped[%]@9-11)))"},
      {u"a %% b", "Escaped[%]@3-5"},
      {u"$$(x)", "Escaped[$(]@1-4"},
      {u"$$x and $ alone and $", ""},
      {u"%Foo%%X%", "VariableExpression+@1-6(VariableName[Foo]@2-5) VariableExpression+@6-9(VariableName[X]@7-8)"},
      {u"line\r\n  %Foo%", "VariableExpression+@9-14(VariableName[Foo]@10-13)"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.tree, c.tree) << ToUtf8(c.text);
    // The errors are checked as well as the tree, because a failed reference can leave a node
    // behind that looks much like a good one.
    EXPECT_EQ(p.errors, "") << ToUtf8(c.text);
  }
}

// Each row checks the first error in full: type, message and start position. The caret in the
// message does not have to stand at that start. For "%Missing%" the error starts at 2, the first
// letter, while the caret comes after the name; for "%Obj.Nope%" both are at the start of Nope.
TEST(QuillsightParser, Errors) {
  struct Case {
    // Several rows show that the reported error depends on where the parser stands. In
    // "%Obj.Fn(a%" the last sign is read as the start of a nested reference, so the error is an
    // empty reference and not a missing parenthesis. In "%Obj.Fn[a)%" the call was opened with a
    // bracket, so the parenthesis does not close it and is looked up as a name.
    const char16_t* text;
    Err type;
    const char* description;  // the first error
    int startOffset, line, character;
  } cases[] = {
      {u"50% of it", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \" \" does not exist! [50%\u2038 of it]", 4, 1, 4},
      {u"ends with %", Err::EmptyVariableReference, "[Expression Error]: Empty Variable Reference. [ends with \u2038%]",
       11, 1, 11},
      {u"%Foo", Err::ExpectedPeriodOrClosingToken, "[Expression Error]: Expected . or % but got \"EOF\". [%Foo\u2038]",
       5, 1, 5},
      {u"%Missing%", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \"Missing\" does not exist! [%Missing\u2038%]", 2, 1, 2},
      {u"%Local.Missing%", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \"Missing\" does not exist! [%Local.Missing\u2038%]", 8, 1, 8},
      {u"%Local%", Err::ExpectedPeriod, "[Expression Error]: Expected . but got \"%\". [%Local\u2038%]", 7, 1, 7},
      {u"%Local. %", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \" \" does not exist! [%Local.\u2038 %]", 8, 1, 8},
      {u"$(Foo", Err::ExpectedPeriodOrClosingToken,
       "[Expression Error]: Expected . or ) but got \"EOF\". [$(Foo\u2038]", 6, 1, 6},
      {u"%Foo)%", Err::ExpectedPeriodOrClosingToken,
       "[Expression Error]: Expected . or % but got \")\". [%Foo\u2038)%]", 5, 1, 5},
      {u"%Foo,%", Err::ExpectedPeriodOrClosingToken,
       "[Expression Error]: Expected . or % but got \",\". [%Foo\u2038,%]", 5, 1, 5},
      {u"%Obj,%", Err::ExpectedPeriodOrClosingToken,
       "[Expression Error]: Expected . or % but got \",\". [%Obj\u2038,%]", 5, 1, 5},
      {u"%Obj.%", Err::UnknownProperty, "[Expression Error]: Property \"%\" does not exist! [%Obj.\u2038%]", 6, 1, 6},
      {u"%Obj.Nope%", Err::UnknownProperty, "[Expression Error]: Property \"Nope\" does not exist! [%Obj.\u2038Nope%]",
       6, 1, 6},
      {u"%Obj.Prop Fn%", Err::ExpectedPeriod, "[Expression Error]: Expected . but got \" \". [%Obj.Prop\u2038 Fn%]", 10,
       1, 10},
      {u"%Obj.Fn(a b)%", Err::ExpectedCommaOrCloseParen,
       "[Expression Error]: Expected , or ) but got \"b\". [%Obj.Fn(a \u2038b)%]", 11, 1, 11},
      {u"%Obj.Fn(a%", Err::EmptyVariableReference, "[Expression Error]: Empty Variable Reference. [%Obj.Fn(a\u2038%]",
       10, 1, 10},
      {u"%Obj.Fn[a)%", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \")\" does not exist! [%Obj.Fn[a\u2038)%]", 10, 1, 10},
      {u"%Obj.Fn(1.5)%", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \".\" does not exist! [%Obj.Fn(1\u2038.5)%]", 10, 1, 10},
      {u"%Obj.Fn('a\\b')%", Err::UnexpectedEscape,
       "[Expression Error]: Unexpected escape character [\\] [%Obj.Fn('a\u2038\\b')%]", 11, 1, 11},
      {u"%Obj.Fn('a\r\nb')%", Err::UnexpectedLineEnding,
       "[Expression Error]: Unexpected line ending. [%Obj.Fn('a\u2038\r\nb')%]", 11, 1, 11},
      {u"%A.B..C%", Err::ExpectedText, "[Expression Error]: Expected text but got [.] [%A.B.\u2038.C%]", 6, 1, 6},
      {u"%A.B,%", Err::ExpectedPeriodOrClosingToken,
       "[Expression Error]: Expected . or % but got \",\". [%A.B\u2038,%]", 5, 1, 5},
      {u"%A.Q%", Err::UnknownVariableOrObject,
       "[Expression Error]: Variable\\Object \"A.Q\" does not exist! [%A.Q\u2038%]", 2, 1, 2},
      {u"%A.%", Err::UnknownProperty, "[Expression Error]: Property \"%\" does not exist! [%A.\u2038%]", 4, 1, 4},
      {u"x\r\n$(Foo %", Err::ExpectedPeriodOrClosingToken,
       "[Expression Error]: Expected . or ) but got \" \". [x\r\n$(Foo\u2038 %]", 9, 2, 6},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.text);
    auto errors = p.data->GetErrors();
    // ASSERT leaves the whole test, so GetItem(0) is not reached with an empty list. The rows
    // after a failing one are then not run.
    ASSERT_GT(errors->GetCount(), 0) << ToUtf8(c.text);
    // Later errors are not compared here, since recovery may add more. The next test covers the
    // sequences.
    auto e = errors->GetItem(0);
    EXPECT_EQ(e->GetErrorType(), c.type) << ToUtf8(c.text);
    EXPECT_EQ(ToUtf8(e->GetErrorDescription()), c.description) << ToUtf8(c.text);
    auto start = e->GetTextPositionRange()->GetStartPosition();
    EXPECT_EQ(start->GetOffset(), c.startOffset) << ToUtf8(c.text);
    EXPECT_EQ(start->GetLine(), c.line) << ToUtf8(c.text);
    EXPECT_EQ(start->GetCharacter(), c.character) << ToUtf8(c.text);
  }
}

TEST(QuillsightParser, ErrorSequencesAndDropRule) {
  // The missing closing sign is reported twice: once inside the name, once for the reference.
  const Parsed unclosed = Parse(u"%Foo");
  EXPECT_EQ(unclosed.data->GetErrors()->GetCount(), 2);
  // The second error sits at the same place as the first but names another expectation, so its
  // message lists the parenthesis too.
  EXPECT_EQ(unclosed.data->GetErrors()->GetItem(1)->GetErrorType(), Err::ExpectedPercent);
  EXPECT_EQ(ToUtf8(unclosed.data->GetErrors()->GetItem(1)->GetErrorDescription()),
            "[Expression Error]: Expected % or . or ( but got \"EOF\". [%Foo\u2038]");
  // Recovery skips to the token before the next closing token: the parse goes on only when that
  // is the closing token of the failed reference itself.
  const Parsed two = Parse(u"%Local%%Missing%");
  EXPECT_EQ(two.errors,
            "[Expression Error]: Expected . but got \"%\". [%Local\u2038%%Missing%]|"
            "[Expression Error]: Variable\\Object \"Missing\" does not exist! [%Local%%Missing\u2038%]");
  // Only the first reference is marked invalid. The second has a well-formed name that did not
  // resolve, so it merely lacks the "+" of a found variable. It starts at 8, right where the first
  // one ends.
  EXPECT_EQ(two.tree,
            "VariableExpression#@1-8(VariableNamespace[Local]@1) "
            "VariableExpression@8-17(VariableName[Missing]@9-16)");
  // With text between the references the unknown name Missing adds no error, while in the adjacent
  // pair above it adds the second one.
  EXPECT_EQ(Parse(u"%Local% and %Missing%").data->GetErrors()->GetCount(), 1);
  // A second error at the same token is dropped.
  const Parsed same = Parse(u"%!%");
  EXPECT_EQ(same.data->GetErrors()->GetCount(), 1);
  // Errors that all sit at the end of the text are each recorded (none starts inside another).
  const Parsed call = Parse(u"%Obj.Fn(a");
  std::vector<Err> types;
  for (int i = 0; i < call.data->GetErrors()->GetCount(); ++i)
    types.push_back(call.data->GetErrors()->GetItem(i)->GetErrorType());
  // All four come from the one missing end of the text, and their order is part of the check: the
  // argument list reports first and the percent reference around it last.
  EXPECT_EQ(types, (std::vector<Err>{Err::ExpectedCommaOrCloseParen, Err::ExpectedClosingToken, Err::ExpectedPeriod,
                                     Err::ExpectedPercent}));
  // Long neighbours leave no room for extra context.
  const String longName(60, u'q');
  const Parsed wide = Parse(u"%" + longName + u"%");
  // The name of 60 letters fills the excerpt, so even the opening percent sign is missing from it,
  // although the short cases above do show theirs.
  EXPECT_EQ(ToUtf8(wide.data->GetErrors()->GetItem(0)->GetErrorDescription()),
            "[Expression Error]: Variable\\Object \"" + ToUtf8(longName) + "\" does not exist! [" + ToUtf8(longName) +
                "\u2038%]");
}

TEST(QuillsightParser, OptionsTurnFormsOff) {
  // A form that is turned off stays in the text as plain characters, so the other reference keeps
  // its offset of 7 in the whole text.
  EXPECT_EQ(Parse(u"%Foo% $(X)", true, false).tree, "VariableExpression+@7-11(VariableName[X]@9-10)");
  EXPECT_EQ(Parse(u"%Foo% $(X)", false, true).tree, "VariableExpression+@1-6(VariableName[Foo]@2-5)");
  // With both forms on, this text would give errors for the unknown name and the lone percent
  // sign. Turned off, they are not even looked at.
  const Parsed off = Parse(u"%Missing% 50% $(Missing", true, true);
  EXPECT_EQ(off.tree, "");
  EXPECT_EQ(off.errors, "");
}

// PATH has environment scope and Bar has local scope. The fake descriptor starts with the flag
// off, so the difference between the two must come from the parse.
TEST(QuillsightParser, EnvironmentVariableInNamespaceUsesDefault) {
  const Parsed p = Parse(u"%Env.PATH%");
  auto expr = std::dynamic_pointer_cast<IASTVariableExpressionNode>(p.data->GetRootNode()->GetChildNodes().GetItem(0));
  auto descriptor = std::dynamic_pointer_cast<IVariableDescriptor>(expr->GetDescriptor());
  // The next line dereferences the descriptor, so a failed cast has to end the test here.
  ASSERT_TRUE(descriptor);
  EXPECT_TRUE(descriptor->GetUseDefault());
  // The name is given without its namespace.
  EXPECT_EQ(expr->GetVariableName(), u"PATH");
  const Parsed local = Parse(u"%Local.Bar%");
  auto bar =
      std::dynamic_pointer_cast<IASTVariableExpressionNode>(local.data->GetRootNode()->GetChildNodes().GetItem(0));
  EXPECT_FALSE(std::dynamic_pointer_cast<IVariableDescriptor>(bar->GetDescriptor())->GetUseDefault());
}

TEST(QuillsightParser, ResultRangeSourceNodeAndReuse) {
  auto options = std::make_shared<TQuillsightParserOptions>();
  TQuillsightParser parser(options, fakes::StandardModel(), nullptr);
  auto first = parser.Parse(u"ab %Foo% cd");
  // The text has 11 characters, and the range runs from 1 to one past the end. The source node
  // covers the same range, including the plain text around the reference.
  EXPECT_EQ(first->GetRange()->ToString(), u"(1,12)");
  EXPECT_EQ(first->GetRootNode()->GetTextRange()->ToString(), u"(1,12)");
  EXPECT_FALSE(first->HasErrors());
  auto second = parser.Parse(u"%Missing%");
  EXPECT_TRUE(second->HasErrors());
  // Checked again after the second parse: a result must keep its own errors and not share them
  // with the parser that is being reused.
  EXPECT_FALSE(first->HasErrors());
  // A reference with an unknown name still leaves its node in the tree.
  EXPECT_EQ(second->GetRootNode()->GetChildNodeCount(), 1);
}

TEST(QuillsightParser, WithoutResolverNothingResolves) {
  auto options = std::make_shared<TQuillsightParserOptions>();
  TQuillsightParser parser(options, nullptr, nullptr);
  // A null resolver is allowed. Names then fail with an ordinary error in the parse data and not
  // with an exception.
  auto data = parser.Parse(u"%Foo% %%");
  EXPECT_EQ(data->GetErrors()->GetItem(0)->GetErrorType(), Err::UnknownVariableOrObject);
}

TEST(QuillsightParser, CreateNodeAndErrorStrings) {
  auto options = std::make_shared<TQuillsightParserOptions>();
  TQuillsightParser parser(options, nullptr, nullptr);
  const TTextPosition at(4, 1, 4);
  // Null is the expected answer for a collection type, unlike the unknown type below, which
  // raises.
  EXPECT_EQ(parser.CreateNode(Type::CollectionExpression, at), nullptr);
  auto quoted = parser.CreateNode(Type::DoubleQuotedText, at);
  // The node reports a different type from the one asked for: quoted text becomes a Literal.
  EXPECT_EQ(quoted->GetNodeType(), Type::Literal);
  EXPECT_EQ(quoted->GetStartTextPosition()->GetOffset(), 4);
  try {
    parser.CreateNode(Type::Unknown, at);
    // Reached only when nothing was thrown. FAIL returns from the test, so the handler below
    // cannot hide the failure.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Unknown node type passed to TQuillsightParser.");
  }
}

TEST(QuillsightParser, DeepNestingEndsWithAPositionedError) {
  String text;
  // Far more levels than the limit, with none of them closed. Without a limit, nested parsing of
  // such a text could use up the stack.
  for (int i = 0; i < 10000; ++i) text += u"%Obj.Fn(";
  const Parsed p = Parse(text);
  auto errors = p.data->GetErrors();
  // Exactly one error: the parse ends at the limit, and the open levels do not add their own
  // missing-end errors as they do for "%Obj.Fn(a" above.
  ASSERT_EQ(errors->GetCount(), 1);
  auto e = errors->GetItem(0);
  EXPECT_EQ(e->GetErrorType(), Err::NestingTooDeep);
  // One level, "%Obj.Fn(", has 8 characters, so 100 levels fill offsets 1 to 800 and the error is
  // at 801, the start of reference 101. The text is a single line, so the character equals the
  // offset.
  const int32_t offset = TQuillsightParser::kMaxNesting * 8 + 1;
  EXPECT_EQ(e->GetTextPositionRange()->GetStartPosition()->GetOffset(), offset);
  EXPECT_EQ(e->GetTextPositionRange()->GetStartPosition()->GetCharacter(), offset);
  EXPECT_NE(e->GetErrorDescription().find(u"References nested more than 100 deep."), String::npos);
  // Dollar form and deep nesting that is closed properly below the limit.
  String ok;
  for (int i = 0; i < 50; ++i) ok += u"$(Obj.Fn(";
  ok += u"x";
  // Two parentheses for each level: the first closes the call, the second the dollar reference.
  for (int i = 0; i < 50; ++i) ok += u"))";
  EXPECT_EQ(Parse(ok).errors, "");
}

TEST(QuillsightParser, LargeTextsParseInLinearTime) {
  const String prose(1 << 20, u'a');
  String mixed;
  while (mixed.size() < (1u << 18)) mixed += u"see %Foo% and 100%% (x) $y $$(z) ";
  // Quadratic work would take minutes on these.
  String dotted = u"%A";
  while (dotted.size() < (1u << 18)) dotted += u".b";
  // The dotted name has about 262,000 characters, far above kMaxDottedNameLength, and ends in a
  // proper closing sign.
  dotted += u"%";
  String parens = u"%Foo";
  while (parens.size() < (1u << 18)) parens += u"(x";
  // Every parenthesis stays open, so a search for the matching one can run to the end of the text.
  parens += u"%";
  String quoted = u"%Obj.Fn('";
  while (quoted.size() < (1u << 18)) quoted += u"a, b";
  EXPECT_EQ(Parse(prose).errors, "");
  // Each repeated piece is valid: a known variable, a doubled percent sign, a dollar sign without
  // a parenthesis and an escaped opening.
  EXPECT_EQ(Parse(mixed).errors, "");
  EXPECT_NE(Parse(dotted).errors, "");
  EXPECT_NE(Parse(parens).errors, "");
  // The quote is never closed, so the commas inside it do not separate arguments and the end of
  // the text gives the error.
  EXPECT_NE(Parse(quoted).errors, "");
  // The length is passed explicitly because a constructor without it would stop at the zero
  // character: 5 characters, the zero and 9 more make 15. An empty error list shows that the
  // unknown name behind the zero was not parsed.
  EXPECT_EQ(Parse(String(u"%Foo%\0%Missing%", 15)).errors, "");  // U+0000 ends the text
}

}  // namespace
}  // namespace ql
