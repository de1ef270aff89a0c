// The project text grammar and reader: round trips, the example project, errors with positions,
// load warnings, kept blocks of unknown types, and damaged input.
#include "core/project/dsl/DSLParser.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/Format.h"
#include "core/project/dsl/DSLReader.h"
#include "core/project/dsl/DSLTestClasses.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

using namespace dsltest;
using namespace std::string_view_literals;

// Writer and decoder both use the default encoding, so a mismatch in a test comes from the text
// written. The expected texts begin at "project" itself, so a preamble in the written bytes would
// make the comparisons fail.
String Write(const ISerializablePtr& project) {
  TMemoryStream stream;
  TDSLWriterFactory::CreateWriter()->WriteToStream(project, stream, TEncoding::Default());
  return TEncoding::Default()->GetString(stream.Bytes());
}

// `project` is null when the object loaded is no TTestProject, which is why the tests assert it
// before they look inside. The warnings are kept in their worded form, "[line],[column] text",
// without their separate fields.
struct Loaded {
  std::shared_ptr<TTestProject> project;
  std::vector<String> warnings;
};

// Runs the whole reader on `text` as if it were a file in the encoding `enc`, preamble first.
// Types are found through the test lookup instead of the registry. Exceptions pass through to the
// caller, which ReadError and the tests of raised errors depend on.
Loaded Read(const String& text, const TEncoding* enc = TEncoding::UTF8()) {
  TBytesStream stream;
  stream.WriteBytes(enc->GetPreamble());
  stream.WriteBytes(enc->GetBytes(text));
  // Writing leaves the position at the end of the stream, so without this the reader would find
  // nothing to read.
  stream.SetPosition(0);
  TDSLProjectReader reader(ql8, TestClassLookup());
  Loaded r;
  r.project = std::dynamic_pointer_cast<TTestProject>(reader.LoadFromStream(stream));
  r.warnings = WordedWarnings(reader.GetLoadWarnings());
  return r;
}

// A text that loads gives "(no error)" rather than an empty string, so a missing error shows up as
// a readable mismatch in the comparison. Something thrown that is no Exception is not caught here
// and fails the test.
String ReadError(const String& text) {
  try {
    Read(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no error)";
}

// Null stands both for an index past the end and for a child of another class, so one ASSERT_TRUE
// covers the two. The nesting test also uses that null to end its walk down the tree.
template <class T>
std::shared_ptr<T> Child(const TTestNode& n, size_t i) {
  return i < n.Children.size() ? std::dynamic_pointer_cast<T>(n.Children[i]) : nullptr;
}

// The exact form the writer must give: CR LF line ends, two blanks per level, no line end after
// the last "end", and quotes around "build team" but not around Demo. The second part of
// projectnotes lines up under the first: 2 blanks, 12 letters and " = " make 17 columns.
const char16_t* kDemo =
    u"project\r\nbegin\r\n  name = Demo\r\n  projectauthor = \"build team\"\r\n"
    u"  projectid = {0F3C2A10-1B2C-4D5E-8F90-A1B2C3D4E5F6}\r\n  projectnotes = \"first\" +\r\n"
    u"                 \"second\"\r\n  project.globalscript\r\n  begin\r\n    script >\r\n    beginscript\r\n"
    u"      the first script line\r\n      the second script line\r\n    endscript\r\n"
    u"    scriptlanguage = VBScript\r\n  end\r\nend";

// The objects are built by hand and written first, then the same literal is read. A writer and a
// reader that shared one mistake would still agree with each other, but not with the fixed text.
TEST(DSLParser, DemoProjectBytesReadBackAndWrittenAgain) {
  auto p = std::make_shared<TTestProject>();
  p->Name = u"Demo";
  p->ProjectAuthor = u"build team";
  p->ProjectID = u"{0F3C2A10-1B2C-4D5E-8F90-A1B2C3D4E5F6}";
  p->ProjectNotes = u"first\r\nsecond";
  auto s = std::make_shared<TTestGlobalScript>();
  s->Script = u"the first script line\r\nthe second script line";
  s->ScriptLanguage = u"VBScript";
  p->Children.push_back(s);
  ASSERT_EQ(Write(p), kDemo);

  Loaded r = Read(kDemo);
  ASSERT_TRUE(r.project);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.project->Name, u"Demo");
  EXPECT_EQ(r.project->ProjectAuthor, u"build team");
  EXPECT_EQ(r.project->ProjectID, p->ProjectID);
  EXPECT_EQ(r.project->ProjectNotes, u"first\r\nsecond");
  auto script = Child<TTestGlobalScript>(*r.project, 0);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->Script, s->Script);
  EXPECT_EQ(script->ScriptLanguage, u"VBScript");
  // The counter must be exactly 1 on the nested block as well as on the project, so a block that
  // is finished twice, or a nested one that is passed over, fails here.
  EXPECT_EQ(script->LoadedCalls, 1);
  EXPECT_EQ(r.project->LoadedCalls, 1);
  // The pointers are compared as ISerializable. The project goes through AsSerializable first,
  // because with several bases the address of a TTestProject need not be that of its ISerializable
  // part.
  EXPECT_EQ(script->GetRootObject().get(), r.project->AsSerializable().get());
  // No state bit may remain set on a child once the load has returned.
  EXPECT_EQ(script->GetObjectStates().ToBits(), 0u);
  EXPECT_EQ(Write(r.project), kDemo);
}

