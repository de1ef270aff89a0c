// A project's variables kept as their text at load: the same projects loaded with the fast paths
// on and off give the same variables, listings, saved text, errors and warnings with their places.
#include <gtest/gtest.h>

#include "core/foundation/Utils.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/Namespace.h"
#include "core/variables/expressions/Expander.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

// Loads the same project text with the fast paths off and on and requires that nothing observable
// differs. Seen writes the text to a file, loads it, acts out the start of a build, looks
// variables up, lists them all and saves the project, noting each result as a string; the tests
// compare the two lists. How many variables are still kept as text is handed back through
// pointers, outside the lists. The order of steps in Seen matters, because listing the variables
// leaves none kept. The fast path switch is shared state, which TearDown turns on again.
class KeptVariablesTest : public projtest::TTempDirTest {
 protected:
  void TearDown() override {
    SetFastPathsOn(true);
    TTempDirTest::TearDown();
  }

  // What a user can see of one load: its error or, else, its warnings, the variables asked for by
  // name first (before anything lists them), then the whole table as listed and the saved text.
  std::vector<std::string> Seen(const std::string& text, bool fast, size_t* keptAtLoad = nullptr,
                                size_t* keptAtStart = nullptr) {
    // Set before the reader is made and the file loaded, and left as it is on return; the next
    // call or TearDown sets it anew.
    SetFastPathsOn(fast);
    // Each way has its own file names, so neither load reads what the other wrote. A path must not
    // get into the list, or the two ways would differ by it.
    const String file = Path(fast ? "fast.qlp8" : "plain.qlp8");
    WriteBytes(file, text);
    std::vector<std::string> seen;
    TDSLProjectReader reader(cCurrentProjectFileVersion);
    std::shared_ptr<TQLProject> project;
    try {
      project = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
    } catch (const Exception& e) {
      seen.push_back("error: " + ToUtf8(e.Message()));
    }
    // Warnings are taken from the reader after a failed load as well, so those given before the
    // error are compared too.
    for (const TLoadWarning& w : reader.GetLoadWarnings()) seen.push_back("warning: " + ToUtf8(w.Worded()));
    // Without a project the two counts are not touched, so callers have to set them to zero first.
    if (!project) return seen;
    const IVariableNameSpacePtr variables = project->GetVariables();
    auto* table = dynamic_cast<TVariableNamespace*>(variables.get());
    // Taken before any use of the table, so that it tells what the load alone left as text.
    if (keptAtLoad) *keptAtLoad = table->GetDeferredCount();
    seen.push_back("count " + std::to_string(variables->GetCount()));
    // As a build starts: the reset, then the passwords and the persistent values, none of which
    // needs a kept variable.
    try {
      // A reset that fails is noted like any other result: both ways have to fail with the same
      // message.
      variables->ResetVariables(TExpressionExpander::ExpanderFor(project->AsSerializable()),
                                std::make_shared<TVariableAntiRecursion>(), false, TVariableScopes(), false);
    } catch (const Exception& e) {
      seen.push_back("reset: " + ToUtf8(e.Message()));
    }
    for (const IVariablePtr& v : variables->AllVariablesOfType(btPassword, TVariableScopes()))
      seen.push_back("password " + ToUtf8(v->GetName()));
    // Looks only at variables already made. A persistent variable therefore has to be made at
    // load; if it were still kept, its line would be absent from the fast list and the comparison
    // would fail.
    for (const IVariablePtr& v : variables->MadeVariables())
      if (v->GetIsPersistent()) seen.push_back("persistent " + ToUtf8(v->GetName()));
    if (keptAtStart) *keptAtStart = table->GetDeferredCount();
    // The same names are asked for in each project, whether it has them or not: two spellings of
    // one name, a reference to another variable, a name that no project here defines, and one
    // defined several times.
    for (const char16_t* name : {u"plain", u"PLAIN", u"ref", u"missing", u"twice"}) {
      const IVariablePtr v = variables->ResolveVariable(name);
      seen.push_back("lookup " + ToUtf8(name) + ": " + (v ? ToUtf8(v->GetName()) : std::string("none")));
      if (v) seen.push_back("value " + ToUtf8(variables->GetVariableValue(name).AsString()));
    }
    for (const IVariablePtr& v : variables->Variables()) {
      std::string value;
      // Caught for each variable, so that one with a bad value gives an error line and the rest
      // are still listed.
      try {
        value = ToUtf8(v->GetAsString());
      } catch (const Exception& e) {
        value = "error " + ToUtf8(e.Message());
      }
      seen.push_back("variable " + ToUtf8(v->GetName()) + " " + ToUtf8(v->GetVariableTypeName()) + " [" +
                     ToUtf8(v->GetDefaultValue()) + "] [" + ToUtf8(v->GetComment()) + "] [" +
                     ToUtf8(v->GetGroupName()) + "] scope " + std::to_string(v->GetVariableScope()) + " value [" +
                     value + "]");
    }
    // Listing has to turn each kept variable into a made one, so the save below works from made
    // variables in both ways.
    EXPECT_EQ(table->GetDeferredCount(), 0u);
    const String saved = Path(fast ? "fast-saved.qlp8" : "plain-saved.qlp8");
    EXPECT_TRUE(TDSLProjectWriter().WriteToFile(project, saved, TEncoding::UTF8()));
    // The whole saved file is one entry, so a difference of a single byte fails the comparison.
    seen.push_back(ReadBytes(saved));
    return seen;
  }
};

