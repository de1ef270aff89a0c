// Project text outside ASCII: values, names, scripts, error windows and places read from a file,
// at load and in a target made late, give what the text says, with columns in UTF-16 units.
#include <gtest/gtest.h>

#include "core/foundation/Utils.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Targets.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

class TextOutsideAsciiTest : public projtest::TTempDirTest {
 protected:
  void TearDown() override {
    SetFastPathsOn(true);
    TTempDirTest::TearDown();
  }

  // The load's error or warnings, then each target's tree made (its error or warnings), then the
  // project saved as UTF-8.
  std::vector<std::string> Seen(const std::string& bytes, bool fast) {
    SetFastPathsOn(fast);
    const String file = Path("p.qlp8");
    WriteBytes(file, bytes);
    std::vector<std::string> seen;
    TDSLProjectReader reader(cCurrentProjectFileVersion);
    std::shared_ptr<TQLProject> project;
    try {
      project = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
    } catch (const Exception& e) {
      seen.push_back("error: " + ToUtf8(e.Message()));
    }
    for (const TLoadWarning& w : reader.GetLoadWarnings()) seen.push_back("warning: " + ToUtf8(w.Worded()));
    if (!project) return seen;
    const ITargetCollectionPtr targets = project->GetActionLists();
    for (int i = 0; i < targets->GetCount(); ++i) {
      const ITargetPtr target = targets->GetListByIndex(i);
      seen.push_back("target " + ToUtf8(target->GetListName()));
      try {
        seen.push_back("actions " + std::to_string(target->GetRootAction() ? target->GetActionCount() : -1));
      } catch (const Exception& e) {
        seen.push_back("target error: " + ToUtf8(e.Message()));
        continue;
      }
      for (const TLoadWarning& w : target->TakeLoadWarnings()) seen.push_back("warning: " + ToUtf8(w.Worded()));
    }
    const String saved = Path("saved.qlp8");
    EXPECT_TRUE(TDSLProjectWriter().WriteToFile(project, saved, TEncoding::UTF8()));
    seen.push_back(ReadBytes(saved));
    return seen;
  }

  // Whether a line of what was seen holds `part`.
  static bool Holds(const std::vector<std::string>& seen, const std::string& part) {
    for (const std::string& line : seen)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// "\xC3\xA9" is one unit in two bytes, "\xE2\x82\xAC" one in three, "\xF0\x9F\x98\x80" two in four.
const std::string kWide2 = "\xC3\xA9", kWide3 = "\xE2\x82\xAC", kWide4 = "\xF0\x9F\x98\x80";

std::string WideHead() {
  return "project\r\nbegin\r\n  name = P\r\n  projectid = {D0D0D0D0-0000-4000-8000-000000000001}\r\n"
         "  target\r\n  begin\r\n    name = Default\r\n    targetid = {D0D0D0D0-0000-4000-8000-000000000002}\r\n"
         "  end\r\n";
}

// A target other than the start target: its actions are made when first walked.
std::string WideLateTarget(const std::string& actions) {
  return "  target\r\n  begin\r\n    name = Late\r\n    targetid = {D0D0D0D0-0000-4000-8000-000000000003}\r\n"
         "    rootaction\r\n    begin\r\n" +
         actions + "    end\r\n  end\r\n";
}

std::string WideSetAction(const std::string& description, const std::string& extra = "") {
  return "      action.variable.set\r\n      begin\r\n        description = \"" + description + "\"\r\n" + extra +
         "        variablename = V\r\n        id = {D0D0D0D0-0000-4000-8000-000000000004}\r\n      end\r\n";
}

TEST_F(TextOutsideAsciiTest, PlacesWindowsAndValuesCountUnits) {
  const std::string wide = kWide2 + kWide3 + kWide4;  // four units
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> wanted;  // parts of what is seen
  };
  const std::vector<Case> cases = {
      {"an error after wide text on its line, with the text in its window",
       WideHead() + "  comment = \"" + wide + "\" =\r\nend\r\n",
       // "  comment = " is 12 units, the quoted text 6, then a blank (in bytes the sign would stand
       // at 25); the window takes the 24 units before the blank: " end", the line end and the rest.
       {"Error 1 [10],[20] [Expression Error]: Expected end but got \"=\". [ end\r\n  comment = \"" + wide +
        "\" \xE2\x80\xB8=\r\nend\r\n]"}},
      {"the window after an error is counted in units",
       WideHead() + "  comment = \"" + wide + "\" = \"" + wide + wide + wide + wide + wide + "x\"\r\nend\r\n",
       // 24 units after the sign: a blank, the quote, 20 units, "x" and the quote.
       {"\xE2\x80\xB8= \"" + wide + wide + wide + wide + wide + "x\"]"}},
      {"a warning's column on a line after one of wide text",
       WideHead() + "  " + kWide4 + "bogus = 1\r\nend\r\n",
       {"warning: [10],[3] Unknown property \"" + kWide4 + "bogus\""}},
      {"an error in an action block after a wide name",
       WideHead() + WideLateTarget(WideSetAction(wide, "        " + kWide4 + " = 1 =\r\n")) + "end\r\n",
       // Eight blanks, two units, " = 1 ": the sign at 16 (at 18 in bytes).
       {"Error 1 [19],[16] [Expression Error]: Expected end but got \"=\". [= \"" + wide + "\"\r\n        " + kWide4 +
        " = 1 \xE2\x80\xB8=\r\n        variablename =]"}},
      {"a value continued over lines, and a script, in a target made late",
       WideHead() + "  name = \"" + wide + "\" +\r\n    \"" + kWide2 + "\"\r\n" +
           WideLateTarget(WideSetAction(wide) +
                          "      action.future\r\n      begin\r\n        script >\r\n"
                          "          beginscript\r\n          var s = \"" +
                          kWide4 + "\";\r\n            s += \"" + kWide3 +
                          "\";\r\n          endscript\r\n      end\r\n") +
           "end\r\n",
       {"target Late", "actions 1", "name = \"" + wide + "\" +\r\n         \"" + kWide2 + "\"\r\n",
        "description = " + wide + "\r\n", "var s = \"" + kWide4 + "\";\r\n", "  s += \"" + kWide3 + "\";\r\n"}},
      {"a warning in a target made late, its name wide",
       WideHead() + WideLateTarget(WideSetAction(wide, "        " + kWide2 + kWide4 + "x = 1\r\n")) + "end\r\n",
       {"actions 1", "warning: [19],[9] Unknown property \"" + kWide2 + kWide4 + "x\""}},
      {"a marked file's byte that starts nothing is U+FFFD and one unit",
       "\xEF\xBB\xBF" + WideHead() + "  comment = \"a\xFF" + "b\" =\r\nend\r\n",
       {std::string(
            "Error 1 [10],[19] [Expression Error]: Expected end but got \"=\". [  end\r\n  comment = \"a\xEF\xBF\xBD") +
        "b\" \xE2\x80\xB8=\r\nend\r\n]"}},
      {"a first word outside ASCII",
       kWide3 + "project\r\nbegin\r\nend\r\n",
       {"error: Expected project but got \"" + kWide3 + "project\"."}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> plainWay = Seen(c.text, false);
    const std::vector<std::string> fastWay = Seen(c.text, true);
    EXPECT_EQ(plainWay, fastWay) << c.what;
    for (const std::string& part : c.wanted) {
      EXPECT_TRUE(Holds(fastWay, part)) << c.what << ": no \"" << part << "\" in:\n"
                                        << ::testing::PrintToString(fastWay);
    }
  }
}

}  // namespace
}  // namespace ql
