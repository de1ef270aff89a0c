// Reading project groups.
#include "packages/delphi/groups/BPGFileIterator.h"

#include <gtest/gtest.h>

#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

class BPGTest : public testing::TDelphiTest {
 protected:
  std::vector<String> Items(const std::string& text) {
    WriteFile(Path("grp/All.bpg"), text);
    TStringList list;
    list.Add(u"stale");
    GetGroupItems(Path("grp/All.bpg"), list);
    std::vector<String> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
  }
};

TEST_F(BPGTest, ProjectsContinuationsAndRules) {
  const String app = Path("grp/App/App.dpr");
  const std::pair<std::string, std::vector<String>> cases[] = {
      // The standard layout: a continued line, the next one, a comment, the rules.
      {"#--\nPROJECTS = App.exe Lib.bpl \\\n  Tool.exe\n#--\ndefault: $(PROJECTS)\nApp.exe: App\\App.dpr\n",
       {app, u"Lib.bpl", u"Tool.exe"}},
      // No mark, then a comment: only the names of that line.
      {"PROJECTS = App.exe\n# Tool.exe\nTool.exe: Tool.dpr\n", {u"App.exe"}},
      // No mark, but the next line is read all the same.
      {"PROJECTS = App.exe\nTool.exe\n", {u"App.exe", u"Tool.exe"}},
      // Targets match without regard to case; the first match only.
      {"PROJECTS = App.exe App.exe\n#\napp.EXE: App/App.dpr\n", {app, u"App.exe"}},
      // A continuation at the end of the file.
      {"PROJECTS = App.exe \\\n", {u"App.exe"}},
      // No PROJECTS line, and a rule with the list empty ends the reading.
      {"App.exe: App.dpr\n", {}},
      {"PROJECTS =\n\nApp.exe: App.dpr\n", {}},
      // "PROJECTS" counts only at the start and with its case.
      {"projects = App.exe\n", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Items(text), expected) << text;
}

TEST_F(BPGTest, AMissingFileRaises) {
  TStringList list;
  EXPECT_ANY_THROW(GetGroupItems(Path("none.bpg"), list));
}

}  // namespace
}  // namespace ql::delphipack