// The body brings its own four blanks and line ends, which lets a case mix CR LF, LF and a lone
// CR. An empty body gives a block without properties.
std::string KeptVariableBlock(const std::string& body) { return "  variable\r\n  begin\r\n" + body + "  end\r\n"; }

std::string KeptProjectText(const std::string& body) {
  return "project\r\nbegin\r\n  name = P\r\n  projectid = {D0D0D0D0-0000-4000-8000-000000000001}\r\n"
         "  target\r\n  begin\r\n    name = Default\r\n    targetid = {D0D0D0D0-0000-4000-8000-000000000002}\r\n"
         "  end\r\n" +
         body + "end\r\n";
}

TEST_F(KeptVariablesTest, TheSameProjectsLoadTheSameBothWays) {
  // The simplest shape, which the fast load keeps as text: a string with no reference, escape or
  // persistence. Quotes around a value do not prevent that. Most cases add this block, so that
  // something is kept beside the variables that are made at once.
  const std::string plain = KeptVariableBlock(
      "    name = plain\r\n    variabletype = btString\r\n    defaultvalue = \"a b\"\r\n"
      "    comment = \"said\"\r\n    groupname = G\r\n");
  struct Case {
    const char* what;
    std::string text;
    // True also means that the load succeeded, since the count is only taken from a loaded
    // project. The two cases with false fail to load, one of them after a variable that could have
    // been kept.
    bool kept;  // whether the fast load keeps a variable at all
  };
  const std::vector<Case> cases = {
      {"plain string variables",
       KeptProjectText(plain + KeptVariableBlock("    name = other\n    variabletype = BTSTRING\n")), true},
      {"a reference, a dollar form, an escape and a persistent value are made at load",
       KeptProjectText(
           plain +
           KeptVariableBlock("    name = ref\r\n    variabletype = btString\r\n    defaultvalue = \"%plain%!\"\r\n") +
           KeptVariableBlock("    name = dollar\r\n    variabletype = btString\r\n    defaultvalue = $(plain)\r\n") +
           KeptVariableBlock("    name = esc\r\n    variabletype = btString\r\n    defaultvalue = \"q\\\"q\"\r\n") +
           KeptVariableBlock("    name = keep\r\n    variabletype = btString\r\n    ispersistent = True\r\n")),
       true},
      {"other types, passwords and macros are made at load",
       KeptProjectText(KeptVariableBlock("    name = n\r\n    variabletype = btInteger\r\n    defaultvalue = 12\r\n") +
                       KeptVariableBlock("    name = v\r\n    defaultvalue = 12\r\n") +
                       KeptVariableBlock("    name = pw\r\n    variabletype = btPassword\r\n") +
                       KeptVariableBlock("    name = m\r\n    variabletype = btString\r\n    ismacro = True\r\n") +
                       plain),
       true},
      {"a later variable of the same name replaces the earlier, kept or made",
       KeptProjectText(
           KeptVariableBlock("    name = twice\r\n    variabletype = btString\r\n    defaultvalue = one\r\n") +
           KeptVariableBlock("    name = TWICE\r\n    variabletype = btInteger\r\n    defaultvalue = 2\r\n") +
           KeptVariableBlock("    name = Twice\r\n    variabletype = btString\r\n    defaultvalue = three\r\n") +
           KeptVariableBlock("    name = pw\r\n    variabletype = btPassword\r\n    defaultvalue = x\r\n") +
           KeptVariableBlock("    name = PW\r\n    variabletype = btString\r\n")),
       true},
      {"a bad default and a bad type",
       KeptProjectText(
           KeptVariableBlock("    name = bad\r\n    variabletype = btInteger\r\n    defaultvalue = abc\r\n") +
           KeptVariableBlock("    name = odd\r\n    variabletype = btStrung\r\n") + plain +
           KeptVariableBlock("    name = a0\r\n    variabletype = btString\r\n    defaultvalue = first\r\n")),
       true},
      {"an unknown member and an empty block warn",
       KeptProjectText(KeptVariableBlock("    name = u\r\n    variabletype = btString\r\n    bogus = 1\r\n") +
                       KeptVariableBlock("") + plain),
       true},
      {"a syntax error in a variable block",
       KeptProjectText(plain + KeptVariableBlock("    name = broken\r\n    variabletype btString\r\n")), false},
      {"a block cut short", "project\r\nbegin\r\n  variable\r\n  begin\r\n    name = cut\r\n", false},
      {"a quoted name, blanks after values and a lone CR",
       KeptProjectText(KeptVariableBlock("    name = \"with blank\"\r\n    variabletype = btString  \r\n") +
                       KeptVariableBlock("    name = cr\r    variabletype = btString\r\n") + plain),
       true},
  };
  for (const Case& c : cases) {
    // Zero is what remains when the load fails, and the check of `kept` below relies on it.
    size_t kept = 0, keptAtStart = 0;
    const std::vector<std::string> plainWay = Seen(c.text, false);
    const std::vector<std::string> fastWay = Seen(c.text, true, &kept, &keptAtStart);
    // Non-fatal, so that one differing case does not hide the others.
    EXPECT_EQ(plainWay, fastWay) << c.what;
    EXPECT_EQ(kept > 0, c.kept) << c.what;
  }
  // Nothing at the start of a build makes a variable nothing refers to.
  size_t kept = 0, keptAtStart = 0;
  // Relies on the first case holding exactly two variables that can be kept. The second has LF
  // line ends and its type in capitals, so a count of 2 shows that neither stops the fast load.
  Seen(cases[0].text, true, &kept, &keptAtStart);
  EXPECT_EQ(kept, 2u);
  EXPECT_EQ(keptAtStart, 2u);
}

// Columns count UTF-16 units, as the text is held: a character outside the BMP counts two.
TEST_F(KeptVariablesTest, AnErrorAfterTextOutsideAsciiHasItsColumnInUnits) {
  // The second equals sign after the quoted value is the error. The quoted text is one character
  // of two UTF-8 bytes and one of four, which is one unit and two units in UTF-16.
  const std::string text = KeptProjectText(
      KeptVariableBlock("    comment = \"\xC3\xA9\xF0\x9F\x98\x80\" =\r\n    variabletype = btString\r\n"));
  for (const bool fast : {false, true}) {
    const std::vector<std::string> seen = Seen(text, fast);
    // The load fails, so the error is the first entry; the check is fatal because that entry is
    // read next.
    ASSERT_FALSE(seen.empty());
    // "    comment = " is 14 units, the quoted text 5 (quote, one, two, quote), then a blank; in
    // code points the sign would stand at 20.
    EXPECT_NE(seen[0].find("Error 1 [12],[21]"), std::string::npos) << seen[0];
  }
}

}  // namespace
}  // namespace ql
