// The project information side file: its name, its exact bytes, round trips, legacy upgrade,
// failures, and persistent variables through a namespace.
#include "core/project/ProjectInfo.h"

#include <functional>

#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

using ProjectInfoTest = projtest::TTempDirTest;

TEST(ProjectInfoName, SideFileBesideTheProject) {
  // In the second case the only dot belongs to the folder "a.b", so the extension is appended. In
  // the last one an empty project name must give an empty side file name and not a bare ".qlpInf".
  const std::pair<const Char*, const Char*> cases[] = {
      {u"C:\\P\\Build.qlp8", u"C:\\P\\Build.qlpInf"},
      {u"/work/a.b/Build", u"/work/a.b/Build.qlpInf"},
      {u"/work/Build.qlx8", u"/work/Build.qlpInf"},
      {u"", u""},
  };
  for (const auto& [project, side] : cases) {
    TQLProjectInfo info(project);
    EXPECT_EQ(info.GetProjectInfoFilename(), side) << ToUtf8(project);
  }
}

// Pins the whole file byte for byte, with one entry of each kind, so a change in element order,
// indentation or line ends shows at once.
TEST_F(ProjectInfoTest, WritesTheDocumentIndentedByTwo) {
  TQLProjectInfo info(Path("Build.qlp8"));
  TStringList watches;
  watches.Add(u"%VERSION%");
  // The "<" checks that element text is escaped by the XML writer.
  watches.Add(u"a < b");
  info.SetWatchesList(watches);
  TStringList nodes;
  nodes.SetCommaText(u"{1},{2}");
  info.SetCollapsedNodeStates(nodes);
  info.ActionPersistValue(u"{A}", u"Count", u"3");
  info.PropertySetPersistValue(u"Versions", u"Major", u"1");
  info.SetPersistentVariableValue(u"BUILDNO", u"12");
  // The start comes before the run in the arguments, while the file has them the other way round.
  // The "&" in the notes shows that text is escaped even inside a CDATA section.
  info.ApplyProjectProperties(u"Ann", u"Notes & more", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), EncodeTime(1, 2, 3, 0),
                              false, u"ignored");
  info.Save();
  EXPECT_FALSE(info.GetModified());
  // Line breaks between elements are "\r\n" and the file ends in a single "\n". A CDATA section
  // stands on a line of its own.
  const std::string expected =
      "<project>\r\n"
      "  <watches>\r\n"
      "    <watch>%VERSION%</watch>\r\n"
      "    <watch>a &lt; b</watch>\r\n"
      "  </watches>\r\n"
      "  <collapsedNodes>{1},{2}</collapsedNodes>\r\n"
      "  <actions>\r\n"
      "    <action id=\"{A}\">\r\n"
      "      <Count>3</Count>\r\n"
      "    </action>\r\n"
      "  </actions>\r\n"
      "  <propertysets>\r\n"
      "    <propertyset name=\"Versions\">\r\n"
      "      <Major>1</Major>\r\n"
      "    </propertyset>\r\n"
      "  </propertysets>\r\n"
      "  <variables>\r\n"
      "    <BUILDNO>\r\n"
      "      <![CDATA[12]]>\r\n"
      "    </BUILDNO>\r\n"
      "  </variables>\r\n"
      "  <properties>\r\n"
      "    <Author>Ann</Author>\r\n"
      "    <Notes>\r\n"
      "      <![CDATA[Notes &amp; more]]>\r\n"
      "    </Notes>\r\n"
      "    <LastBuildRun>01:02:03</LastBuildRun>\r\n"
      "    <LastBuildStart>3/5/2024 2:07:09 PM</LastBuildStart>\r\n"
      "    <LastBuildState>False</LastBuildState>\r\n"
      "  </properties>\r\n"
      "</project>\n";
  EXPECT_EQ(ReadBytes(info.GetProjectInfoFilename()), expected);
}

