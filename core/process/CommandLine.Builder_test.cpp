/*
 * Checks the command-line builder by comparing rendered text with literal strings, first for
 * single arguments and then for whole lines in plain and log form. Further tests cover the editing
 * operations, including anchors and names that are not there, and creation through the registered
 * class ids. One test splits the rendered line again and expects the original values back, which
 * ties the builder's quoting to the split rule it has to match. Each test builds its own objects,
 * so apart from the process-wide class registration they share no state.
 */
#include "core/process/CommandLine.Builder.h"

#include <gtest/gtest.h>

#include "core/process/Spawn.h"

namespace ql {
namespace {

TEST(CommandLineArgument, QuotesByMode) {
  struct Case {
    const Char* name;
    const Char* value;
    const Char* nameSep;
    TQuoted mode;
    bool quoteName;
    const Char* expected;
  };
  // Each row isolates one rule: added or omitted quotes, stripping before requoting, escaping, and
  // name-only arguments with and without quoteName. The empty name separator in the "/p:" rows
  // joins the value straight to the name.
  const Case cases[] = {
      {u"/p:", u"C:/My Folder", u"", TQuoted::qtAutoDouble, false, u"/p:\"C:/My Folder\""},
      {u"/p:", u"C:/My Folder", u"", TQuoted::qtNone, false, u"/p:C:/My Folder"},
      {u"/p:", u"C:/Folder", u"", TQuoted::qtAutoDouble, false, u"/p:C:/Folder"},
      {u"-o", u"'quoted'", u" ", TQuoted::qtDouble, false, u"-o \"quoted\""},
      {u"-o", u"a b", u" ", TQuoted::qtSingle, false, u"-o 'a b'"},
      {u"-o", u"ab", u" ", TQuoted::qtAutoSingle, false, u"-o ab"},
      {u"-o", u"\"\"", u" ", TQuoted::qtDouble, false, u"-o \"\\\"\\\"\""},  // two quotes are not stripped
      {u"name only", u"", u" ", TQuoted::qtDouble, true, u"\"name only\""},
      {u"name only", u"", u" ", TQuoted::qtDouble, false, u"name only"},
      {u"", u"say \"hi\"", u" ", TQuoted::qtAutoDouble, false, u"\"say \\\"hi\\\"\""},  // a quote asks for quotes
      {u"", u"x\"y", u" ", TQuoted::qtAutoDouble, false, u"\"x\\\"y\""},
  };
  for (const Case& c : cases) {
    TArgument arg(c.name, c.value, c.mode, c.nameSep, u" ", false);
    // Set after construction because the constructor has no parameter for it; it defaults to
    // false.
    arg.SetQuoteName(c.quoteName);
    EXPECT_EQ(arg.GetAsString(), c.expected) << ToUtf8(c.name) << " " << ToUtf8(c.value);
  }
}

TEST(CommandLineBuilder, MasksPasswordsInTheLogFormOnly) {
  TCommandLine line;
  line.AddArgument(u"--user", u"me", TQuoted::qtAutoDouble);
  line.AddPasswordArgument(u"--password", u"s3cret word", TQuoted::qtAutoDouble);
  // With an empty value the secret sits in the name, so the log form must show only the mask for
  // this argument.
  line.AddPasswordArgument(u"tokenonly", u"", TQuoted::qtAutoDouble);
  EXPECT_EQ(line.GetAsString(), u"--user me --password \"s3cret word\" tokenonly");
  EXPECT_EQ(line.GetAsLogString(), u"--user me --password **** ****");
}

TEST(CommandLineBuilder, InsertsFindsAndRemovesArguments) {
  TCommandLine line;
  EXPECT_EQ(line.GetAsString(), u"");
  IArgumentPtr a = line.AddArgument(u"a", u"", TQuoted::qtNone);
  IArgumentPtr c = line.AddArgument(u"c", u"", TQuoted::qtNone);
  // Changes a's own separator after it was added. The expected "a,b c" shows that the comma
  // follows a only and that b got the builder's default.
  a->SetSep(u",");
  EXPECT_TRUE(line.AddArgumentBefore(c, u"b", u"", TQuoted::qtNone));
  EXPECT_EQ(line.AddArgumentAfter(u"missing", u"x", u"", TQuoted::qtNone), nullptr);
  EXPECT_EQ(line.GetCount(), 3);
  EXPECT_EQ(line.GetAsString(), u"a,b c");
  // The list holds "b", so this lookup must fail on case alone.
  EXPECT_EQ(line.GetArgumentByName(u"B"), nullptr);
  // The count is 3, so index 3 is the first one out of range and yields nullptr.
  EXPECT_EQ(line.GetArgument(3), nullptr);
  auto d = std::make_shared<TArgument>(u"d", u"", TQuoted::qtNone, u" ", u" ", false);
  EXPECT_TRUE(line.InsertArgumentAfter(d, u"c"));
  EXPECT_FALSE(line.InsertArgumentBefore(d, u"missing"));
  line.RemoveArgument2(u"b");
  line.RemoveArgument(a);
  EXPECT_EQ(line.GetAsString(), u"c d");
  line.Clear();
  EXPECT_EQ(line.GetCount(), 0);
}

TEST(CommandLineBuilder, ExpandedValuesCannotChangeArgumentBoundaries) {
  // The first quote would end a quoted section and let --evil become an argument of its own; the
  // final backslash would escape the closing quote if it were written as is. Both must survive the
  // round trip as plain text.
  const String hostile = u"x\" --evil \"y\\";
  TCommandLine line;
  line.AddArgument(u"-v", hostile, TQuoted::qtAutoDouble);
  line.AddArgument(u"-w", hostile, TQuoted::qtDouble);
  // Exactly four parts must come back, with both values intact.
  EXPECT_EQ(SplitCommandLine(line.GetAsString()), (std::vector<String>{u"-v", hostile, u"-w", hostile}));
}

TEST(CommandLineBuilder, TheClassIdsMakeTheRealObjects) {
  // Registering here keeps the test independent of which tests ran before it.
  RegisterCommandLineClasses();
  std::shared_ptr<ICommandLineBuilder> builder = CoCommandLineBuilder::Create();
  builder->AddArgument(u"-x", u"1", TQuoted::qtNone);
  EXPECT_EQ(builder->GetAsString(), u"-x 1");
  EXPECT_TRUE(CoArgument::Create());
}

}  // namespace
}  // namespace ql
