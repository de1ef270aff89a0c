// Path compilation, the walk and filters.
#include "yaml/Path.h"

#include <gtest/gtest.h>

#include "yaml/YAML.h"

namespace ql::yaml {
namespace {

// Checks path compiling, navigation, filters and the limit on aliased nodes against small YAML
// texts. Load parses a text to its root node, Matches runs a query and joins the results into one
// string, and PathError compiles a path without walking a tree. Most cases sit in tables of path
// and expected text, with the path streamed into the failure message.
PYAMLValue Load(const String& text) { return TYAML::LoadFromString(text)->GetRoot(); }

// The matches' texts joined by commas.
String Matches(const PYAMLValue& root, const String& path) {
  const PYAMLSequence found = TYAMLPathProcessor::Query(root, path);
  String out;
  for (int i = 0; i < found->GetCount(); ++i) out += (i ? u"," : u"") + found->GetNodes(i)->AsString();
  return out;
}

// Compiles without a query, so an error reported here comes from the constructor.
String PathError(const String& path) {
  try {
    TYAMLPathProcessor p(path);
  } catch (const EYAMLPathError& e) {
    return e.Message();
  }
  // A text unlike the error messages, so a path that compiles by mistake fails the comparison
  // visibly.
  return u"(no error)";
}

TEST(YAMLPath, Navigation) {
  const PYAMLValue m = Load(u"{a: {b: 1}, 'a ': {b: 2}}");
  const PYAMLSequence self = TYAMLPathProcessor::Query(m, u"$");
  ASSERT_EQ(self->GetCount(), 1);
  // Compares node pointers: "$" returns the root itself, not a copy.
  EXPECT_EQ(self->GetNodes(0), m);
  EXPECT_EQ(self->GetParent(), m);
  EXPECT_EQ(Matches(m, u"$.a.b"), u"1");
  EXPECT_EQ(Matches(m, u"$['a']['b']"), u"1");
  EXPECT_EQ(Matches(m, u"$.c"), u"");
  EXPECT_EQ(Matches(m, u"$.a.b.c"), u"");
  // The space before the dot belongs to the name, so this finds the key 'a ' and not a.
  EXPECT_EQ(Matches(m, u"$.a .b"), u"2");
  const PYAMLValue s = Load(u"[10, 20, 30, 40]");
  // Covers repeated indexes, a negative start, a stop before the start and an index past the end.
  // A name asked of a sequence gives an empty result rather than an error.
  const struct {
    const Char* Path;
    const Char* Result;
  } cases[] = {{u"$[1]", u"20"},      {u"$[0,0,3]", u"10,10,40"}, {u"$[1:3]", u"20,30"},
               {u"$[::2]", u"10,30"}, {u"$[-2:]", u"30,40"},      {u"$[3:1]", u"40"},
               {u"$[5]", u""},        {u"$[*]", u"10,20,30,40"},  {u"$.*", u"10,20,30,40"},
               {u"$.x", u""}};
  for (const auto& c : cases) EXPECT_EQ(Matches(s, c.Path), c.Result) << ToUtf8(c.Path);
  EXPECT_EQ(Matches(Load(u"{name: 1, x: {name: 2, y: [{name: 3}]}}"), u"$..name"), u"1,2,3");
  // The inner name is not a second match, because the descent does not enter the value of a
  // matching key.
  EXPECT_EQ(TYAMLPathProcessor::Query(Load(u"{name: {name: 5}}"), u"$..name")->GetCount(), 1);
  PYAMLValue first;
  EXPECT_TRUE(TYAMLPathProcessor::QuerySingle(s, u"$[*]", first));
  EXPECT_EQ(first->AsInteger(), 10);
  // The static Query accepts an empty expression, while the constructor refuses it in
  // SyntaxErrors.
  EXPECT_EQ(TYAMLPathProcessor::Query(s, u"")->GetCount(), 0);
}

TEST(YAMLPath, Filters) {
  // The items differ on purpose: price 0 is present but false, v is an integer in one and a float
  // in another, and x is missing, empty or filled.
  const PYAMLValue items = Load(
      u"- {name: a, price: 5, tags: [x, y], v: -5}\n"
      u"- {name: b, price: 15, tags: [x], v: -5.0, x: ''}\n"
      u"- {name: c, price: 0, n: 1}\n"
      u"- {name: d, n: 2, x: big, price: 20}\n");
  // Items a and b have no n, so "@.n > 1" is false for them and the negation keeps them, along
  // with c, whose n is 1. Items a and c lack x and still count as empty next to b.
  const struct {
    const Char* Path;
    const Char* Names;
  } cases[] = {
      {u"$[?(@.price < 10)].name", u"a,c"},      {u"$[?(@.price)].name", u"a,b,d"},
      {u"$[?(@.tags size 2)].name", u"a"},       {u"$[?(@.x empty)].name", u"a,b,c"},
      {u"$[?(@.v == -5)].name", u"a,b"},         {u"$[?(@.name == 'a' || @.name == \"b\")].name", u"a,b"},
      {u"$[?(!(@.n > 1))].name", u"a,b,c"},      {u"$[?(@.name =~ 'a')].name", u""},
      {u"$[?(@.x == bar)].name", u""},           {u"$[?(@.x == big && @.n >= 2)].name", u"d"},
      {u"$[?(@.name contains 'c')].name", u"c"},
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(items, c.Path), c.Names) << ToUtf8(c.Path);
}

TEST(YAMLPath, SyntaxErrors) {
  // The last error is foo: an unquoted word starting with f must be false. "$[0] " fails because
  // the trailing blank makes the compiler look for one more operator.
  const struct {
    const Char* Path;
    const Char* Error;
  } cases[] = {
      {u"", u"A YAML path must start with a root ($) operator."},
      {u"a", u"A YAML path must start with a root ($) operator."},
      {u"$$", u"Multiple root operators ($) in YAML path."},
      {u"$[0] ", u"Operator in YAML path must start with dot (.) or bracket ([)."},
      {u"$.", u"Child operator in YAML path is missing a member name."},
      {u"$['a", u"Missing end quote in YAML path."},
      {u"$['a\"]", u"Quote mismatch in YAML path."},
      {u"$['a'", u"Missing close bracket (]) in YAML path."},
      {u"$[1:2:3:4]", u"Too many slice arguments in YAML path."},
      {u"$[1:x]", u"Invalid slice end value in YAML path."},
      {u"$[1:2:x]", u"Invalid slice step value in YAML path."},
      {u"$[a]", u"Invalid text between brackets in YAML path."},
      {u"$[1,]", u"Invalid index in YAML path."},
      {u"$[-1]", u"Negative array index in YAML path not allowed."},
      {u"$[1,-2]", u"Negative array index in YAML path not allowed."},
      {u"$..", u"Recursive descent operator (..) in YAML path must be followed by another operator."},
      {u"$[?@.a]", u"Invalid filter expression in YAML path."},
      {u"$[?(@.a ~~ 1)]", u"Invalid filter operator in YAML path."},
      {u"$[?(@.a == 1]", u"Missing closing parenthesis in filter expression."},
      {u"$[?(@.x == foo)]", u"Invalid operand in filter expression."},
  };
  for (const auto& c : cases) EXPECT_EQ(PathError(c.Path), c.Error) << ToUtf8(c.Path);
}

TEST(YAMLPath, RecursiveDescentMatchesASharedNodeOncePerPath) {
  // The mapping is reached through x and through y, so its v is reported twice.
  EXPECT_EQ(Matches(Load(u"x: &n {v: 1}\ny: *n\n"), u"$..v"), u"1,1");
  // The sequence is reached once through a and twice through b, giving its two values three times.
  EXPECT_EQ(Matches(Load(u"a: &s [{v: 1}, {v: 2}]\nb: [*s, *s]\n"), u"$..v"), u"1,2,1,2,1,2");
  // 20 levels, each listing the level below ten times: 10^20 paths, which fail instead of
  // searching without end.
  String text = u"l0: &l0 {name: leaf}\n";
  // Searching level i repeats 10 nodes for l1, 110 for l2 and 1110 for l3. Levels up to l5 add up
  // to 123450, and l6 alone would need 1111110, so the limit of 1000000 is passed while l6 is
  // searched.
  for (int i = 1; i <= 20; ++i) {
    const String prev = u"*l" + FromAscii(std::to_string(i - 1));
    text += u"l" + FromAscii(std::to_string(i)) + u": &l" + FromAscii(std::to_string(i)) + u" [" + prev;
    for (int k = 1; k < 10; ++k) text += u", " + prev;
    text += u"]\n";
  }
  try {
    // The result is ignored, as the query has to throw; reaching the next line fails the test.
    Matches(Load(text), u"$..name");
    FAIL();
  } catch (const EYAMLPathError& e) {
    EXPECT_EQ(e.Message(), u"Too many aliased nodes to search in YAML path query (more than 1000000 repeated).");
  }
}

}  // namespace
}  // namespace ql::yaml