// Stores with one spelling, reads back with another, and checks the result from a second object,
// so that nothing can come from memory.
TEST_F(ProjectInfoTest, RoundTripWithKeysIgnoringCase) {
  TQLProjectInfo info(Path("Build.qlp8"));
  info.ActionPersistValue(u"{A}", u"Count", u"3");
  info.ActionPersistValue(u"{A}", u"count", u"4");  // replaces, does not append
  // B is stored before A, so the expected "B,A" below proves that the order of storing survives
  // and nothing is sorted.
  info.PropertySetPersistValue(u"Set", u"B", u"2");
  info.PropertySetPersistValue(u"Set", u"A", u"1");
  // The value contains "]]>", which would end the CDATA section early if it were written raw.
  info.SetPersistentVariableValue(u"Markup", u"a<b & c>d \"q\" ]]> end");
  // 45000.5 is noon on a whole day. It has no fraction of a second to lose, so the date text
  // brings back exactly the same double.
  info.ApplyProjectProperties(u"Ann", u"line1\r\nline2 <x>", 45000.5, EncodeTime(0, 0, 42, 0), true, u"");
  info.Save();

  TQLProjectInfo back(Path("Build.qlp8"));
  back.Load(false);
  EXPECT_FALSE(back.GetModified());
  EXPECT_EQ(back.ActionRetrieveValue(u"{a}", u"COUNT"), u"4");
  EXPECT_EQ(back.ActionRetrieveValue(u"{b}", u"Count"), u"");
  TStringList names;
  back.PropertySetGetNames(u"set", names);
  EXPECT_EQ(names.CommaText(), u"B,A");
  // The list still holds two names from the call before, so a count of 0 shows that it is cleared.
  back.PropertySetGetNames(u"unknown", names);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_TRUE(back.PropertySetSectionExists(u"SET"));
  EXPECT_EQ(back.GetPersistentVariableValue(u"markup"), u"a<b & c>d \"q\" ]]> end");
  EXPECT_EQ(back.GetProjectAuthor(), u"Ann");
  EXPECT_EQ(back.GetProjectNotes(), u"line1\r\nline2 <x>");
  EXPECT_DOUBLE_EQ(back.GetLastBuildStart(), 45000.5);
  // The duration is rebuilt from the text "00:00:42". As 42/86400 has no exact binary form, a
  // small tolerance is allowed.
  EXPECT_NEAR(back.GetLastBuildRun(), EncodeTime(0, 0, 42, 0), 1e-9);
  EXPECT_TRUE(back.GetLastBuildState());

  // The section was stored as "{A}", so clearing must ignore case just as reading does.
  back.ActionClearPersistValues(u"{a}");
  EXPECT_TRUE(back.GetModified());
  EXPECT_EQ(back.ActionRetrieveValue(u"{A}", u"Count"), u"");
}

// Names that are no XML element names used to make the whole save fail; they are escaped now.
TEST_F(ProjectInfoTest, NamesThatAreNoXMLNamesSurviveASave) {
  // The names cover the branches of EncodeElementName: a space, a leading digit, the empty name, a
  // colon, an ampersand, a literal escape, the name used for the empty one, an underscore that
  // starts no escape, valid letters beyond ASCII, and a tab.
  const String names[] = {u"my var",  u"1st", u"",        u"a:b",           u"x&y",
                          u"_x0041_", u"_x_", u"ok_x12_", u"\u00e9t\u00e9", u"tab\there"};
  TQLProjectInfo info(Path("Build.qlp8"));
  int n = 0;
  for (const String& name : names) {
    // Ten names give the values "v0" to "v9", so each has its own and a mix-up between two names
    // would be noticed.
    const String value = u"v" + String(1, static_cast<Char>(u'0' + n++));
    info.SetPersistentVariableValue(name, value);
    info.ActionPersistValue(u"{A}", name, value);
    info.PropertySetPersistValue(u"Set", name, value);
  }
  ASSERT_NO_THROW(info.Save());
  const std::string bytes = ReadBytes(info.GetProjectInfoFilename());
  EXPECT_NE(bytes.find("<my_x0020_var>"), std::string::npos);
  EXPECT_NE(bytes.find("<_x0031_st>"), std::string::npos);
  EXPECT_NE(bytes.find("<ok_x12_>"), std::string::npos);  // valid and no escape: as it is

  TQLProjectInfo back(Path("Build.qlp8"));
  back.Load(false);
  // The counter starts over so that the second loop builds the same values in the same order.
  n = 0;
  for (const String& name : names) {
    const String value = u"v" + String(1, static_cast<Char>(u'0' + n++));
    EXPECT_EQ(back.GetPersistentVariableValue(name), value) << ToUtf8(name);
    EXPECT_EQ(back.ActionRetrieveValue(u"{A}", name), value) << ToUtf8(name);
    EXPECT_EQ(back.PropertySetRetrieveValue(u"Set", name), value) << ToUtf8(name);
  }
  TStringList list;
  back.PropertySetGetNames(u"Set", list);
  // An equal count shows that no two names were merged, above all the empty name and "_x_".
  EXPECT_EQ(list.Count(), static_cast<int>(std::size(names)));
}