TEST(DSLParser, EveryKindRoundTrips) {
  for (TCryptoAlgorithm algorithm : {TCryptoAlgorithm::Blowfish, TCryptoAlgorithm::AES256}) {
    auto p = std::make_shared<TTestProject>();
    // The algorithm is set on the project while the secrets sit in the item below it, so both
    // writing and reading have to take it from the root. The second round fails if either side
    // stays with a fixed algorithm.
    p->CryptoLevel = algorithm;
    auto i = std::make_shared<TTestItem>();
    // Quote, "=", "+", ">" and backslash all mean something to the grammar, and the next line's
    // value "end" is the word that closes a block. Each must come back as plain text.
    i->Name = u"a \"b\" = c + d > e \\ f";
    i->Value = u"end";
    // Four line breaks in three spellings: LF, CR, CR LF, and one more LF. Each counts as one
    // break, so the value read back has four CR LF pairs, two of them at its end.
    i->Code = u"x\ny\rz\r\n\n";
    i->Count = -12;
    // This value lies below the 32-bit minimum of -2147483648, so a conversion through a 32-bit
    // integer would change it.
    i->Big = -9000000000LL;
    i->Letter = u'Z';
    i->Enabled = true;
    i->Mode = tmSlow;
    i->Modes.Include(tmFast);
    i->Modes.Include(tmCareful);
    // 0.1 has no exact binary form. The exact comparison after the load therefore holds only if
    // enough digits are written to get the same double back.
    i->Ratio = 0.1;
    i->Stamp = 45292.5;
    i->Secret = u"pass word";
    i->KeyedSecret = u"keyed \u00e9";
    i->Lines.Add(u"one");
    i->Lines.Add(u"two = 2");
    auto nested = std::make_shared<TTestItem>();
    nested->Name = u"inner";
    i->Children.push_back(nested);
    p->Children.push_back(i);
    const String text = Write(p);
    // The secrets must not stand in the file as they are. These checks look at the written text
    // itself, since the round trip alone would also succeed with plain values.
    EXPECT_EQ(text.find(u"pass word"), String::npos);
    EXPECT_EQ(text.find(u"keyed \u00e9"), String::npos);

    Loaded r = Read(text);
    ASSERT_TRUE(r.project);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.project->CryptoLevel, algorithm);
    auto j = Child<TTestItem>(*r.project, 0);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->Name, i->Name);
    EXPECT_EQ(j->Value, u"end");
    EXPECT_EQ(j->Code, u"x\r\ny\r\nz\r\n\r\n");  // lone LF/CR come back as CR LF, the last one too
    EXPECT_EQ(j->Count, -12);
    EXPECT_EQ(j->Big, -9000000000LL);
    EXPECT_EQ(j->Letter, u'Z');
    EXPECT_TRUE(j->Enabled);
    EXPECT_EQ(j->Mode, tmSlow);
    EXPECT_EQ(j->Modes.ToBits(), i->Modes.ToBits());
    EXPECT_EQ(j->Ratio, 0.1);
    EXPECT_EQ(j->Stamp, 45292.5);
    EXPECT_EQ(j->Secret, u"pass word");
    EXPECT_EQ(j->KeyedSecret, u"keyed \u00e9");
    EXPECT_EQ(j->Lines.Text(), i->Lines.Text());
    ASSERT_EQ(j->Children.size(), 1u);
    EXPECT_EQ(Child<TTestItem>(*j, 0)->Name, u"inner");
    // The text includes the encrypted values, so this equality also requires that the same secret
    // under the same algorithm is written the same way each time.
    EXPECT_EQ(Write(r.project), text);
  }
}

