// The breakpoint side file: its form on disk, the round trip, damaged and malformed files, write
// faults, and the project handing it out.
#include "core/engine/DebuggingInfo.h"

#include <gtest/gtest.h>

#include "core/engine/BreakPoint.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

// Exercises the breakpoint side file on a fake file system, so no test touches the disk. Some
// tests write the file by hand and check what Load makes of it; others fill the list, call Save
// and inspect the stored bytes. FInfo is bound to /work/demo.qlp8, which maps to the path below,
// and the helpers wrap entry bodies in the expected element structure. The last test goes through
// a project to check that it and its debugging information stay in step.
constexpr const char* kSideFile = "/work/demo.qlpbrk";

class DebuggingInfoTest : public ::testing::Test {
 protected:
  DebuggingInfoTest() { FFiles.AddDirectory("/work"); }
  std::string Breakpoint(const std::string& body) { return "<breakpoint>" + body + "</breakpoint>"; }
  void WriteSideFile(const std::string& breakpoints) {
    FFiles.AddFile(kSideFile, "<project><breakpoints>" + breakpoints + "</breakpoints></project>");
  }
  // Gives the five elements an entry needs, with an empty condition. The arguments go in
  // unescaped, so they must hold no markup characters.
  static std::string Full(const std::string& id, const std::string& enabled, const std::string& passCount = "0") {
    return "<actionid>" + id + "</actionid><enabled>" + enabled +
           "</enabled><condition></condition><language>JavaScript</language><passcount>" + passCount + "</passcount>";
  }

  TFakeFileSystem FFiles;
  // Declared after FFiles, so it is built later and destroyed earlier than the file system it
  // refers to.
  TFileSystemOverride FOverride{FFiles};
  TProjectDebuggingInfo FInfo{u"/work/demo.qlp8"};
};