TEST_F(ProjectInfoTest, FileWithoutPropertiesAndDamagedFiles) {
  TQLProjectInfo info(Path("Build.qlp8"));
  WriteBytes(info.GetProjectInfoFilename(), "<project><watches><watch>w</watch></watches></project>");
  info.Load(false);
  // The field of a new object starts as false, so true here comes from Load and its default for a
  // missing element.
  EXPECT_TRUE(info.GetLastBuildState());
  EXPECT_EQ(info.GetLastBuildStart(), 0);
  EXPECT_EQ(info.GetLastBuildRun(), 0);
  TStringList watches;
  info.GetWatchesList(watches);
  EXPECT_EQ(watches.CommaText(), u"w");

  // The elements are never closed, so the parse must fail.
  WriteBytes(info.GetProjectInfoFilename(), "<project><watches>");
  try {
    info.Load(false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    const String start = u"Error loading project information file (" + info.GetProjectInfoFilename() + u"): ";
    // Only the beginning is compared, because the reason after it is the parser's wording.
    EXPECT_EQ(e.Message().substr(0, start.size()), start);
  }

  // No side file and no upgrade: nothing changes.
  TQLProjectInfo other(Path("Other.qlp8"));
  other.SetPersistentVariableValue(u"A", u"1");
  other.Load(false);
  EXPECT_EQ(other.GetPersistentVariableValue(u"A"), u"1");
}

TEST_F(ProjectInfoTest, WriteFailureKeepsTheDataModified) {
  // The folders do not exist, so the file cannot be created.
  TQLProjectInfo info(Path("missing/folder/Build.qlp8"));
  info.SetPersistentVariableValue(u"A", u"1");
  try {
    info.Save();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    const String start = u"Error saving project info file : " + info.GetProjectInfoFilename() + u"\r\n";
    EXPECT_EQ(e.Message().substr(0, start.size()), start);
  }
  // A failed save must not make the data look saved.
  EXPECT_TRUE(info.GetModified());
}

TEST_F(ProjectInfoTest, UpgradeReadsTheOlderFiles) {
  // The first value is a CDATA section with escaped text, as expected of a variable. The second is
  // plain text and has to be skipped.
  WriteBytes(Path("Build.qlv"),
             "<variables><VERSION><![CDATA[1 &amp; 2]]></VERSION><Plain>no cdata</Plain></variables>");
  WriteBytes(Path("Build.qld"), "[{ACT-1}]\r\nCount=3\r\n[Versions]\r\nMajor=2\r\n");
  TQLProjectInfo info(Path("Build.qlp8"));
  // Without the upgrade switch the older files must be left unread, even though there is no side
  // file.
  info.Load(false);
  EXPECT_FALSE(info.PersistentVariableExists(u"VERSION"));
  info.Load(true);
  EXPECT_EQ(info.GetPersistentVariableValue(u"version"), u"1 & 2");
  EXPECT_FALSE(info.PersistentVariableExists(u"Plain"));
  EXPECT_EQ(info.ActionRetrieveValue(u"{act-1}", u"count"), u"3");
  EXPECT_EQ(info.PropertySetRetrieveValue(u"Versions", u"Major"), u"2");
  // The brace sent the section to the actions, and it must not turn up among the property sets as
  // well.
  EXPECT_FALSE(info.PropertySetSectionExists(u"{ACT-1}"));
}

TEST_F(ProjectInfoTest, CharactersXmlCannotHoldStillReadBack) {
  // A control character anywhere once made the next load fail, losing the whole file.
  const String control(
      u"a\x01"
      u"b\x1f"
      u"c",
      5);
  // The high surrogate is followed by "y" instead of a low one, so it is half a pair. The length
  // is given explicitly, as it is for the text above.
  const String lone(u"x\xD800y", 3);
  TQLProjectInfo info(Path("Build.qlp8"));
  info.SetPersistentVariableValue(u"V", control);
  info.SetPersistentVariableValue(u"Literal", u"_x0041_ stays");  // plain text is kept as written
  // The value holds control characters and a literal escape together. It is written as
  // "a_x0001_b_x001F_c _x005F_x0041_", and the literal part must come back as text and not as "A".
  // The key puts a control character into an attribute.
  info.ActionPersistValue(String(u"{A\x02}", 4), u"Count", control + u" _x0041_");
  info.PropertySetPersistValue(u"Set", u"Lone", lone);
  TStringList watches;
  watches.Add(control);
  info.SetWatchesList(watches);
  // The author is written as element text and the notes as CDATA, so both ways of writing meet
  // characters that need encoding.
  info.ApplyProjectProperties(control, lone, 45000.5, 0, true, u"");
  info.Save();

  TQLProjectInfo back(Path("Build.qlp8"));
  ASSERT_NO_THROW(back.Load(false));
  EXPECT_EQ(back.GetPersistentVariableValue(u"V"), control);
  EXPECT_EQ(back.GetPersistentVariableValue(u"Literal"), u"_x0041_ stays");
  EXPECT_EQ(back.ActionRetrieveValue(String(u"{A\x02}", 4), u"Count"), control + u" _x0041_");
  EXPECT_EQ(back.PropertySetRetrieveValue(u"Set", u"Lone"), lone);
  EXPECT_EQ(back.GetProjectAuthor(), control);
  EXPECT_EQ(back.GetProjectNotes(), lone);
  TStringList readWatches;
  back.GetWatchesList(readWatches);
  ASSERT_EQ(readWatches.Count(), 1);
  EXPECT_EQ(readWatches[0], control);
  // Ordinary texts are written as they are.
  EXPECT_NE(ReadBytes(back.GetProjectInfoFilename()).find("<![CDATA[_x0041_ stays]]>"), std::string::npos);
}

TEST_F(ProjectInfoTest, PersistentVariablesThroughANamespace) {
  // The same steps run for both algorithms. Each pass saves over the side file of the one before.
  for (TCryptoAlgorithm algorithm : {TCryptoAlgorithm::Blowfish, TCryptoAlgorithm::AES256}) {
    auto ns = vartest::NewNamespace(u"Project", vtProject);
    // A password persists the value it holds, not its default.
    ns->AddVariable(u"Secret", u"", btPassword, u"", u"default", false, false, true, u"", u"")->SetAsString(u"pa$$");
    ns->AddVariable(u"Count", u"", btInteger, u"", u"0", false, false, true, u"", u"");
    // Its last flag is false where the two variables above have true, so it is not persistent and
    // must not be stored.
    ns->AddVariable(u"Plain", u"", btString, u"", u"p", false, false, false, u"", u"");
    ns->SetVariableValue(u"Count", Variant(7));

    TQLProjectInfo info(Path("Build.qlp8"));
    info.SavePersistentVariables(algorithm, ns);
    EXPECT_FALSE(info.PersistentVariableExists(u"Plain"));
    EXPECT_EQ(info.GetPersistentVariableValue(u"Count"), u"7");
    const String stored = info.GetPersistentVariableValue(u"Secret");
    // The entry holds the encrypted form; the next check decrypts it to the value that was set,
    // not to the default.
    EXPECT_NE(stored, u"pa$$");
    EXPECT_EQ(TCryptoUtils::DecryptString(algorithm, stored), u"pa$$");
    info.Save();

    // A second namespace with the same variables but without their values. The password's default
    // is empty here, so what is read below can only come from the file.
    auto fresh = vartest::NewNamespace(u"Project", vtProject);
    fresh->AddVariable(u"Secret", u"", btPassword, u"", u"", false, false, true, u"", u"");
    fresh->AddVariable(u"Count", u"", btInteger, u"", u"0", false, false, true, u"", u"");
    TQLProjectInfo back(Path("Build.qlp8"));
    back.Load(false);
    back.LoadPersistentVariables(algorithm, fresh);
    EXPECT_EQ(VarToStr(fresh->GetVariableValue(u"Secret")), u"pa$$");
    EXPECT_EQ(fresh->GetVariableValue(u"Count").AsInteger(), 7);
    // Saving what was loaded keeps the password.
    TQLProjectInfo again(Path("Again.qlp8"));
    again.SavePersistentVariables(algorithm, fresh);
    EXPECT_EQ(TCryptoUtils::DecryptString(algorithm, again.GetPersistentVariableValue(u"Secret")), u"pa$$");

    // Update keeps entries of variables the namespace no longer has.
    back.SetPersistentVariableValue(u"Gone", u"x");
    back.UpdatePersistentVariables(algorithm, fresh);
    EXPECT_TRUE(back.PersistentVariableExists(u"Gone"));
    // Unlike the update before it, a save clears the entries first, so the one without a variable
    // goes.
    back.SavePersistentVariables(algorithm, fresh);
    EXPECT_FALSE(back.PersistentVariableExists(u"Gone"));
  }
}

TEST_F(ProjectInfoTest, FailedSaveKeepsThePreviousSideFileAndReadErrorsAreReported) {
  TFakeFileSystem fake;
  // Puts the fake in place of the real file system for the duration of the test, so that faults
  // can be set off at will.
  TFileSystemOverride use(fake);
  fake.AddDirectory("/p");
  TQLProjectInfo info(u"/p/Build.qlp8");
  info.SetPersistentVariableValue(u"A", u"1");
  info.Save();
  // Kept for comparison: after each failed save the file must still hold exactly these bytes.
  const std::string previous = fake.Contents("/p/Build.qlpInf");
  ASSERT_FALSE(previous.empty());

  info.SetPersistentVariableValue(u"A", u"2");
  // One fault hits the writing of the data and the other the rename. After either of them the
  // previous file has to be whole.
  const std::function<void()> faults[] = {[&] { fake.FailWrite(); }, [&] { fake.FailRename(); }};
  for (const auto& fault : faults) {
    fault();
    try {
      info.Save();
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind(u"Error saving project info file : /p/Build.qlpInf\r\n", 0), 0u) << e.what();
    }
    EXPECT_EQ(fake.Contents("/p/Build.qlpInf"), previous);
    EXPECT_TRUE(info.GetModified());
  }
  // With both failures behind, only the side file is there, so no partly written file was left
  // over.
  EXPECT_EQ(fake.Files(), std::vector<std::string>{"/p/Build.qlpInf"});

  // The fault holds for one read only: the first load fails with the system's error text, and the
  // second one, with no change in between, succeeds.
  fake.FailRead("/p/Build.qlpInf");
  TQLProjectInfo back(u"/p/Build.qlp8");
  try {
    back.Load(false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"Error loading project information file (/p/Build.qlpInf): Cannot open file "
              u"\"/p/Build.qlpInf\". " +
                  SysErrorMessage(EIO));
  }
  back.Load(false);
  // The value is that of the first save. The "2" was set in memory but never reached the file.
  EXPECT_EQ(back.GetPersistentVariableValue(u"A"), u"1");
}

}  // namespace
}  // namespace ql
