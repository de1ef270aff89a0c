// Message records: ids, where renamed and reordered arguments land, the instance-id helpers, and
// the record without a date-time.
#include "core/messaging/Messages.h"

#include <gtest/gtest.h>

#include <tuple>
#include <type_traits>

namespace ql {
namespace {

// Thirty-eight characters with the braces, which is where SplitInstanceID cuts: an id of another
// length here would fail the split cases below.
const String kID = u"{00000000-0000-0000-0000-000000000001}";
const String kTarget = u"{00000000-0000-0000-0000-0000000000AA}";

// The expected ids are written as literals, not taken from each record's ID constant, so a changed
// constant shows up. TMessageTarget casts a record by its id alone, so a wrong id would make a
// handler read one type as another.
TEST(MessageRecordsTest, EveryRecordCarriesItsId) {
  const std::vector<std::pair<uint32_t, uint32_t>> ids = {
      {TCoreBuildStartMessage(u"", u"", u"", false, false).MsgID, 5121},
      {TCoreBuildEndMessage(u"", 0, true, false).MsgID, 5122},
      {TCoreBuildPauseMessage(0).MsgID, 5123},
      {TCoreBuildContinueMessage(0).MsgID, 5124},
      {TCoreBuildSetLogTitleMessage(u"").MsgID, 5125},
      {TCoreBuildExportLogMessage(u"").MsgID, 5127},
      {TCoreActionListStartMessage(u"", u"", 0, u"", u"", 0, false).MsgID, 5140},
      {TCoreActionListEndMessage(u"", u"", 0, u"", false, true).MsgID, 5141},
      {TCoreTargetStatusMessage(u"", u"", u"", 0, u"", false, TStatusTag::Information, u"").MsgID, 5144},
      {TCoreActionStartMessage(u"", 0, 0, u"", u"", u"", u"", u"", bsRunning, false, u"", 0, u"", u"", 0, false, false)
           .MsgID,
       5150},
      {TCoreActionEndMessage(u"", 0, u"", u"", bsCompleted, true, msNone, u"", 0, u"", u"", 0, false).MsgID, 5151},
      {TCoreActionEndGroupMessage(u"", 0, u"", bsCompleted, true, u"", 0, u"", 0).MsgID, 5152},
      {TCoreActionBreakPointMessage(u"", u"").MsgID, 5153},
      {TCoreActionEndBreakPointMessage(u"", u"").MsgID, 5154},
      {TCoreActionStatusMessage(u"", 0, u"", u"", u"", 0, TStatusTag::Error, u"", false, false).MsgID, 5155},
      {TCoreActionProgressMessage(u"", u"", u"", u"", 50, TStatusTag::Information).MsgID, 5156},
      {TCoreActionPausingMessage(10).MsgID, 5157},
      {TCoreActionContinuingMessage(0).MsgID, 5158},
      {TCoreActionSetLogTitleMessage(u"", 0, u"", 0, u"").MsgID, 5159},
      {TCoreActionStartMessageGroupMessage(u"", 0, u"", 0, gtConsole, u"", TStatusTag::Information, false).MsgID, 5160},
      {TCoreActionEndMessageGroupMessage(u"", u"", 0, u"", 0, TStatusTag::Information, false).MsgID, 5161},
      {TCoreActionChildrenDoneMessage(u"", 0, true, bsCompleted, u"", u"", u"", 0, u"", u"", 0, msNone,
                                      TStatusTag::Information, false)
           .MsgID,
       5162},
      {TCoreMetricsDataMessage(u"", u"", mtInt, false, u"", 0, 0).MsgID, 5180},
      {TCoreVariableChangeMessage(u"", Variant(), vtProject, false, u"").MsgID, 5190},
  };
  for (const auto& [actual, expected] : ids) EXPECT_EQ(actual, expected);
}

// Neighbouring arguments often share a type, so a swapped pair still compiles. The values given to
// such neighbours differ, so that a swap fails a check.
TEST(MessageRecordsTest, ArgumentsLandInTheirFieldsWhateverTheirOrder) {
  // The constructor takes restart before autostart, while the struct declares IsAutoStart first.
  TCoreBuildStartMessage start(u"p.qlp8", u"", u"me", /*restart*/ true, /*autostart*/ false);
  EXPECT_TRUE(start.IsRestart);
  EXPECT_FALSE(start.IsAutoStart);

  TCoreActionListEndMessage listEnd(kTarget, u"T1", 2, u"Build", true, false);
  EXPECT_FALSE(listEnd.ActionListResult);
  EXPECT_TRUE(listEnd.IsAsync);

  // The action list name lands in TargetName, and the 4 is the parent's instance; the record's own
  // TargetInstance is not an argument.
  TCoreTargetStatusMessage status(kTarget, u"T1", kID, 4, u"Build", false, TStatusTag::Warning, u"text");
  EXPECT_EQ(status.TargetName, u"Build");
  EXPECT_EQ(status.ParentTargetInstance, 4);
  EXPECT_EQ(status.Status, TStatusTag::Warning);
  EXPECT_EQ(status.MessageText, u"text");

  TCoreActionStatusMessage actionStatus(kID, 1, u"TQLCopyAction", kTarget, u"T1", 2, TStatusTag::Error, u"failed",
                                        false, true);
  EXPECT_EQ(actionStatus.ActionClassName, u"TQLCopyAction");
  EXPECT_TRUE(actionStatus.ActionIgnoreErrors);

  // The three instances are 3, 7 and 2, so the parent's count cannot be mistaken for the action's
  // or the list's.
  TCoreActionEndMessage end(kID, 3, u"title", u"orig", bsError, false, msExceptionHandled, u"parent", 7, kTarget, u"T1",
                            2, true);
  EXPECT_EQ(end.ActionLogTitle, u"title");
  EXPECT_EQ(end.MessageSubType, msExceptionHandled);
  EXPECT_EQ(end.ParentActionInstance, 7);
  EXPECT_TRUE(end.ActionHidden);

  // The group name is the second argument but the last field.
  TCoreActionEndMessageGroupMessage groupEnd(kID, u"Output", 1, kTarget, 2, TStatusTag::Success, false);
  EXPECT_EQ(groupEnd.GroupName, u"Output");
  EXPECT_EQ(groupEnd.ActionInstance, 1);

  // The constructor without an action leaves the id empty and the instance 0. The string and float
  // values are both kept, whatever the metric type says.
  TCoreMetricsDataMessage metric(u"Files", u"Copied", mtString, true, u"many", 3, 1.5);
  EXPECT_EQ(metric.ActionID, u"");
  EXPECT_EQ(metric.ActionInstance, 0);
  EXPECT_TRUE(metric.Singleton);
  EXPECT_EQ(metric.Category, u"Files");
  EXPECT_EQ(metric.StringValue, u"many");
  EXPECT_EQ(metric.FloatValue, 1.5);
}

TEST(MessageRecordsTest, InstanceIdsJoinAndSplitAfterTheObjectId) {
  // Action and parent share one id here, so their instance ids differ only in the count, 3 against
  // 12; the list's count is 5.
  TCoreActionStartMessage start(kID, 3, 0, u"", u"", u"", u"", u"", bsRunning, false, kID, 12, kTarget, u"T1", 5, false,
                                false);
  // 38 characters of id and one digit: the count is appended with no separator, so splitting
  // depends on the id's length.
  EXPECT_EQ(start.ActionInstanceID().size(), 39u);
  EXPECT_EQ(start.ActionInstanceID().back(), u'3');
  EXPECT_EQ(start.ParentActionInstanceID(), kID + u"12");
  EXPECT_EQ(start.ActionListInstanceID(), kTarget + u"5");

  // The rest after the id must be a number as a whole: "1a" gives 0, not 1. A bare id and an empty
  // text also give 0.
  const std::vector<std::tuple<String, String, int32_t>> cases = {
      {kID + u"12", kID, 12},
      {kID, kID, 0},
      {kID + u"1a", kID, 0},
      {u"", u"", 0},
  };
  for (const auto& [text, id, instance] : cases) {
    String gotID;
    // No case expects -1, so a split that leaves the output unset fails even where 0 is right.
    int32_t gotInstance = -1;
    SplitInstanceID(text, gotID, gotInstance);
    EXPECT_EQ(gotID, id) << ToUtf8(text);
    EXPECT_EQ(gotInstance, instance) << ToUtf8(text);
  }
}

TEST(MessageRecordsTest, EveryRecordButTheVariableChangeIsStamped) {
  // The clock is read before and after the record is made, and the bounds are inclusive because
  // the readings may be equal.
  TDateTime before = Now();
  TCoreBuildEndMessage end(u"", 0, true, false);
  EXPECT_GE(end.MessageDateTime, before);
  EXPECT_LE(end.MessageDateTime, Now());
  static_assert(std::is_base_of_v<TCoreMessage, TCoreActionPausingMessage>);
  static_assert(!std::is_base_of_v<TCoreMessage, TCoreVariableChangeMessage>);
  // No argument sets the subtype, so msNone can only come from the field's initialiser.
  TCoreActionEndGroupMessage group(kID, 1, u"", bsCompleted, true, u"", 0, kTarget, 1);
  EXPECT_EQ(group.MessageSubType, msNone);
}

// The lines an action recognised in a program's output: by index, with the console's line rules.
TEST(RecognisedLinesTest, LinesAreCountedAsTheConsoleSplitsThem) {
  // RecogniseLines leaves out lines answered with Information, so only the indexes of lines
  // starting with E remain. On an empty line substr(0, 1) yields an empty view, which matches
  // nothing.
  const auto errorsOf = [](const String& text) {
    std::vector<uint32_t> found;
    for (const TRecognisedLine& line : RecogniseLines(text, [](StringView l) {
           return l.substr(0, 1) == u"E" ? TStatusTag::Error : TStatusTag::Information;
         }))
      found.push_back(line.Line);
    return found;
  };
  // In the second case the lines are a, E2, b and E4, numbered 0 to 3. CR LF counts as one break;
  // as two, it would move E2 to index 2.
  const std::vector<std::pair<String, std::vector<uint32_t>>> cases = {
      {u"E1", {0}},
      {u"a\r\nE2\rb\nE4", {1, 3}},
      {u"a\n\nE3\n", {2}},  // an empty line counts; the break at the end starts none
      {u"", {}},
      {u"a\r\n", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(errorsOf(text), expected) << ToUtf8(text);
}

TEST(MessagePlaceTest, AStatusRecordStandsAtItsActionUnlessAScopeNamesAnotherPlace) {
  const auto record = [](TSourcePlace place) {
    return TCoreActionStatusMessage(kID, 1, u"", kTarget, kTarget, 0, TStatusTag::Error, u"x", false, false, place);
  };
  const auto at = [](const TCoreActionStatusMessage& m) { return std::make_tuple(m.Place.Line, m.Place.Column); };
  EXPECT_FALSE(record({}).Place.Known());
  EXPECT_EQ(at(record({9, 7, 1})), std::make_tuple(9, 7));
  {
    // The scope wins even over a place passed to the constructor. It needs a name: an unnamed
    // temporary would end with its own statement, before the record is made.
    const TMessagePlaceScope script({23, 13, 1});
    EXPECT_EQ(at(record({9, 7, 1})), std::make_tuple(23, 13));
    {
      const TMessagePlaceScope inner({40, 5, 2});
      EXPECT_EQ(at(record({9, 7, 1})), std::make_tuple(40, 5));
    }
    // Ending the inner scope brings back the outer one's place, which relies on scopes ending in
    // reverse order, as nested blocks ensure.
    EXPECT_EQ(at(record({9, 7, 1})), std::make_tuple(23, 13));
  }
  EXPECT_EQ(at(record({9, 7, 1})), std::make_tuple(9, 7));
  EXPECT_EQ(TMessagePlaceScope::Current(), nullptr);
}

// A script's line and column become the file's: its first line's place, its indent added.
TEST(MessagePlaceTest, APlaceWithinAnIndentedText) {
  // The same path must give the same index again, while index 0 stands for no file and has an
  // empty name.
  const uint32_t file = SourceFileIndex(u"/p/release.qlp8");
  EXPECT_EQ(SourceFileIndex(u"/p/release.qlp8"), file);
  EXPECT_EQ(SourceFileName(file), u"/p/release.qlp8");
  EXPECT_EQ(SourceFileName(0), String());
  const TSourcePlace first{22, 13, file};
  const auto within = [&first](int32_t line, int32_t column) {
    const TSourcePlace p = PlaceWithin(first, line, column);
    return std::make_tuple(p.Line, p.Column, p.File);
  };
  EXPECT_EQ(within(1, 1), std::make_tuple(22, 13, file));
  EXPECT_EQ(within(2, 14), std::make_tuple(23, 26, file));
  EXPECT_EQ(within(3, 0), std::make_tuple(24, 13, file));  // no column: the line's start
  // Without a known first place there is nothing to count from, so the result stays unknown.
  EXPECT_FALSE(PlaceWithin({}, 2, 3).Known());
}

TEST(RecognisedLinesTest, AStatusRecordTakesTheLinesOnlyForItsOwnText) {
  // The constructor takes its text by value and so sees a copy: the scope has to match by content,
  // not by the string's address.
  const auto record = [](const String& text) {
    return TCoreActionStatusMessage(kID, 1, u"", kTarget, kTarget, 0, TStatusTag::Information, text, false, false);
  };
  const String output = u"ok\nx.cs(1,1): error CS0029: no";
  EXPECT_EQ(record(output).RecognisedLines, nullptr);
  {
    // Index 1 is the second line of the output, the one with the error. The scope only refers to
    // the text, so output is declared outside the block.
    const TRecognisedOutputScope scope(output, {{1, TStatusTag::Error}});
    const TCoreActionStatusMessage same = record(output);
    // An assertion that stops the test, since the checks after it dereference the pointer.
    ASSERT_NE(same.RecognisedLines, nullptr);
    ASSERT_EQ(same.RecognisedLines->size(), 1u);
    EXPECT_EQ((*same.RecognisedLines)[0].Line, 1u);
    EXPECT_EQ((*same.RecognisedLines)[0].Status, TStatusTag::Error);
    EXPECT_EQ(same.Status, TStatusTag::Information);  // what the log keeps
    // Another message sent meanwhile (the action's own line) carries none.
    EXPECT_EQ(record(u"Project Compiled OK.").RecognisedLines, nullptr);
    {
      // A named variable because the scope's constructor for temporaries is deleted.
      const String warning = u"W";
      // Unlike places, an inner scope does not hide the outer one: each text still finds its own
      // lines.
      const TRecognisedOutputScope inner(warning, {{0, TStatusTag::Warning}});
      EXPECT_NE(record(output).RecognisedLines, nullptr);
      EXPECT_NE(record(warning).RecognisedLines, nullptr);
    }
    // Nothing recognised: no lines at all.
    const String plain = u"plain";
    // An empty list comes back as null, so a reader of the record need not tell it from no list.
    const TRecognisedOutputScope none(plain, {});
    EXPECT_EQ(record(plain).RecognisedLines, nullptr);
  }
  EXPECT_EQ(record(output).RecognisedLines, nullptr);
}

}  // namespace
}  // namespace ql