TEST_F(DebuggingInfoTest, ConditionWithMarkupCharactersRoundTripsByteForByte) {
  IActionBreakPointPtr breakPoint = FInfo.GetBreakpoints()->AddNewBreakPoint();
  breakPoint->SetActionID(u"{A1}");
  // Mixes markup characters with a ready-made entity, which would come back as a bare ampersand if
  // reading undid one level too many.
  breakPoint->SetCondition(u"a<b && c=='x' && d==\"y\" && &amp;");
  breakPoint->SetPassCount(4);
  FInfo.GetBreakpoints()->AddNewBreakPoint()->SetActionID(u"{B2}");
  FInfo.GetBreakpoints()->GetByIndex(1)->SetEnabled(false);
  FInfo.Save();
  const std::string saved = FFiles.Contents(kSideFile);
  EXPECT_EQ(saved.rfind("<project>", 0), 0u);  // no declaration of its own
  // Lines end in CR LF and each level is indented by two spaces.
  EXPECT_NE(saved.find("\r\n  <breakpoints>\r\n    <breakpoint>\r\n      <actionid>{A1}</actionid>"), std::string::npos)
      << saved;
  // Both escaping levels show here: < becomes &lt; and then &amp;lt;, and the entity typed in the
  // condition gains two further levels.
  EXPECT_NE(saved.find("<condition>a&amp;lt;b &amp;amp;&amp;amp; c==&amp;#39;x&amp;#39; &amp;amp;&amp;amp; "
                       "d==&amp;quot;y&amp;quot; &amp;amp;&amp;amp; &amp;amp;amp;</condition>"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("<enabled>0</enabled>"), std::string::npos);

  TProjectDebuggingInfo again(u"/work/demo.qlp8");
  again.Load();
  ASSERT_EQ(again.GetBreakpoints()->GetCount(), 2);
  const IActionBreakPointPtr read = again.GetBreakpoints()->GetByIndex(0);
  EXPECT_EQ(read->GetActionID(), u"{A1}");
  EXPECT_EQ(read->GetCondition(), breakPoint->GetCondition());
  EXPECT_EQ(read->GetPassCount(), 4);
  EXPECT_FALSE(again.GetBreakpoints()->GetByIndex(1)->GetEnabled());
  again.Save();
  // Saving what was just loaded must give the same bytes, so a load and save without edits leaves
  // the file's content alone.
  EXPECT_EQ(FFiles.Contents(kSideFile), saved);
}

TEST_F(DebuggingInfoTest, EnabledAndPassCountTexts) {
  WriteSideFile(Breakpoint(Full("{1}", "-1")) + Breakpoint(Full("{2}", "0")) + Breakpoint(Full("{3}", "TRUE")) +
                Breakpoint(Full("{4}", "false")) + Breakpoint(Full("{5}", "abc", "many")));
  FInfo.Load();
  const IActionBreakPointListPtr list = FInfo.GetBreakpoints();
  ASSERT_EQ(list->GetCount(), 5);
  std::vector<bool> enabled;
  for (int i = 0; i < list->GetCount(); ++i) enabled.push_back(list->GetByIndex(i)->GetEnabled());
  // The fifth entry's "abc" falls back to enabled and its "many" to a pass count of 0. Neither
  // counts as damage, so no load problem is noted.
  EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(list->GetByIndex(4)->GetPassCount(), 0);
  EXPECT_TRUE(FInfo.GetLoadProblems().empty());
}

TEST_F(DebuggingInfoTest, DamagedEntriesAreDroppedAndNamed) {
  // Entry 2 lacks condition, language and passcount, but only the first of them is named. Entry 3
  // has an actionid element without text, which is treated as missing.
  WriteSideFile(Breakpoint(Full("{1}", "-1")) + Breakpoint("<actionid>{2}</actionid><enabled>-1</enabled>") +
                Breakpoint(Full("", "-1")) + Breakpoint(Full("{4}", "0")));
  FInfo.Load();
  ASSERT_EQ(FInfo.GetBreakpoints()->GetCount(), 2);
  EXPECT_EQ(FInfo.GetBreakpoints()->GetByIndex(1)->GetActionID(), u"{4}");
  EXPECT_EQ(FInfo.GetLoadProblems(), (std::vector<String>{u"Breakpoint 2 dropped: it has no condition.",
                                                          u"Breakpoint 3 dropped: it has no actionid."}));
  // Dropping entries does not mark the information as modified.
  EXPECT_FALSE(FInfo.GetModified());
}

TEST_F(DebuggingInfoTest, MalformedFileRaisesAndKeepsTheList) {
  FInfo.GetBreakpoints()->AddNewBreakPoint()->SetActionID(u"{kept}");
  // The elements are never closed, so parsing fails before the list is touched.
  FFiles.AddFile(kSideFile, "<project><breakpoints><breakpoint>");
  try {
    FInfo.Load();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // Compares just the start of the message, since the reason after it is the XML parser's
    // wording.
    EXPECT_EQ(e.Message().rfind(u"Error loading project debugging information file (/work/demo.qlpbrk): ", 0), 0u)
        << ToUtf8(e.Message());
  }
  ASSERT_EQ(FInfo.GetBreakpoints()->GetCount(), 1);
  EXPECT_EQ(FInfo.GetBreakpoints()->GetByIndex(0)->GetActionID(), u"{kept}");
}

TEST_F(DebuggingInfoTest, ModifiedUntilSavedAndAfterAFailedSave) {
  auto list = std::make_shared<TActionBreakPointList>();
  list->AddNewBreakPoint()->SetActionID(u"{1}");
  FInfo.SetBreakpoints(list);
  EXPECT_TRUE(FInfo.GetModified());
  // The list is taken over entry by entry, but the breakpoint objects themselves are shared and
  // not copied.
  EXPECT_EQ(FInfo.GetBreakpoints()->GetByIndex(0), list->GetByIndex(0));

  // Affects a single write: the first Save fails and the second goes through without any reset.
  FFiles.FailWrite();
  try {
    FInfo.Save();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind(u"Error saving project debugging info file : /work/demo.qlpbrk\r\n", 0), 0u);
  }
  EXPECT_TRUE(FInfo.GetModified());
  FInfo.Save();
  EXPECT_FALSE(FInfo.GetModified());
}

TEST_F(DebuggingInfoTest, NoProjectFileNoSideFile) {
  TProjectDebuggingInfo unsaved{String()};
  unsaved.GetBreakpoints()->AddNewBreakPoint();
  unsaved.Save();
  unsaved.Load();
  // Load without a file name must not clear the list, so the unsaved breakpoint is still there.
  EXPECT_EQ(unsaved.GetBreakpoints()->GetCount(), 1);
  EXPECT_FALSE(FFiles.HasFile(kSideFile));
}

TEST_F(DebuggingInfoTest, ProjectHandsOutTheSideFileOfItsName) {
  projtest::EnsureProjectTypes();
  auto project = TQLProject::Create();
  // Cleared first, so that the flag checked below can only come from the later calls.
  project->SetModified(false);
  project->SetFileName(u"/work/demo.qlp8");
  IProjectDebuggingInfo* info = project->ProjectDebuggingInfo();
  ASSERT_NE(info, nullptr);
  // Repeated calls give the same object, so breakpoints set through one pointer are seen through
  // the other.
  EXPECT_EQ(info, project->ProjectDebuggingInfo());
  info->SetBreakpoints(std::make_shared<TActionBreakPointList>());
  // Setting the breakpoints through the information object also marks the project as modified.
  EXPECT_TRUE(project->GetModified());
  info->GetBreakpoints()->AddNewBreakPoint()->SetActionID(u"{X}");
  info->Save();
  EXPECT_TRUE(FFiles.HasFile(kSideFile));
  // Renaming the project redirects the object already handed out: the same pointer now saves under
  // the new name.
  project->SetFileName(u"/work/other.qlp8");
  info->Save();
  EXPECT_TRUE(FFiles.HasFile("/work/other.qlpbrk"));
}

}  // namespace
}  // namespace ql