TEST(DSLParser, GrammarCases) {
  // Each text's project gets one item; `check` looks at it.
  const struct {
    const char* what;
    // A view, so that a body can hold NUL units: the literals with the `sv` suffix carry their
    // full length, while one converted from a plain pointer would end at its first NUL.
    StringView body;
    std::function<void(const TTestItem&)> check;
  } cases[] = {
      {"keywords and names in any case", u"ITEM\r\nBEGIN\r\n  NaMe = x\r\nEnD\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"x"); }},
      {"word project as a value", u"item\r\nbegin\r\nname = project\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"project"); }},
      {"one backslash keeps the quote", u"item\r\nbegin\r\nname = \"a\\\" b\"\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"a\" b"); }},
      {"two backslashes end it", u"item\r\nbegin\r\nname = \"a\\\\\"\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"a\\"); }},
      {"plus then quoted", u"item\r\nbegin\r\nname = \"a\"  +  \r\n\r\n   \"b\"\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"a\r\nb"); }},
      {"plus then other ends the value", u"item\r\nbegin\r\nname = \"a\" +\r\nvalue = v\r\nend\r\n",
       [](const TTestItem& i) {
         // The "+" looks past the line break for another quoted text. It finds the word "value"
         // instead, so the name stays "a" and that word must still be there to be read as the next
         // member's name.
         EXPECT_EQ(i.Name, u"a");
         EXPECT_EQ(i.Value, u"v");
       }},
      {"LF alone between lines", u"item\nbegin\n  name = n\n  value = \"x\" +\n   \"y\"\nend\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Value, u"x\r\ny"); }},
      {"unknown property ignored", u"item\r\nbegin\r\nnosuch = 1\r\nname = n\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"n"); }},
      {"as. name on a plain class", u"item\r\nbegin\r\nas.name = n\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Name, u"n"); }},
      {"empty string keeps constructor value", u"item\r\nbegin\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Count, 3); }},
      {"integer that is no number gives 0", u"item\r\nbegin\r\ncount = abc\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Count, 0); }},
      {"decimal point whatever the locale", u"item\r\nbegin\r\nstamp = 44000.25\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Stamp, 44000.25); }},
      {"script endscript word ends block", u"item\r\nbegin\r\ncode >\r\nbeginscript\r\n a \"q\r\n endscript\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Code, u"a \"q"); }},
      {"script inner indentation",
       u"item\r\nbegin\r\n  code >\r\n  beginscript\r\n    if\r\n      x\r\n\r\n    fi\r\n  endscript\r\nend\r\n",
       [](const TTestItem& i) { EXPECT_EQ(i.Code, u"if\r\n  x\r\n\r\nfi"); }},
      // As older writers left it: a bare NUL is part of the word, not the end of the text.
      {"bare NUL in a value", u"item\r\nbegin\r\nname = a\0b\r\nvalue = \0\r\nend\r\n"sv,
       [](const TTestItem& i) {
         EXPECT_EQ(i.Name, u"a\0b"sv);
         EXPECT_EQ(i.Value, u"\0"sv);
       }},
      {"escaped NUL", u"item\r\nbegin\r\nname = \\0a\\\\0\r\nvalue = \"\\0 \\0\"\r\nend\r\n",
       [](const TTestItem& i) {
         // In the file the name is \0a\\0. The first \0 becomes a NUL, then the pair of
         // backslashes becomes one backslash, and the 0 after it is an ordinary digit. Reading the
         // second backslash together with the 0 would give another NUL.
         EXPECT_EQ(i.Name, u"\0a\\0"sv);
         EXPECT_EQ(i.Value, u"\0 \0"sv);
       }},
  };
  for (const auto& c : cases) {
    // The body is wrapped in a project, and the closing "end" follows it directly. Each body must
    // therefore close its own item and finish with a line break, or that "end" would run into its
    // last line.
    Loaded r = Read(String(u"project\r\nbegin\r\n") + String(c.body) + u"end");
    ASSERT_TRUE(r.project) << c.what;
    auto item = Child<TTestItem>(*r.project, 0);
    ASSERT_TRUE(item) << c.what;
    c.check(*item);
  }
}

TEST(DSLParser, WhatLoadsSavesAndLoadsToTheSameText) {
  // What a text gives, saved, loads again (the value as `again` shows) and saves to the same text.
  const struct {
    const char* what;
    const char16_t* body;  // members of the project
    // What the second load gives, so it shows the changes that saving makes. The line of three
    // blanks in the last case, for example, is expected back as an empty line.
    String again;          // the project's name, or its script
  } cases[] = {
      // Line breaks of every kind inside one quoted value, the last one at its very end: they come
      // back as CR LF, none lost.
      {"lone CRs", u"name = \"a\rb\r\"", u"a\r\nb\r\n"},
      {"lone LFs", u"name = \"a\nb\n\"", u"a\r\nb\r\n"},
      {"CR LF then CR", u"name = \"a\r\n\r\"", u"a\r\n\r\n"},
      {"one LF", u"name = \"\n\"", u"\r\n"},
      // Script texts that a script block cannot hold as they are.
      {"endscript word", u"project.globalscript\r\nbegin\r\nscript = \"a endscript b\"\r\nend", u"a endscript b"},
      {"endscript after signs", u"project.globalscript\r\nbegin\r\nscript = \"x =+EndScript\" +\r\n\"y\"\r\nend",
       u"x =+EndScript\r\ny"},
      {"line of blanks", u"project.globalscript\r\nbegin\r\nscript = \"a\" +\r\n\"   \" +\r\n\"b\"\r\nend",
       u"a\r\n\r\nb"},
  };
  for (const auto& c : cases) {
    // The projectauthor line comes after the member under test, and again after it in the first
    // load's text. If the value were ended too early or too late, this line would be misread and
    // the check for "x" below would fail.
    Loaded first = Read(String(u"project\r\nbegin\r\n") + c.body + u"\r\nprojectauthor = x\r\nend");
    ASSERT_TRUE(first.project) << c.what;
    const String saved = Write(first.project);
    Loaded again = Read(saved);
    ASSERT_TRUE(again.project) << c.what;
    auto script = Child<TTestGlobalScript>(*again.project, 0);
    // One column serves two kinds of case: if the first child is a script, its text is compared,
    // otherwise the project's name.
    EXPECT_EQ(script ? script->Script : again.project->Name, c.again) << c.what << "\n" << ToUtf8(saved);
    EXPECT_EQ(again.project->ProjectAuthor, u"x") << c.what;
    // The saved text has to reproduce itself, not the text first read. A lone CR in the source is
    // gone after the first save, but from then on loading and saving must change nothing.
    EXPECT_EQ(Write(again.project), saved) << c.what;
  }
}

TEST(DSLParser, SyntaxErrorsNamePositions) {
  const struct {
    const char16_t* text;
    const char16_t* start;
  } cases[] = {
      {u"project\r\nname = x\r\n",
       u"Error parsing project. Errors Reported: Error 1 [2],[1] "
       u"[Expression Error]: Expected begin but got \"name\"."},
      {u"project\r\nbegin\r\n  name = a b\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [4],[1] [Expression Error]: Expected begin but got \"end\"."},
      {u"project\r\nbegin\r\n  name =\r\n  value = x\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [3],[9] [Expression Error]: Expected Text but got \"CRLF\"."},
      {u"project\r\nbegin\r\n  name ? x\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [3],[8] [Expression Error]: Expected = or > or CRLF"},
      {u"project\r\nbegin\r\n  item\r\n  begin\r\n  end x\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [5],[7] [Expression Error]: Expected CRLF but got \"x\"."},
      {u"project\r\nbegin\r\n  code >\r\n  x\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [4],[3] [Expression Error]: Expected beginscript"},
      {u"project\r\nbegin\r\n  = x\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [3],[3] [Expression Error]: Expected end but got \"=\"."},
      // A text cut short inside a block, wherever the cut falls, is no smaller project.
      {u"Project\r\nbegin\r\n  name = n\r\n",
       u"Error parsing project. Errors Reported: Error 1 [4],[1] [Expression Error]: Expected end but got \"\"."},
      {u"project\r\nbegin",
       u"Error parsing project. Errors Reported: Error 1 [2],[6] "
       u"[Expression Error]: Expected end but got \"\"."},
      {u"project\r\nbegin\r\n  item\r\n  begin\r\n    name = x\r\n  end\r\n",
       u"Error parsing project. Errors Reported: Error 1 [7],[1] [Expression Error]: Expected end but got \"\"."},
      {u"project\r\nbegin\r\n  item\r\n  begin\r\n    name = \"open",
       u"Error parsing project. Errors Reported: Error 1 [5],[17] [Expression Error]: Expected end but got \"\"."},
      // A quote left open is reported where it opens, whether the text ends before another quote
      // comes or a later value's opening quote takes its place.
      {u"project\r\nbegin\r\n  item\r\n  begin\r\n    name = \"open\r\n  end\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [5],[12] "
       u"[Expression Error]: Expected a closing quote before the end of the line. [\"\u2038open]"},
      {u"project\r\nbegin\r\n  item\r\n  begin\r\n    name = \"open\r\n    value = \"v\"\r\n  end\r\nend",
       u"Error parsing project. Errors Reported: Error 1 [5],[12] "
       u"[Expression Error]: Expected a closing quote before the end of the line."},
  };
  for (const auto& c : cases) {
    const String message = ReadError(c.text);
    EXPECT_EQ(message.substr(0, String(c.start).size()), String(c.start)) << ToUtf8(message);
    EXPECT_EQ(message.substr(message.size() - 2), u"\r\n") << ToUtf8(message);
  }
}

// Hosts place errors by these fields, never by reading the wording back: a message reworded
// keeps its place.
TEST(DSLParser, ErrorsAndWarningsCarryTheirPlacesApartFromTheirText) {
  try {
    Read(u"project\r\nbegin\r\n  item\r\n  begin\r\n    name = \"open\r\n  end\r\nend");
    // Without this a load that succeeds would skip the catch block, and the test would pass
    // without having checked anything.
    ADD_FAILURE() << "no parse error";
  } catch (const EProjectParseError& e) {
    ASSERT_EQ(e.Errors().size(), 1u);
    const TProjectSyntaxError& error = e.Errors()[0];
    EXPECT_EQ(error.At.Line, 5);
    EXPECT_EQ(error.At.Column, 12);
    EXPECT_EQ(error.Reason, u"[Expression Error]: Expected a closing quote before the end of the line.");
    // The context is held without the square brackets that surround it in the full message. The
    // caret sign stands just before the place of the error, here the opening quote at column 12: 4
    // blanks, "name" and " = " fill the first 11.
    EXPECT_EQ(error.Context, u"\"\u2038open");
  }
  // An error without a context of its own keeps its whole text as the reason.
  try {
    Read(u"project\r\nbegin");
    ADD_FAILURE() << "no parse error";
  } catch (const EProjectParseError& e) {
    ASSERT_EQ(e.Errors().size(), 1u);
    EXPECT_EQ(e.Errors()[0].At.Line, 2);
    EXPECT_EQ(e.Errors()[0].At.Column, 6);
  }

  // The stream and reader are set up here instead of through Read, which keeps the worded warnings
  // and drops the kind, subject and place that are checked below.
  TBytesStream stream;
  stream.WriteBytes(TEncoding::UTF8()->GetBytes(u"project\r\nbegin\r\n  name = P\r\n  futureaction\r\n  begin\r\n"
                                                u"    colour = red\r\n  end\r\nend"));
  stream.SetPosition(0);
  TDSLProjectReader reader(ql8, TestClassLookup());
  ASSERT_TRUE(reader.LoadFromStream(stream));
  // One warning covers the whole unknown block; its member "colour" must not bring a second one of
  // its own.
  ASSERT_EQ(reader.GetLoadWarnings().size(), 1u);
  const TLoadWarning& warning = reader.GetLoadWarnings()[0];
  EXPECT_EQ(warning.Kind, TLoadWarningKind::UnknownType);
  EXPECT_EQ(warning.Subject, u"futureaction");
  EXPECT_EQ(warning.At.Line, 4);
  EXPECT_EQ(warning.At.Column, 3);
  EXPECT_EQ(warning.Text, u"Unknown object type \"futureaction\": the block is kept as it is");
  EXPECT_EQ(warning.Worded(), u"[4],[3] " + warning.Text);
}

TEST(DSLParser, ATextThatIsNoProjectNamesItsFirstWordAndBinaryInputOnlyItsPlace) {
  // The project keyword must be the first word. Text is answered with the word the parser met
  // there, cut and on one printable line; binary input's bytes are not repeated back.
  const String binary = String(u"\u007fELF\x02\x01\x1b[2J\u00ff\u00fe ") + Char(0) + u"rest";
  const struct {
    String text;
    // The whole message, which here has no "Error parsing project" opening. The word is cut at 40
    // units: the escape character shown as "?", then "[1m" and 36 of the 100 letters, followed by
    // "...". The last case starts with a readable word, yet the control characters after it still
    // give the binary answer.
    String message;
  } cases[] = {
      {u" project\r\nbegin\r\nend", u"Expected project but got \"White Space\"."},
      {u"\r\nproject\r\nbegin\r\nend", u"Expected project but got \"CRLF\"."},
      {u"item\r\nbegin\r\nend", u"Expected project but got \"item\"."},
      {String(), u"Expected project but got \"\"."},
      {u"#!/bin/sh\necho \"\x1b[31mred\"\n", u"Expected project but got \"#!/bin/sh\"."},
      {u"{\"project\": 1}\n", u"Expected project but got \"{\"project\":\"."},
      {u"\x1b[1m" + String(100, u'w'), u"Expected project but got \"?[1m" + String(36, u'w') + u"...\"."},
      {binary, u"Not a project file (line 1, column 1)"},
      {u"item\r\n" + String(1, Char(0)) + u"\x01", u"Not a project file (line 1, column 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadError(c.text), c.message) << ToUtf8(c.text);
}

TEST(DSLParser, RunsOfEveryLengthReadWhole) {
  // Words, indents and quoted texts are read several units at a time: a run of any length, and a
  // quote, backslash or control character at any place in it, gives the same value and position.
  for (size_t n = 1; n <= 20; ++n) {
    String indent;
    // Every third unit is a tab, starting with the second: a length of 4 gives blank, tab, blank,
    // blank. Runs of mixed white space are tested this way, and tabs have to count as a single
    // column.
    for (size_t i = 0; i < n; ++i) indent += i % 3 == 1 ? u'\t' : u' ';
    const String word = String(n, u'w') + u'\x01' + String(n, u'v');
    // In the file: a quote after one backslash stays, a quote after two ends the text.
    const String quoted = String(n, u'q') + u"\\\" " + String(n, u'r') + u"\\\\";
    const String text = u"project\r\nbegin\r\n" + indent + u"PROJECTauthor = a\r\n" + indent + u"item\r\n" + indent +
                        u"begin\r\n" + indent + u"name = " + word + u"\r\n" + indent + u"value = \"" + quoted +
                        u"\"\r\n" + indent + u"end\r\n" + indent + u"end";
    Loaded r = Read(text);
    ASSERT_TRUE(r.project) << n;
    EXPECT_EQ(r.project->ProjectAuthor, u"a") << n;
    auto item = Child<TTestItem>(*r.project, 0);
    ASSERT_TRUE(item) << n;
    EXPECT_EQ(item->Name, word) << n;
    // The file holds a backslash before the inner quote and two at the end. Unescaping removes one
    // from each place, so a bare quote and a single backslash are left.
    EXPECT_EQ(item->Value, String(n, u'q') + u"\" " + String(n, u'r') + u"\\") << n;

    const String message = ReadError(u"project\r\nbegin\r\n\r\n" + indent + u"= x\r\nend");
    const String start = Format(
        u"Error parsing project. Errors Reported: Error 1 [4],[%d] [Expression Error]: "
        u"Expected end but got \"=\".",
        static_cast<int>(n + 1));
    EXPECT_EQ(message.substr(0, start.size()), start) << ToUtf8(message);
  }
}

TEST(DSLParser, EnumerationValuesByNameOrOldName) {
  const TEnumInfo& mode = EnumTypeInfo<TTestMode>();
  // The alias goes into a static registry that the other tests in this process share, so the last
  // line of the test registers the old name again with an empty target.
  TSerializationRegistry::RegisterEnumValueAlias(mode, u"tmOld", u"tmCareful");
  const struct {
    const char16_t* value;
    TTestMode expected;
  } cases[] = {
      {u"tmSlow", tmSlow},
      {u"TMCAREFUL", tmCareful},
      {u"tmold", tmCareful},  // the old name, in any case
      {u"nosuch", tmFast},    // leaves the constructor's value
  };
  for (const auto& c : cases) {
    Loaded r = Read(String(u"project\r\nbegin\r\nitem\r\nbegin\r\nmode = ") + c.value + u"\r\nend\r\nend");
    ASSERT_TRUE(r.project) << ToUtf8(c.value);
    auto item = Child<TTestItem>(*r.project, 0);
    ASSERT_TRUE(item) << ToUtf8(c.value);
    EXPECT_EQ(item->Mode, c.expected) << ToUtf8(c.value);
  }
  TSerializationRegistry::RegisterEnumValueAlias(mode, u"tmOld", u"");
}

TEST(DSLParser, NestingPastTheLimitIsAPositionedError) {
  // `levels` items inside the project, one per two lines, closed properly.
  auto nested = [](int levels) {
    String text = u"project\r\nbegin\r\n";
    for (int i = 0; i < levels; ++i) text += u"item\r\nbegin\r\n";
    for (int i = 0; i < levels; ++i) text += u"end\r\n";
    return text + u"end";
  };
  constexpr int kLimit = TDSLParser::kMaxNesting;
  // The project's own block counts as a level, so kLimit - 1 items inside it make exactly kLimit
  // blocks, the deepest tree that still loads.
  Loaded r = Read(nested(kLimit - 1));
  ASSERT_TRUE(r.project);
  // Starts at 1 for the project, and each item found on the way down adds one. The walk ends when
  // Child finds no further item.
  int depth = 1;
  for (auto n = Child<TTestItem>(*r.project, 0); n; n = Child<TTestItem>(*n, 0)) ++depth;
  EXPECT_EQ(depth, kLimit);
  // The first block too deep is item number kLimit, named on line 2 * kLimit + 1. The deepest
  // text would overflow the stack of an unbounded reader.
  const String expected = Format(
      u"Error parsing project. Errors Reported: Error 1 [%d],[1] [Expression Error]: "
      u"Blocks nested more than %d deep.",
      2 * kLimit + 1, kLimit);
  for (int levels : {kLimit, 20'000}) {
    const String message = ReadError(nested(levels));
    EXPECT_EQ(message.substr(0, expected.size()), expected) << levels << ": " << ToUtf8(message);
  }
}

TEST(DSLParser, LoadWarningsInsteadOfSilentLoss) {
  // A value that cannot be applied, a secret that does not decrypt, an unknown block.
  Loaded r = Read(
      u"project\r\nbegin\r\n  cryptolevel = AES256\r\n  item\r\n  begin\r\n    ratio = notanumber\r\n    secret = "
      u"QUJD\r\n"
      u"    keyedsecret = !!!\r\n    name = kept\r\n  end\r\nend");
  ASSERT_TRUE(r.project);
  auto item = Child<TTestItem>(*r.project, 0);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Name, u"kept");
  EXPECT_EQ(item->Secret, u"");
  EXPECT_EQ(item->KeyedSecret, u"");
  // The keyed one falls back to Blowfish, which has nothing to decrypt in "!!!": empty, no error.
  ASSERT_EQ(r.warnings.size(), 2u);
  // The place given is that of the "=" sign. Four blanks, the five letters of "ratio" and one more
  // blank put it at column 11; "secret" is a letter longer, hence column 12 in the next warning.
  EXPECT_EQ(r.warnings[0],
            u"[6],[11] The value of \"ratio\" could not be applied: "
            u"'notanumber' is not a valid floating point value");
  // The comparison stops after the colon, at 73 units, which leaves open the wording of the reason
  // that follows.
  EXPECT_EQ(r.warnings[1].substr(0, 73),
            u"[7],[12] The value of \"secret\" could not be decrypted and is left empty: ");
}

TEST(DSLParser, AnUnknownPropertyIsAWarningAtItsName) {
  Loaded r = Read(
      u"project\r\nbegin\r\n  item\r\n  begin\r\n    nmae = x\r\n    cdoe >\r\n    beginscript\r\n      a\r\n"
      u"    endscript\r\n    name = kept\r\n  end\r\nend");
  ASSERT_TRUE(r.project);
  // Exactly two, so the script block under the unknown "cdoe" is passed over as a whole. Its inner
  // line must not be taken for a member and reported too.
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].substr(0, 34), u"[5],[5] Unknown property \"nmae\" of") << ToUtf8(r.warnings[0]);
  EXPECT_EQ(r.warnings[1].substr(0, 34), u"[6],[5] Unknown property \"cdoe\" of") << ToUtf8(r.warnings[1]);
  EXPECT_NE(r.warnings[0].find(u": the value is ignored"), String::npos);
}

TEST(DSLParser, UnknownBlockIsKeptAndWrittenBack) {
  // The parent never receives the stand-in for the block (its own children are all it gets); the
  // block is written after them, with its members and children in their order.
  const String text =
      u"project\r\nbegin\r\n  name = P\r\n  custom\r\n  begin\r\n    title = before\r\n  end\r\n"
      u"  futureaction\r\n  begin\r\n    colour = \"dark red\"\r\n"
      u"    lines = \"a\" +\r\n            \"b\"\r\n    body >\r\n    beginscript\r\n      x = 1\r\n"
      u"    endscript\r\n    nestedunknown\r\n    begin\r\n      deep = 1\r\n    end\r\n    custom\r\n    begin\r\n"
      u"      title = known\r\n    end\r\n  end\r\nend";
  Loaded r = Read(text);
  ASSERT_TRUE(r.project);
  ASSERT_EQ(r.project->Children.size(), 1u);
  EXPECT_EQ(Child<TTestCustom>(*r.project, 0)->Title, u"before");
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0], u"[17],[5] Unknown object type \"nestedunknown\": the block is kept as it is");
  EXPECT_EQ(r.warnings[1], u"[8],[3] Unknown object type \"futureaction\": the block is kept as it is");
  EXPECT_EQ(Write(r.project), text);
}

TEST(DSLParser, UnknownBlockUnderParentThatIgnoresIt) {
  // A parent whose AddChildObject keeps only its own kinds still gets the block written back.
  const String text =
      u"project\r\nbegin\r\n  picky\r\n  begin\r\n    custom\r\n    begin\r\n    end\r\n    odd\r\n"
      u"    begin\r\n      a = 1\r\n    end\r\n  end\r\nend";
  Loaded r = Read(text);
  auto picky = Child<TTestPicky>(*r.project, 0);
  ASSERT_TRUE(picky);
  EXPECT_EQ(picky->Children.size(), 1u);
  // The one warning is for "odd". The parent holds just its "custom" child, yet the comparison of
  // the texts below requires "odd" to be written back in its place.
  EXPECT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(Write(r.project), text);
}

TEST(DSLParser, ClassNotFoundHandlerMayRaise) {
  // With `raise` set by the handler, an unregistered type ends the load with an exception instead
  // of being kept as a block with a warning.
  SetClassNotFoundProc([](const String&, bool& raise) { raise = true; });
  try {
    Read(u"project\r\nbegin\r\n  ghost\r\n  begin\r\n  end\r\nend");
    ADD_FAILURE() << "no error";
  } catch (const ESerializableClassNotFound& e) {
    EXPECT_EQ(e.Message(), u"class : ghost not registered");
    EXPECT_EQ(e.ClassType(), u"ghost");
  }
  // The handler is global. Left in place, it would make the later tests raise on unknown blocks
  // that they expect to be kept.
  SetClassNotFoundProc(nullptr);
}

TEST(DSLParser, DamagedInputNeverCrashes) {
  String huge(2'000'000, u'x');
  std::vector<String> inputs = {
      u"",
      u"project",
      u"project\r\nbegin\r\n  item\r\n  begin\r\n    name = \"unterminated",
      u"project\r\nbegin\r\n  item\r\n  begin\r\n  end\r\n  end\r\n  end\r\nend",
      u"project\r\nbegin\r\n  item\r\n  begin\r\n    code >\r\n    beginscript\r\n    never closed",
      u"project\r\nbegin\r\n  name = " + huge + u"\r\nend",
      String(u"project\r\nbegin\r\n\0\0\x01\xffff\r\nend", 22),
      u"project\r\nbegin\r\n  + + + = = > >\r\nend",
  };
  for (int depth : {1, 200}) {
    String nested = u"project\r\nbegin\r\n";
    for (int i = 0; i < depth; ++i) nested += u"item\r\nbegin\r\n";
    inputs.push_back(nested);
  }
  for (const String& in : inputs) {
    // Damaged input may either load or raise an Exception, and both outcomes are accepted. What
    // fails the test is a crash, a hang or something else being thrown.
    try {
      Loaded r = Read(in);
      if (in.size() > 1'000'000) {
        EXPECT_EQ(r.project->Name.size(), huge.size());
      }
    } catch (const Exception&) {
    }
  }
  // Wrong encodings: UTF-16 bytes cut in half, and plain bytes read as ANSI.
  const TBytes utf16 = TEncoding::Unicode()->GetBytes(u"project\r\nbegin\r\n  name = \u20ac\r\nend");
  // The cuts leave the last UTF-16 unit without its second byte, half of the text, and one and a
  // half units. The bytes go to the reader directly, since Read would encode a string afresh and
  // could not produce such input.
  for (size_t cut : {utf16.size() - 1, utf16.size() / 2, size_t(3)}) {
    TBytesStream s(TBytes(utf16.begin(), utf16.begin() + cut));
    TDSLProjectReader reader(ql8, TestClassLookup());
    try {
      reader.LoadFromStream(s);
    } catch (const Exception&) {
    }
  }
  // In a Western ANSI code page "é" is a single byte that is not well-formed UTF-8 in front of a
  // line break, so the text has to be recognised as not being UTF-8 for the name to come back
  // intact.
  Loaded ansi = Read(u"project\r\nbegin\r\n  name = caf\u00e9\r\nend", TEncoding::ANSI());
  EXPECT_EQ(ansi.project->Name, u"caf\u00e9");
}

// A class that declares a property of its ancestor again, in another case.
class TTestRenamedItem : public TTestItem {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo* info = TClassBuilder<TTestRenamedItem>::Build(
        u"TTestRenamedItem", &TTestItem::StaticClassInfo(), [](TClassBuilder<TTestRenamedItem>& b) {
          b.SerializeAs(u"renamed");
          // Lower-cased, "NAME" equals the inherited "name", so both properties compete for one
          // entry in the parser's lookup. The later one replaces the earlier, and the value goes
          // to Title.
          b.String(u"NAME", &TTestRenamedItem::Title);
        });
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  String Title;
};

// The redeclared property takes the value, the ancestor's own stays untouched, and every other
// property of a class with more of them than a small table holds is found by its name.
TEST(DSLParser, RedeclaredPropertyTakesTheValue) {
  const TBytes bytes = TEncoding::UTF8()->GetBytes(
      u"project\r\nbegin\r\n  renamed\r\n  begin\r\n    Name = Kept\r\n    value = v\r\n    stamp = 2.5\r\n"
      u"    count = 7\r\n    code = c\r\n    big = 12\r\n  end\r\nend");
  TBytesStream stream(bytes);
  // "renamed" is answered here, and other type ids go on to the shared test lookup, so the project
  // itself is still found.
  TDSLProjectReader reader(ql8, [](const String& typeId) -> const TClassInfo* {
    return SameText(typeId, u"renamed") ? &TTestRenamedItem::StaticClassInfo() : FindTestClass(typeId);
  });
  auto project = std::dynamic_pointer_cast<TTestProject>(reader.LoadFromStream(stream));
  ASSERT_TRUE(project);
  auto item = Child<TTestRenamedItem>(*project, 0);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Title, u"Kept");
  EXPECT_EQ(item->Name, u"");
  EXPECT_EQ(item->Value, u"v");
  EXPECT_EQ(item->Stamp, 2.5);
  EXPECT_EQ(item->Count, 7);
  EXPECT_EQ(item->Code, u"c");
  EXPECT_EQ(item->Big, 12);
}

// The lexer fills tokens nobody holds again; one still held keeps its text, kind and place.
TEST(DSLLexer, HeldTokensKeepTheirContent) {
  String text;
  // Each turn adds a word and a blank, so the 40 words make 80 tokens, as many as the loop below
  // reads.
  for (int i = 0; i < 40; ++i) text += Format(u"w%d ", i);
  TDSLLexer lexer(text);
  std::vector<ITokenPtr<TDSLTokenKind>> held;
  auto peeked = lexer.PeekNext();
  auto first = lexer.Next();
  // Compares the pointers: a peeked token is the same object that Next then hands out, not a copy
  // of it.
  EXPECT_EQ(first, peeked);
  held.push_back(first);
  for (int i = 1; i < 80; ++i) {
    auto token = lexer.Next();
    // Tokens 0, 6, 12 up to 78 stay held, 14 in all. The five between two of them are released at
    // once, which gives the lexer tokens to fill again while the held ones must not change.
    if (i % 6 == 0) held.push_back(token);
  }
  for (size_t k = 0; k < held.size(); ++k) {
    // Token 6k is word 3k: words and blanks alternate.
    const int index = static_cast<int>(k) * 6;
    const int word = index / 2;
    EXPECT_EQ(held[k]->GetTokenIndex(), index + 1);
    EXPECT_EQ(held[k]->GetTokenKind(), dsl::tkText);
    EXPECT_EQ(held[k]->GetText(), Format(u"w%d", word));
    // Offsets and token indexes count from 1, hence the added one: "w3" is found at 9 and starts
    // at offset 10. The blank in the search text keeps "w3" from matching a longer word such as
    // "w30".
    EXPECT_EQ(held[k]->GetStartOffset(), static_cast<int32_t>(text.find(Format(u"w%d ", word))) + 1);
  }
}

}  // namespace
}  // namespace ql
