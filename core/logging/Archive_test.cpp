/*
 * Plays builds into a log archive and checks what ends up in the file and what the readers return.
 * A typical test opens an archive in the fixture's folder, sends the Receiver_ calls in the order
 * of a real run (build, target, actions, messages, ends), then reads back through the query
 * methods, an export, or plain SQL on the file. The build's id is taken with CurrentBuildID while
 * the build still runs and serves as the key for the later queries. The SQL checks bypass the
 * archive's objects, so they show what is really stored.
 */
#include "core/logging/Archive.h"
#include "core/foundation/SecretValues.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/logging/Export.h"
#include "core/logging/TableGenerator.h"
#include "core/logging/TestSupport.h"
#include "core/logging/Utils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::logtest {
namespace {

using LogArchive = TArchiveTest;

// The extension test looks at the end of the path and ignores case: ".QLL8" passes, while ".qll8"
// followed by ".bak" or sitting in a folder name does not.
TEST(LogArchiveUtils, NamesAndTexts) {
  EXPECT_TRUE(IsQLLogArchiveDB(u"/p/a.QLL8"));
  EXPECT_TRUE(IsQLLogArchiveDB(u"a.qll7"));
  EXPECT_FALSE(IsQLLogArchiveDB(u"a.qll8.bak"));
  EXPECT_FALSE(IsQLLogArchiveDB(u"/p.qll8/a"));
  // Just the stem changes here. Both parentheses and the inner dot become underscores, the blanks
  // and the hyphen stay, and neither the folder's dot nor the final extension is touched.
  EXPECT_EQ(SanitiseLogFileName(u"/x.y/My (old) proj-1.v2.qll8"), u"/x.y/My _old_ proj-1_v2.qll8");
  EXPECT_EQ(SanitiseText(u"/d/caf\u00e9 b.qlp8"), u"/d/caf_ b");
  EXPECT_EQ(SanitiseText(u"/d/a b-c.qlp8"), u"/d/a b-c");
  // The old form also replaces blanks, hyphens and inner dots, so "a b-c.d" gives "a_b_c_d", yet
  // the hyphen in the folder "/d-1" survives. SanitiseText above keeps blanks and hyphens.
  EXPECT_EQ(SanitiseTextOld(u"/d-1/a b-c.d.qlp8"), u"/d-1/a_b_c_d");
  // Each quote turns into one blank, but CR and LF together give a single one: after the x there
  // are two blanks, one for the closing quote and one for the line break.
  EXPECT_EQ(SafeSQLString(u"it's \"x\"\r\ny"), u"it s  x  y");
  // Keyed by the numbers old files hold.
  const std::pair<int, const char16_t*> statuses[] = {{3, u"Running"}, {4, u"Skipped"},        {5, u"Completed"},
                                                      {6, u"Error"},   {7, u"Error Ignored"}, {9, u"Skipped"}};
  // 4 and 9 share the text "Skipped", so the text cannot be turned back into its number.
  for (const auto& [status, text] : statuses) EXPECT_EQ(StatusText(status), text) << status;
  EXPECT_EQ(TagText(3), u"Error");
  EXPECT_EQ(TagText(4), u"Debug");
  // Edge cases of the split: a file in the root keeps "/" as its folder, the last dot alone starts
  // the extension ("a.b" + ".qll8"), a dot in a folder does not count, and a name that begins with
  // its single dot is all stem.
  const struct {
    const char *Path, *Folder, *Stem, *Extension;
  } paths[] = {{"/d/b.qll8", "/d", "b", ".qll8"}, {"b.qll8", "", "b", ".qll8"},   {"/b.qll8", "/", "b", ".qll8"},
               {"/x.y/a.b.qll8", "/x.y", "a.b", ".qll8"}, {"/x.y/a", "/x.y", "a", ""}, {"d/.qll8", "d", ".qll8", ""}};
  for (const auto& c : paths) {
    const TArchivePath parts = SplitArchivePath(c.Path);
    // The parts are joined with bars so that one comparison covers all three and a character that
    // slipped into the neighbouring part still shows, as in "/d|b|.qll8".
    EXPECT_EQ(parts.Folder + "|" + parts.Stem + "|" + parts.Extension,
              std::string(c.Folder) + "|" + c.Stem + "|" + c.Extension)
        << c.Path;
  }
}

// An entry is found by id and instance together, and -1 stands for a miss.
TEST(LogArchiveUtils, TheIdCacheAnswersByIdAndInstanceWhateverItLookedAtLast) {
  TLogIdCache cache;
  cache.Add(u"{T}", 1, 2);
  cache.Add(u"{A}", 1, 3);
  // The order of the lookups matters. {T} is asked twice in a row, then {A} again, then the id
  // just found with another instance, so an answer carried over from the previous lookup would
  // show up as a wrong LogID.
  const struct {
    const char16_t* id;
    int instance;
    int64_t logID;
  } lookups[] = {
      {u"{A}", 1, 3},  {u"{T}", 1, 2},  {u"{T}", 1, 2},   {u"{A}", 1, 3}, {u"{A}", 2, -1},
      {u"{B}", 1, -1}, {u"{T}", 2, -1}, {u"{T}x", 1, -1}, {u"", 1, -1},
  };
  for (const auto& l : lookups) EXPECT_EQ(cache.TestCache(l.id, l.instance), l.logID) << ToUtf8(l.id) << l.instance;
  cache.Add(u"{A}", 2, 4);  // a later run of the same action takes its place
  EXPECT_EQ(cache.TestCache(u"{A}", 1), -1);
  EXPECT_EQ(cache.TestCache(u"{A}", 2), 4);
  cache.Clear();
  // {A} with instance 2 was the last successful lookup, so this also shows that Clear drops
  // whatever the cache remembers of its latest answer.
  EXPECT_EQ(cache.TestCache(u"{A}", 2), -1);
  EXPECT_EQ(cache.TestCache(u"{T}", 1), -1);
}

// The tables take the file's stem as their name, blank included, which is why SQL on them needs
// double quotes around the name.
TEST_F(LogArchive, ANewFileHoldsTheFourTablesTheirIndexesAndTheVersionRow) {
  auto archive = OpenArchive("my proj.qll8");
  const std::string file = dir_ + "/my proj.qll8";
  // The lock file stands beside the archive for as long as it is open and must be gone after
  // Close, or the folder would still look as if someone used the file.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/my proj.ql8lck"));
  EXPECT_EQ(archive->GetLogCount(), 0);
  archive->Close();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/my proj.ql8lck"));

  // The inner query sorts, because group_concat by itself promises no order. The name filter
  // leaves out SQLite's own entries, such as the sqlite_sequence table that AUTOINCREMENT brings
  // along.
  EXPECT_EQ(Scalar(file,
                   "SELECT group_concat(name, '|') FROM (SELECT name FROM sqlite_master WHERE type = 'table'"
                   " AND name NOT LIKE 'sqlite%' ORDER BY name)"),
            "my proj|my proj:QLAdmin|my proj:QLBuildHistory|my proj:QLMessages");
  EXPECT_EQ(Scalar(file,
                   "SELECT group_concat(name, '|') FROM (SELECT name FROM sqlite_master WHERE type = 'index'"
                   " AND name NOT LIKE 'sqlite%' ORDER BY name)"),
            "ParentID Index|QLBuildHistory BuildID Index|QLMessages ParentID Index|Xref BuildID ActionID Instance");
  EXPECT_EQ(Scalar(file, "SELECT group_concat(Property || '=' || IntValue) FROM \"my proj:QLAdmin\""), "Version=109");
  // WAL mode is a lasting property of the database file, so this separate connection still sees it
  // after the archive has closed.
  EXPECT_EQ(Scalar(file, "PRAGMA journal_mode"), "wal");
  // SQLite ignores a page size given after the first table or the switch to WAL.
  EXPECT_EQ(Scalar(file, "PRAGMA page_size"), "2048");
}

// Files are built here by hand with BuildDatabase, then opened as an archive and given one good
// and one failed build.
TEST_F(LogArchive, FilesOfAnyPageSizeAndOlderIndexesTakeBuilds) {
  // Files made elsewhere keep their page size, and the log's fold-back bound follows it; one of
  // them holds the indexes that older files were made with.
  for (const int pageSize : {512, 4096, 65536}) {
    const std::string name = "p" + std::to_string(pageSize);
    const std::string file = dir_ + "/" + name + ".qll8";
    {
      // The handle lives in its own block so that it is closed before the archive opens the same
      // file.
      TSqliteDatabase db(file, false);
      db.Exec(("PRAGMA page_size = " + std::to_string(pageSize) + "; PRAGMA journal_mode = WAL").c_str());
      BuildDatabase(db, FromUtf8(name));
      // One page size is enough for the older indexes. These six come on top of the four that
      // BuildDatabase makes, and two of them are unique, so the recorded rows must satisfy those
      // as well.
      if (pageSize == 4096)
        db.Exec(("CREATE INDEX \"BuildID Index\" ON \"" + name +
                 "\" (BuildID);"
                 "CREATE UNIQUE INDEX \"LogID Index\" ON \"" +
                 name +
                 "\" (LogID);"
                 "CREATE INDEX \"Composite LogID and ParentID\" ON \"" +
                 name +
                 "\" (LogID, ParentID);"
                 "CREATE INDEX \"Composite ParentID and LogID\" ON \"" +
                 name +
                 "\" (ParentID, LogID);"
                 "CREATE INDEX \"Composite ParentID and BuildID\" ON \"" +
                 name +
                 "\" (ParentID, BuildID);"
                 "CREATE UNIQUE INDEX \"MessageID Index\" ON \"" +
                 name + ":QLMessages\" (MessageID);")
                    .c_str());
    }
    auto archive = OpenArchive(name + ".qll8");
    RecordBuild(*archive, At(2026, 4, 1));
    RecordBuild(*archive, At(2026, 4, 2), false);
    EXPECT_EQ(archive->GetLogCount(), 2);
    archive->Close();
    EXPECT_EQ(Scalar(file, "PRAGMA page_size"), std::to_string(pageSize));
    EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
    // Two builds, and a result sum of 1 because the second one failed.
    EXPECT_EQ(Scalar(file, "SELECT count(*) || ' ' || sum(Result) FROM \"" + name + ":QLBuildHistory\""), "2 1");
    // A recorded build has six messages, five from its first action and one from its second, so
    // two builds give 12.
    EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"" + name + ":QLMessages\""), "12");
    // 4 + 6 = 10: opening and recording leave the older indexes in place instead of dropping or
    // replacing them.
    EXPECT_EQ(Scalar(file, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite%'"),
              pageSize == 4096 ? "10" : "4");
  }
}

// Follows one failed build down its levels: the build's row, its target, the target's two actions,
// and the messages of the first action.
TEST_F(LogArchive, ARecordedBuildHoldsItsRowsCountersAndMessages) {
  auto archive = OpenArchive();
  const String id = RecordBuild(*archive, At(2026, 3, 2), false, u"it's \"quoted\"\r\nand broken");
  // The counters and the per-build queries are reached through the private interface, hence the
  // cast. A null result would make every later line crash, so the test stops there.
  auto item = std::dynamic_pointer_cast<IQLBuildHistoryItemPrivate>(archive->GetBuildHistoryItemByID(id));
  ASSERT_TRUE(item);
  // A GUID in text form has 36 characters, and the braces make it 38.
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(item->GetBuildTitle(), u"it's \"quoted\"\r\nand broken");  // verbatim
  EXPECT_FALSE(item->GetResult());
  EXPECT_EQ(item->GetTotalActions(), 2);
  EXPECT_EQ(item->GetSuccessfulActions(), 1);
  EXPECT_EQ(item->GetErrorActions(), 1);
  // This compares the pointers, not the contents: asking again with the id in capitals must return
  // the very same object.
  EXPECT_EQ(archive->GetBuildHistoryItemByID(AsciiUpper(id)), item);  // cached, any case

  // GetLogItems returns one level below the given row. The build's own LogID yields the targets,
  // and a target's LogID yields its actions.
  auto targets = item->GetLogItems(item->GetLogID(), false);
  ASSERT_TRUE(targets);
  ASSERT_EQ(targets->GetCount(), 1);
  EXPECT_EQ(targets->GetLogItem(0)->GetLogItemType(), liActionList);
  EXPECT_FALSE(targets->GetLogItem(0)->GetResult());  // a failed action fails its target
  auto actions = item->GetLogItems(targets->GetLogItem(0)->GetLogID(), false);
  ASSERT_EQ(actions->GetCount(), 2);
  EXPECT_EQ(actions->GetLogItem(0)->GetLogTitle(), u"Compile it");
  EXPECT_EQ(actions->GetLogItem(1)->GetStatus(), bsError);

  // Message groups are stored as ordinary messages: index 2 is the opening mark, 3 the line inside
  // the group and 4 the closing mark.
  auto messages = item->GetMessagesForLogItem(actions->GetLogItem(0)->GetLogID());
  ASSERT_EQ(messages->GetCount(), 5);
  EXPECT_EQ(messages->GetLogMessageItem(2)->GetText(), u"@STARTGROUP@1@Output");
  EXPECT_EQ(messages->GetLogMessageItem(2)->GetStatusTag(), TStatusTag::Error);  // the group's final severity
  EXPECT_EQ(messages->GetLogMessageItem(4)->GetText(), u"@ENDGROUP");

  // The last error comes back as a collection with the failed action as its first item, here the
  // second action of the build.
  auto last = item->GetLastErrorAction();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->GetLogItem(0)->GetActionID(), u"{A2}");
  EXPECT_FALSE(item->GetIgnoredActionsInError());
  EXPECT_EQ(Scalar(dir_ + "/build.qll8", "SELECT LastError FROM \"build:QLBuildHistory\""),
            "Action \"Deploy it\" [Deploy] failed.\r\ncopy failed");
}

// Titles sent during the build pass through the same kind of replacement as SafeSQLString, unlike
// the title given at the build's start, which the test before this one finds stored verbatim.
TEST_F(LogArchive, TitlesSetDuringABuildHaveABlankForEachQuoteAndCRLF) {
  // The two quotes around hi leave two blanks in a row before the word and one after it, while CR
  // and LF together leave one.
  const struct {
    const char16_t* title;
    const char16_t* stored;
  } cases[] = {
      {u"it's.qlp8", u"it s.qlp8"},
      {u"say \"hi\"", u"say  hi "},
      {u"two\r\nlines", u"two lines"},
      {u"plain", u"plain"},
  };
  auto a = OpenArchive();
  TSecretValues::Add(u"pa'ss");
  for (const auto& c : cases) {
    const TDateTime t = At(2026, 3, 3);
    StartBuildOfMain(*a, t);
    a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"first", 1, 0, 1, bsRunning, t, false);
    a->Receiver_SetLogTitle(c.title);
    // The same text goes to the build's title and to the title of run 1 of the action, because the
    // two are stored separately and both must be treated alike.
    a->Receiver_SetActionLogTitle(u"{A}", 1, c.title);
    a->Receiver_EndAction(u"{A}", u"{T}", 1, 1, true, bsCompleted, t, false);
    // The id is fetched before Receiver_EndBuild, while there is still a current build to ask for.
    const String id = CurrentBuildID(*a);
    a->Receiver_EndBuild(true, t, false, String(), 0);
    auto item = a->GetBuildHistoryItemByID(id);
    EXPECT_EQ(item->GetBuildTitle(), c.stored) << ToUtf8(c.title);
    EXPECT_EQ(a->GetLogsForAction(id, u"{A}")->GetLogItem(0)->GetLogTitle(), c.stored) << ToUtf8(c.title);
  }
  // A password is masked before its quote could hide it.
  const TDateTime t = At(2026, 3, 4);
  StartBuildOfMain(*a, t);
  // The order of the two steps shows here. Were the quote replaced first, the title would read
  // "use pa ss", the registered value pa'ss would no longer match, and the password would be
  // stored almost in full.
  a->Receiver_SetLogTitle(u"use pa'ss");
  const String id = CurrentBuildID(*a);
  a->Receiver_EndBuild(true, t, false, String(), 0);
  EXPECT_EQ(a->GetBuildHistoryItemByID(id)->GetBuildTitle(), u"use *****");
}

// Both runs share id, target and title, so the instance number is all that tells their rows apart.
TEST_F(LogArchive, RunsOfOneActionKeepSeparateRowsAndMessagesFindTheirRun) {
  auto a = OpenArchive();
  const TDateTime t = At(2026, 3, 2);
  StartBuildOfMain(*a, t);
  for (int run = 1; run <= 2; ++run)
    a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"Loop", u"T", u"run", run, 0, 1, bsRunning, t, false);
  // Run 2 has already started when this arrives for run 1. Matching on the action id alone would
  // attach the message to the later run.
  a->Receiver_LogMessage(u"{A}", 1, u"late for run 1", TStatusTag::Information, t);
  // The three numbers after the title are the action's own run, its parent's run and the target's
  // run. Here the child names run 1 of {A}, although run 2 is the newer one. The closing true
  // marks the row as hidden.
  a->Receiver_StartAction(u"{C}", u"{C}", u"{T}", u"{A}", u"Child", u"T", u"child", 1, 1, 1, bsRunning, t, true);
  a->Receiver_EndAction(u"{C}", u"{T}", 1, 1, true, bsCompleted, t, false);
  const String id = CurrentBuildID(*a);
  a->Receiver_EndBuild(true, t, false, String(), 0);

  auto runs = a->GetLogsForAction(id, u"{A}");
  ASSERT_EQ(runs->GetCount(), 2);
  // One message under the first run and none under the second shows that the instance decided
  // where it went.
  EXPECT_EQ(a->GetMessagesForLogItem(id, runs->GetLogItem(0)->GetLogID())->GetCount(), 1);
  EXPECT_EQ(a->GetMessagesForLogItem(id, runs->GetLogItem(1)->GetLogID())->GetCount(), 0);
  // The hidden child hangs under its parent's run 1 and stays out of the plain view.
  EXPECT_FALSE(a->GetLogItems(id, runs->GetLogItem(0)->GetLogID(), false));
  // Asking with the hidden rows included finds the child, so the empty answer above comes from the
  // filter and not from a lost row.
  EXPECT_EQ(a->GetLogItems(id, runs->GetLogItem(0)->GetLogID(), true)->GetCount(), 1);
}

// Writes are gathered into batches, which must stay invisible to callers: a row reads the same
// before and after the commit, and it ends up the same in the file whichever side of a commit its
// end falls on.
TEST_F(LogArchive, RowsOfABatchReadBeforeTheCommitAndLandAsIfWrittenOneByOne) {
  auto a = OpenArchive();
  const TDateTime t = At(2026, 5, 1);
  // TDateTime counts in days, so 1/86400 is one second. The ends thus differ from the starts, and
  // a missing EndTime cannot pass unnoticed.
  const TDateTime end = t + 1.0 / 86400;
  StartBuildOfMain(*a, t);
  auto start = [&](const char16_t* id, const String& original) {
    a->Receiver_StartAction(id, original, u"{T}", String(), u"N", u"TType", id, 1, 0, 1, bsRunning, t, false);
  };
  // Each kind of end once before and once after a commit; {F} fails its target; {R} never ends.
  start(u"{E}", u"{E}");
  // Start and end of {E} lie in the same batch, so the end can meet a row that is not committed
  // yet.
  a->Receiver_EndAction(u"{E}", u"{T}", 1, 1, true, bsCompleted, end, false);
  start(u"{C}", String());
  // This puts the start of {C} into the file before its end arrives, so that end has to change a
  // row already written. {G} and {H} repeat the pair with the last argument true.
  a->Receiver_CommitLog();
  a->Receiver_EndAction(u"{C}", u"{T}", 1, 1, true, bsCompleted, end, false);
  start(u"{G}", u"{G}");
  a->Receiver_EndAction(u"{G}", u"{T}", 1, 1, true, bsCompleted, end, true);
  start(u"{H}", u"{H}");
  a->Receiver_CommitLog();
  a->Receiver_EndAction(u"{H}", u"{T}", 1, 1, true, bsCompleted, end, true);
  start(u"{F}", u"{F}");
  a->Receiver_EndAction(u"{F}", u"{T}", 1, 1, false, bsError, end, false);
  start(u"{R}", u"{R}");
  for (int i = 0; i < 100; ++i) a->Receiver_LogMessage(u"{R}", 1, u"line " + IntToStr(i), TStatusTag::Warning, t);

  // Nothing has committed {R} or its hundred messages explicitly, yet the queries must already
  // find all of them in order.
  const String id = CurrentBuildID(*a);
  auto runs = a->GetLogsForAction(id, u"{R}");
  ASSERT_EQ(runs->GetCount(), 1);
  auto messages = a->GetMessagesForLogItem(id, runs->GetLogItem(0)->GetLogID());
  ASSERT_EQ(messages->GetCount(), 100);
  EXPECT_EQ(messages->GetLogMessageItem(99)->GetText(), u"line 99");
  a->Receiver_EndAction(u"{R}", u"{T}", 1, 1, true, bsCompleted, end, false);
  // The build has had no Receiver_EndBuild, so it is Close that must bring the remaining rows to
  // the file.
  a->Close();

  const std::string file = dir_ + "/build.qll8";
  // Joins the columns in which two actions of this test ought to agree and leaves out ids and
  // titles. coalesce is needed because in SQL one NULL operand makes the whole || chain NULL.
  auto row = [&](const std::string& actionID) {
    return Scalar(file,
                  "SELECT ParentID || '|' || Instance || '|' || LogType || '|' || StartTime || '|' ||"
                  " coalesce(EndTime, 'none') || '|' || Result || '|' || ActionName || '|' || ActionType || '|' ||"
                  " Status || '|' || Hidden || '|' || HasChildErrors FROM build WHERE ActionID = '" +
                      actionID + "'");
  };
  // {E} ended inside its batch and {C} after a commit, and both must have left the same row. {G}
  // and {H} are compared the same way for the end of a group.
  EXPECT_EQ(row("{E}"), row("{C}"));
  EXPECT_EQ(row("{G}"), row("{H}"));
  EXPECT_NE(row("{E}"), row("{G}"));  // an end of a group leaves the result and status
  // The target has never been ended itself. Its result is 0 because {F} failed under it.
  EXPECT_EQ(Scalar(file, "SELECT Result FROM build WHERE LogType = 2"), "0");
  // {C} was started with an empty original id, which has to be stored as NULL, since coalesce
  // replaces nothing else.
  EXPECT_EQ(Scalar(file, "SELECT coalesce(OriginalActionID, 'none') FROM build WHERE ActionID = '{C}'"), "none");
  // Ids as SQLite gives them: in the order the records came, and counted.
  EXPECT_EQ(Scalar(file, "SELECT group_concat(ActionID, ' ') FROM (SELECT ActionID FROM build ORDER BY LogID)"),
            "{T} {E} {C} {G} {H} {F} {R}");
  // Eight rows: the build's own, the target and six actions. The list above shows seven because
  // the build's row has no ActionID and group_concat skips NULL.
  EXPECT_EQ(
      Scalar(file,
             "SELECT group_concat(r, ' ') FROM (SELECT name || '=' || seq AS r FROM sqlite_sequence ORDER BY name)"),
      "build=8 build:QLMessages=100");
  EXPECT_EQ(Scalar(file,
                   "SELECT min(MessageID) || ' ' || max(MessageID) FROM \"build:QLMessages\""
                   " WHERE Message = 'line 0' OR Message = 'line 99'"),
            "1 100");
}

// A failure inside a batch must not take the rows queued before it down as well.
TEST_F(LogArchive, ARowThatBreaksItsIndexFailsAloneAndWhatCameBeforeItIsWritten) {
  auto a = OpenArchive();
  const TDateTime t = At(2026, 5, 1);
  StartBuildOfMain(*a, t);
  auto start = [&] {
    a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"N", u"TType", u"a", 1, 0, 1, bsRunning, t, false);
  };
  start();
  a->Receiver_LogMessage(u"{A}", 1, u"before", TStatusTag::Information, t);
  // The whole sequence stands inside the check because a queued row may be refused at a later
  // call, at the latest by the commit. The second start repeats build, action and instance, which
  // the index on those three does not allow.
  EXPECT_THROW(
      {
        start();  // the same run twice
        a->Receiver_LogMessage(u"{A}", 1, u"after", TStatusTag::Information, t);
        a->Receiver_CommitLog();
      },
      EDatabaseError);
  a->Close();
  const std::string file = dir_ + "/build.qll8";
  // The first run is still there exactly once, and of the messages "before" was kept while "after"
  // did not land.
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM build WHERE ActionID = '{A}'"), "1");
  EXPECT_EQ(Scalar(file, "SELECT group_concat(Message) FROM \"build:QLMessages\""), "before");
}

// Percent and underscore are wildcards in SQL's LIKE, and a single quote would end a string
// literal, so search text has to be taken as plain characters.
TEST_F(LogArchive, SearchesMatchQuotesPercentAndUnderscoreLiterally) {
  auto a = OpenArchive();
  const TDateTime t = At(2026, 3, 2);
  StartBuildOfMain(*a, t);
  // The titles come in near pairs. With "_" as a wildcard, a search for a_b would return {4} "axb"
  // as well as {3}.
  const std::pair<const char16_t*, const char16_t*> actions[] = {
      {u"{1}", u"it's 100% done"}, {u"{2}", u"its 1000 done"}, {u"{3}", u"a_b"}, {u"{4}", u"axb"}};
  for (const auto& [aid, title] : actions) {
    a->Receiver_StartAction(aid, aid, u"{T}", String(), u"n", u"T", title, 1, 0, 1, bsRunning, t, false);
    a->Receiver_LogMessage(aid, 1, String(u"said ") + title, TStatusTag::Information, t);
  }
  a->Receiver_LogMessage(u"{4}", 1, u"only here: zebra", TStatusTag::Information, t);
  const String id = CurrentBuildID(*a);
  a->Receiver_EndBuild(true, t, false, String(), 0);

  // A prefix, in any case, narrows the search to titles or to messages. Without one both are
  // searched: "zebra" occurs in a message alone, so "action:zebra" finds nothing while the bare
  // word finds {4}. An action whose title and message both match is still listed once, as {3} is
  // for a_b.
  struct TCase {
    const char16_t* search;
    std::vector<String> ids;
  } cases[] = {{u"it's 100%", {u"{1}"}}, {u"a_b", {u"{3}"}},           {u"ACTION:A_B", {u"{3}"}},
               {u"action:zebra", {}},    {u"Message:zebra", {u"{4}"}}, {u"zebra", {u"{4}"}}};
  for (const auto& c : cases) {
    auto found = a->FindActionsWithDescription(id, c.search);
    std::vector<String> ids;
    // The collection may be null when nothing matches, so that case is read as an empty list.
    for (int i = 0; found && i < found->GetCount(); ++i) ids.push_back(found->GetLogItem(i)->GetActionID());
    EXPECT_EQ(ids, c.ids) << ToUtf8(c.search);
  }
}

TEST_F(LogArchive, ExportsXmlWithRootMergedMessagesAndClosedGroups) {
  auto a = OpenArchive();
  const String id = RecordBuild(*a, At(2026, 3, 2, 10, 0, 0));
  String out = Path("log.xml");
  TQLLogExportOptions options{eoIncludeXMLRoot, eoIncludeActionOutput, eoIncludeActionType};
  ASSERT_TRUE(a->ExportBuildLog(efXML, id, String(), u"/p/proj.qlp8", out, options));
  const std::string xml = Bytes(ToUtf8(out));
  // Lines end in CR LF on every platform, so the first line is cut at that pair.
  EXPECT_EQ(xml.substr(0, xml.find("\r\n")), "<?xml version = \"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_NE(xml.find("\r\n<ql6log computerName=\""), std::string::npos);
  // Each fragment is looked for on its own, which leaves out values that vary, such as the
  // computer name and the group's id. A runtime of three seconds appears as 18991230000003 because
  // TDateTime counts from 30 December 1899. The logged text "inside ]]> group" loses one bracket,
  // since "]]>" would close the CDATA section too early.
  for (const char* part :
       {"datetime=\"20260302000000\" starttime=\"20260302100000\" endtime=\"20260302100003\" "
        "runtime=\"18991230000003\" elapsedtime=\"00h00m03s\" result=\"1\" filename=\"/p/proj.qlp8\" "
        "projectname=\"proj.qlp8\" >",
        "  <actionlist name=\"Main\" datetime=\"20260302000000\"",
        "    <action name=\"Compile it\" actionname=\"Compile\" actiontype=\"TCompileAction\"",
        "      <message status=\"2\" statusText=\"Warning\"  ><![CDATA[first line\r\nsecond line]]>\r\n"
        "      </message>\r\n",
        "<messagegroup title=\"Output\" status=\"3\" statusText=\"Error\"  id=\"{",
        "<![CDATA[inside ]> group]]></message>\r\n      </messagegroup>\r\n    </action>",
        "</actionlist>\r\n</ql6log>\r\n"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;

  // Without the root option: elements only.
  ASSERT_TRUE(a->ExportBuildLog(efXML, id, String(), String(), out, TQLLogExportOptions{}));
  // rfind with position 0 can match nowhere but at the very start, so this checks that the file
  // begins with the target's element, without the XML declaration or a root.
  EXPECT_EQ(Bytes(ToUtf8(out)).rfind("  <actionlist ", 0), 0u);
  // A format this export does not handle raises an exception, even though the other arguments are
  // valid.
  EXPECT_THROW(a->ExportBuildLog(efHTML, id, String(), String(), out, options), Exception);
}

TEST_F(LogArchive, ExportsTextLinesAndActionsAlone) {
  auto a = OpenArchive();
  const String id = RecordBuild(*a, At(2026, 3, 2, 10, 0, 0), false);
  String out = Path("log.txt");
  ASSERT_TRUE(a->ExportBuildLog(efText, id, String(), u"proj.qlp8", out,
                                TQLLogExportOptions{eoIncludeXMLRoot, eoIncludeActionOutput}));
  // The group marks are not printed as such: the opening one becomes its title "Output", the
  // closing one an indented empty line. The text keeps "]]>" as it was logged, because nothing
  // needs escaping here.
  EXPECT_EQ(Bytes(ToUtf8(out)),
            "Quillon Project : proj.qlp8\r\n"
            "Start Time : 3/2/2026 10:00 AM\r\n"
            "[10:00:00]  Target : Main\r\n"
            "[10:00:00]    Action : Compile it [Completed]\r\n"
            "                first line\r\n"
            "                second line\r\n"
            "                Output\r\n"
            "                inside ]]> group\r\n"
            "                \r\n"
            "[10:00:00]    Action : Deploy it [Error]\r\n"
            "                copy failed\r\n"
            "\r\n"
            "Elapsed Time : 0 hrs, 0 min, 3 sec.\r\n");
  // Only failed actions, one action alone.
  ASSERT_TRUE(a->ExportBuildLogAction(efText, id, String(), String(), u"{A2}", false, out,
                                      TQLLogExportOptions{eoErrorActionsOnly}));
  // The message "copy failed" is absent because action output was not asked for, and the header
  // and the elapsed time because the root was not. Exported alone, the action moves up to the
  // indentation a target would have.
  EXPECT_EQ(Bytes(ToUtf8(out)), "[10:00:00]  Action : Deploy it [Error]\r\n");
}

// A hidden row is left out of an export unless its own children had errors. {H1} and {H2} differ
// in just that point.
TEST_F(LogArchive, TheHiddenRuleTestsEachRowsOwnChildErrors) {
  auto a = OpenArchive();
  const TDateTime t = At(2026, 3, 2);
  StartBuildOfMain(*a, t);
  a->Receiver_StartAction(u"{H1}", u"{H1}", u"{T}", String(), u"n", u"T", u"hidden quiet", 1, 0, 1, bsRunning, t, true);
  a->Receiver_EndAction(u"{H1}", u"{T}", 1, 1, true, bsCompleted, t, false);
  a->Receiver_StartAction(u"{H2}", u"{H2}", u"{T}", String(), u"n", u"T", u"hidden parent", 1, 0, 1, bsRunning, t,
                          true);
  // The final true records errors among the children of {H2}. The action itself then ends
  // successfully, so its own result cannot be what brings it into the export.
  a->Receiver_ActionChildrenDone(u"{T}", 1, u"{H2}", 1, true);
  a->Receiver_EndAction(u"{H2}", u"{T}", 1, 1, true, bsCompleted, t, false);
  const String id = CurrentBuildID(*a);
  a->Receiver_EndBuild(true, t, false, String(), 0);
  String out = Path("h.txt");
  ASSERT_TRUE(a->ExportBuildLog(efText, id, String(), String(), out, TQLLogExportOptions{}));
  const std::string text = Bytes(ToUtf8(out));
  EXPECT_EQ(text.find("hidden quiet"), std::string::npos) << text;
  EXPECT_NE(text.find("hidden parent"), std::string::npos) << text;
}

// Without a call to SetMaxEntries the archive keeps 25 builds, so one more is enough to push out
// the first.
TEST_F(LogArchive, TheTwentySixthBuildTrimsTheOldestButStatisticsKeepIt) {
  auto a = OpenArchive();
  std::vector<String> ids;
  for (int day = 1; day <= 26; ++day) ids.push_back(RecordBuild(*a, At(2026, 1, day), day % 2 == 0));
  EXPECT_EQ(a->GetLogCount(), 25);
  std::vector<String> listed;
  a->GetBuildHistoryIDs(false, listed, true);
  ASSERT_EQ(listed.size(), 25u);
  EXPECT_EQ(listed.front(), ids.back());  // newest first
  EXPECT_EQ(std::find(listed.begin(), listed.end(), ids.front()), listed.end());
  // A trimmed build can still be fetched by its id. It reports itself as deleted, and its LogID is
  // 0 because no log row stands behind it.
  auto oldest = a->GetBuildHistoryItemByID(ids.front());
  EXPECT_TRUE(oldest->GetDeleted());
  EXPECT_EQ(oldest->GetLogID(), 0);
  int good = 0, bad = 0;
  // Two zero dates mean no limit on the range. The 26 builds counted include the trimmed one, so
  // the ratio does not depend on the rows that were dropped.
  a->GetBuildSuccessRatio(good, bad, 0, 0);
  EXPECT_EQ(good + bad, 26);
  // The oldest build's rows go while the writer is idle.
  while (a->PurgeRetiredBuilds(100)) {
  }
  // 25 builds remain with 5 + 1 messages each, which makes 150.
  EXPECT_EQ(Scalar(dir_ + "/build.qll8", "SELECT count(*) FROM \"build:QLMessages\""), std::to_string(25 * 5 + 25));

  a->SetMaxEntries(0);  // keeps one
  // A single further build applies the lowered limit to everything older: from 25 listed builds
  // the count falls to 1.
  RecordBuild(*a, At(2026, 2, 1));
  EXPECT_EQ(a->GetLogCount(), 1);
}

// A retired build reads as gone to every query by its id and to its exports while its rows still
// wait for the purge, exactly as once they are dropped; an item taken while it was kept too.
TEST_F(LogArchive, ARetiredBuildReadsAsGoneBeforeItsRowsAreDropped) {
  auto a = OpenArchive();
  // With room for one build, the next one recorded retires the build under test.
  a->SetMaxEntries(1);
  const TDateTime t = At(2026, 5, 1);
  StartBuildOfMain(*a, t);
  // More rows than the build's end drops at once (the oldest go first), then the ones asked for.
  for (int i = 1; i <= 300; ++i) {
    a->Receiver_StartAction(u"{F}", u"{F}", u"{T}", String(), u"n", u"T", u"filler", i, 0, 1, bsRunning, t, false);
    a->Receiver_EndAction(u"{F}", u"{T}", i, 1, true, bsCompleted, t, false);
  }
  a->Receiver_StartAction(u"{A1}", u"{A1}", u"{T}", String(), u"n", u"T", u"Compile it", 1, 0, 1, bsRunning, t, false);
  a->Receiver_LogMessage(u"{A1}", 1, u"compiled", TStatusTag::Information, t);
  a->Receiver_EndAction(u"{A1}", u"{T}", 1, 1, false, bsError, t, false);
  a->Receiver_EndActionList(u"{T}", 1, t, false);
  const String id = CurrentBuildID(*a);
  a->Receiver_EndBuild(false, t, false, u"{A1}", 1);

  // The row numbers are taken while the build is still kept, because the queries below must go on
  // asking for exactly these rows after it has retired.
  const IQLLogItemPtr compile = a->GetLogsForAction(id, u"{A1}")->GetLogItem(0);
  const int64_t row = compile->GetLogID(), target = compile->GetParentLogID();
  const auto held = std::dynamic_pointer_cast<IQLBuildHistoryItemPrivate>(a->GetBuildHistoryItemByID(id));
  ASSERT_TRUE(held);
  // A null collection and an empty one both count as 0, so the test compares what a caller finds
  // and not how the absence is reported.
  const auto count = [](const auto& collection) { return std::to_string(collection ? collection->GetCount() : 0); };
  // An export that returns false gives the word "failed"; otherwise the file's bytes are the
  // answer. Either way the three states can be compared as plain strings.
  const auto exported = [&](auto&& call) {
    String out = Path("retired.txt");
    return call(out) ? Bytes(ToUtf8(out)) : std::string("failed");
  };
  // The same list is run three times: with the build kept, retired but still stored, and dropped.
  // The captures hold the id, the row numbers and an item fetched earlier, so nothing is looked up
  // afresh between the rounds.
  const std::vector<std::pair<const char*, std::function<std::string()>>> queries = {
      {"logs of an action", [&] { return count(a->GetLogsForAction(id, u"{A1}")); }},
      {"search", [&] { return count(a->FindActionsWithDescription(id, u"filler")); }},
      {"in error", [&] { return count(a->GetActionsInError(id, 0)); }},
      {"last error", [&] { return count(a->GetLastErrorAction(id)); }},
      {"children", [&] { return count(a->GetLogItems(id, target, true)); }},
      {"row by id", [&] { return std::string(a->GetLogEntry(id, row) ? "found" : "none"); }},
      {"messages", [&] { return count(a->GetMessagesForLogItem(id, row)); }},
      {"held item", [&] { return count(held->GetLogsForAction(u"{F}")); }},
      {"action export",
       [&] {
         return exported([&](String& out) {
           return a->ExportBuildLogAction(efText, id, String(), String(), u"{A1}", true, out, TQLLogExportOptions{});
         });
       }},
      {"target export",
       [&] {
         return exported([&](String& out) {
           return a->ExportBuildLogTarget(efText, id, String(), String(), u"{T}", out, TQLLogExportOptions{});
         });
       }},
      {"build export",
       [&] {
         return exported([&](String& out) {
           return a->ExportBuildLog(efText, id, String(), String(), out, TQLLogExportOptions{});
         });
       }},
  };
  const auto answers = [&] {
    std::vector<std::string> result;
    for (const auto& [name, query] : queries) result.push_back(query());
    return result;
  };
  const std::vector<std::string> kept = answers();

  RecordBuild(*a, At(2026, 5, 2));        // retires the first
  // A step of 0 rows drops nothing, but its true answer confirms that rows are still waiting.
  // Without it the next round might already run on a purged file and prove nothing.
  ASSERT_TRUE(a->PurgeRetiredBuilds(0));  // its rows wait
  const std::vector<std::string> retired = answers();
  while (a->PurgeRetiredBuilds(1000)) {
  }
  const std::vector<std::string> dropped = answers();
  // Retired must equal dropped for every query. Kept must differ from dropped, or a query that had
  // nothing to find from the beginning would pass as well.
  for (size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i].first);
    EXPECT_EQ(retired[i], dropped[i]);
    EXPECT_NE(kept[i], dropped[i]);
  }
}

// A build past the maximum leaves the list at the build's end; its rows go in steps while the
// writer is idle, a writer never idle keeps at most two such builds waiting, and a reopened
// archive finds what an earlier process left.
TEST_F(LogArchive, RetiredBuildsLeaveTheListAtOnceAndTheirRowsGoInSteps) {
  const std::string file = dir_ + "/build.qll8";
  const auto rowsOf = [&](const String& id) {
    return std::stoi(Scalar(file, "SELECT count(*) FROM \"build\" WHERE BuildID = '" + ToUtf8(id) + "'"));
  };
  const std::string buildsWithRows = "SELECT count(DISTINCT BuildID) FROM \"build\"";
  // Counts messages whose row no longer exists. A purge that stops between steps must not leave
  // such orphans behind.
  const std::string strayMessages =
      "SELECT count(*) FROM \"build:QLMessages\" WHERE ParentID NOT IN (SELECT LogID FROM \"build\")";
  // Builds of more rows than a build's end drops itself.
  const auto record = [](IQLLogArchive& a, TDateTime t) {
    StartBuildOfMain(a, t);
    const String id = CurrentBuildID(a);
    for (int i = 1; i <= 300; ++i) {
      a.Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"step", i, 0, 1, bsRunning, t, false);
      a.Receiver_LogMessage(u"{A}", i, u"line", TStatusTag::Information, t);
      a.Receiver_EndAction(u"{A}", u"{T}", i, 1, true, bsCompleted, t, false);
    }
    a.Receiver_EndBuild(true, t, false, String(), 0);
    return id;
  };
  auto a = OpenArchive();
  a->SetMaxEntries(2);
  std::vector<String> ids;
  for (int day = 1; day <= 3; ++day) ids.push_back(record(*a, At(2026, 1, day)));
  EXPECT_EQ(a->GetLogCount(), 2);
  std::vector<String> listed;
  a->GetBuildHistoryIDs(false, listed, true);
  EXPECT_EQ(listed, (std::vector<String>{ids[2], ids[1]}));
  EXPECT_TRUE(a->GetBuildHistoryItemByID(ids[0])->GetDeleted());
  const int waiting = rowsOf(ids[0]);
  ASSERT_GT(waiting, 1);  // the build row went with the mark, the end took a step, the rest waits
  // Each call may drop one row and returns true while others remain, so the call that takes the
  // last row is not counted. With five rows waiting there would be four counted steps, hence the +
  // 1 below.
  int steps = 0;
  while (a->PurgeRetiredBuilds(1)) ++steps;
  EXPECT_EQ(steps + 1, waiting);
  EXPECT_EQ(rowsOf(ids[0]), 0);
  EXPECT_EQ(Scalar(file, strayMessages), "0");
  // The two kept builds were recorded alike, so equal counts show that the purge took nothing from
  // either of them.
  EXPECT_EQ(rowsOf(ids[1]), rowsOf(ids[2]));

  // Five more builds without a purge in between retire the builds of days 2 to 6. Since two of
  // those may wait, the ends of the later builds must have dropped the other three themselves.
  for (int day = 4; day <= 8; ++day) ids.push_back(record(*a, At(2026, 1, day)));
  EXPECT_EQ(a->GetLogCount(), 2);
  EXPECT_EQ(Scalar(file, buildsWithRows), "4");  // two kept, two waiting
  a->Close();
  // Nothing is recorded after this second opening, so the purge has to learn from the file alone
  // which builds were retired.
  a = OpenArchive();
  while (a->PurgeRetiredBuilds(1000)) {
  }
  EXPECT_EQ(Scalar(file, buildsWithRows), "2");
  EXPECT_EQ(Scalar(file, strayMessages), "0");
  EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
}

TEST_F(LogArchive, AProjectPassesOverArchivesHoldingOnlyAnotherProjectsBuilds) {
  // Each file of a case: the project files whose builds it holds ("?": a build that names no
  // project, as builds recorded before their rows named one), or "none" (an archive without
  // builds), "empty" (no bytes) or "junk" (not a database).
  const struct {
    // The names a.b.c and a]b[c lead to the same archive name, so the builds inside decide whose
    // file it is. Folder and extension of the project do not count. One build of the project
    // claims a file, even beside foreign ones or behind an earlier archive without builds. An
    // unnamed build claims it just when no foreign build is there.
    const char16_t* project;
    std::vector<std::vector<const char*>> files;  // <name>, <name>-2, ...
    // Where each existing file belongs to others, the next free number is chosen. The last case
    // has two names that differ in one non-ASCII letter. Replacing such letters with underscores
    // before comparing would make them look like the same project.
    const char* chosen;
  } cases[] = {
      {u"/p/a.b.c.qlp8", {}, "a_b_c.qll8"},
      {u"/p/a.b.c.qlp8", {{"empty"}}, "a_b_c.qll8"},
      {u"/p/a.b.c.qlp8", {{"/moved/a.b.c.qlp8"}}, "a_b_c.qll8"},
      {u"/p/a.b.c.qlx8", {{"/p/a.b.c.qlp8"}}, "a_b_c.qll8"},  // the same project in another format
      {u"/p/a.b.c.qlp8", {{"?"}}, "a_b_c.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8", "/p/a.b.c.qlp8"}}, "a_b_c.qll8"},
      {u"/p/a.b.c.qlp8", {{"junk"}}, "a_b_c.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8"}}, "a_b_c-2.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8", "?"}}, "a_b_c-2.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8"}, {"/p/a.b.c.qlp8"}}, "a_b_c-2.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8"}, {"/p/a b c.qlp8"}}, "a_b_c-3.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8"}, {"none"}}, "a_b_c-2.qll8"},
      {u"/p/a.b.c.qlp8", {{"/p/a]b[c.qlp8"}, {"none"}, {"/p/a.b.c.qlp8"}}, "a_b_c-3.qll8"},
      {u"/p/Gr\u00f6\u00dfe.qlp8", {{"/p/Gr\u00fc\u00dfe.qlp8"}}, "a_b_c-2.qll8"},
  };
  int folder = 0;
  for (const auto& c : cases) {
    const std::string sub = dir_ + "/case" + std::to_string(++folder);
    std::filesystem::create_directories(sub);
    for (size_t n = 0; n < c.files.size(); ++n) {
      // The first file has no number and the second gets "-2", so index n maps to n + 1.
      const std::string path = sub + "/a_b_c" + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".qll8";
      const std::string first = c.files[n].front();
      if (first == "empty" || first == "junk") {
        std::ofstream(path) << (first == "junk" ? "not a database" : "");
        continue;
      }
      // The archive is local to the loop body and goes away at the end of each round, also through
      // the continue below, so the file is no longer held when ProjectLogFileName looks at it.
      TQLLogArchive a;
      ASSERT_TRUE(a.Open(FromUtf8(path), false, nullptr));
      if (first == "none") continue;
      int day = 0;
      // The question mark is turned into an empty project name. Building a std::string makes this
      // a comparison of characters and not of pointers.
      for (const char* project : c.files[n])
        RecordBuild(a, At(2026, 1, ++day), true, FromUtf8(project == std::string("?") ? "" : project));
    }
    EXPECT_EQ(ToUtf8(ProjectLogFileName(FromUtf8(sub + "/a_b_c.qll8"), c.project)), sub + "/" + c.chosen)
        << "case " << folder;
  }
}

TEST_F(LogArchive, DeletingABuildLeavesTheRowsOfAnother) {
  auto a = OpenArchive();
  const String first = RecordBuild(*a, At(2026, 1, 1));
  const String second = RecordBuild(*a, At(2026, 1, 2));
  a->DeleteBuildLog(first);
  auto item = std::dynamic_pointer_cast<IQLBuildHistoryItemPrivate>(a->GetBuildHistoryItemByID(second));
  auto targets = item->GetLogItems(item->GetLogID(), true);
  ASSERT_TRUE(targets);
  auto actions = item->GetLogItems(targets->GetLogItem(0)->GetLogID(), true);
  EXPECT_EQ(item->GetMessagesForLogItem(actions->GetLogItem(0)->GetLogID())->GetCount(), 5);
  // What remains is the second build's share, five messages of its first action and one of its
  // second.
  EXPECT_EQ(Scalar(dir_ + "/build.qll8", "SELECT count(*) FROM \"build:QLMessages\""), "6");
}

// A build's rows are usually neighbours by LogID, but deletion may not rely on that. Dropping the
// whole span of ids would take the foreign row with it.
TEST_F(LogArchive, DeletingABuildWovenWithAnotherLeavesTheOthersRows) {
  auto a = OpenArchive();
  const String first = RecordBuild(*a, At(2026, 1, 1));
  const String second = RecordBuild(*a, At(2026, 1, 2));
  // A row inside the first build's run of ids belongs to the second, as a restart can leave it.
  const std::string file = dir_ + "/build.qll8";
  // The row gets the new id {A9} because the second build already has a run of {A1}, and the index
  // over build, action and instance would refuse another.
  Exec(file, "UPDATE \"build\" SET BuildID = '" + ToUtf8(second) +
                 "', ActionID = '{A9}' WHERE LogID = (SELECT LogID FROM \"build\" WHERE BuildID = '" + ToUtf8(first) +
                 "' AND ActionID = '{A1}')");
  a->DeleteBuildLog(first);
  // A recorded build has four rows: its own, the target and two actions. With the moved row the
  // second has five, and its messages are its own 6 plus the 5 that hang on the moved row, so 11.
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"build\" WHERE BuildID = '" + ToUtf8(second) + "'"), "5");
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"build\""), "5");
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"build:QLMessages\""), "11");
  // The reverse case: the moved row lies outside the second build's own run of ids and must still
  // be found and removed with its messages.
  a->DeleteBuildLog(second);
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"build\""), "0");
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"build:QLMessages\""), "0");
}

// The three dates are chosen to reach the first and the last bucket of a kind: week 1 and week 53,
// Monday, and the hour 23.
TEST_F(LogArchive, StatisticsBucketsAndDateRange) {
  auto a = OpenArchive();
  RecordBuild(*a, At(2026, 1, 1, 23));          // Thursday, ISO week 1
  RecordBuild(*a, At(2026, 12, 31, 8), false);  // Thursday, ISO week 53
  RecordBuild(*a, At(2026, 6, 15, 0));          // Monday
  auto byWeek = a->GetBuildHistoryStats(bsByWeek, true, true, 0, 0);
  // Week n stands at index n - 1, so week 53 needs 53 entries. The same offset applies to the
  // weekdays, which begin with Monday at index 0.
  ASSERT_EQ(byWeek.size(), 53u);
  EXPECT_EQ(byWeek[0].Item, u"1");
  EXPECT_EQ(byWeek[0].Success, 1);
  EXPECT_EQ(byWeek[52].Fail, 1);
  auto byDay = a->GetBuildHistoryStats(bsDayOfWeek, true, false, 0, 0);
  EXPECT_EQ(byDay[0].Item, u"Monday");
  EXPECT_EQ(byDay[0].Success, 1);
  // Both Thursday builds fall into index 3, the good one of January and the failed one of
  // December. The failure is missing because the third argument switched failures off.
  EXPECT_EQ(byDay[3].Success, 1);
  EXPECT_EQ(byDay[3].Fail, 0);  // failures filtered out
  auto byHour = a->GetBuildHistoryStats(bsTimeOfDay, true, true, 0, 0);
  EXPECT_EQ(byHour[23].Item, u"23:00");
  EXPECT_EQ(byHour[23].Success, 1);
  // From after the first build to the day of the third: the third counts, the December one not.
  int good = 0, bad = 0;
  a->GetBuildSuccessRatio(good, bad, At(2026, 1, 2), At(2026, 6, 15, 0));
  EXPECT_EQ(good, 1);
  EXPECT_EQ(bad, 0);
  // By day there are entries just for dates that had a build, three here.
  EXPECT_EQ(a->GetBuildHistoryStats(bsByDay, true, true, 0, 0).size(), 3u);
}

// SaveAs has to close the current file to copy it, which a running build forbids. The refusal must
// leave the archive open and the build able to end normally.
TEST_F(LogArchive, SaveAsWhileRunningRaisesAndAfterwardsCopiesEveryCommittedRow) {
  auto a = OpenArchive();
  RecordBuild(*a, At(2026, 1, 1));
  a->Receiver_StartBuild(u"running", At(2026, 1, 2), false, String(), false, String());
  // A try block is used because the text of the exception is checked as well. FAIL leaves the test
  // at once if nothing is thrown.
  try {
    a->SaveAs(Path("copy.qll8"), true);
    FAIL() << "SaveAs while running";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Can't close log file while running");
  }
  EXPECT_TRUE(a->GetIsOpen());
  a->Receiver_EndBuild(true, At(2026, 1, 2), false, String(), 0);

  EXPECT_TRUE(a->SaveAs(Path("copy.qll8"), true));
  // After a successful SaveAs the archive goes on working with the copy, not with the file it came
  // from.
  EXPECT_EQ(a->GetFileName(), Path("copy.qll8"));
  EXPECT_EQ(a->GetLogCount(), 2);
  a->Close();
  // The copy alone holds every row: nothing was left in a side file.
  EXPECT_EQ(Scalar(dir_ + "/copy.qll8", "SELECT count(*) FROM \"build:QLBuildHistory\""), "2");
}

TEST_F(LogArchive, AFailedSaveAsReopensThePreviousFile) {
  auto a = OpenArchive();
  RecordBuild(*a, At(2026, 1, 1));
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // SaveAs meets the file.
  std::ofstream(dir_ + "/taken.qll8") << "keep";
  // With false as the second argument an existing file is not overwritten. The archive has to
  // return to its previous file after the exception, and the bytes of the other must be unchanged.
  EXPECT_THROW(a->SaveAs(Path("taken.qll8"), false), Exception);
  EXPECT_EQ(Bytes(dir_ + "/taken.qll8"), "keep");
  EXPECT_TRUE(a->GetIsOpen());
  EXPECT_EQ(a->GetFileName(), Path("build.qll8"));
  EXPECT_TRUE(a->SaveAs(Path("build.qll8"), false));  // its own name: opened again
  EXPECT_EQ(a->GetLogCount(), 1);
}

TEST_F(LogArchive, ABuildStartedWhileTheFileIsReadOnlyWritesNothing) {
  auto a = OpenArchive();
  const std::string file = dir_ + "/build.qll8";
  // The permission goes while the archive is already open. On POSIX systems an open handle could
  // go on writing, so a build has to look at the file's state when it starts.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  RecordBuild(*a, At(2026, 1, 1));
  EXPECT_EQ(a->GetLogCount(), 0);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // The same open archive takes this build, so the refusal held for one build and did not need a
  // reopening to end.
  RecordBuild(*a, At(2026, 1, 2));
  EXPECT_EQ(a->GetLogCount(), 1);
}

TEST_F(LogArchive, ATerminatedBuildReadsAsHavingNoEnd) {
  auto a = OpenArchive();
  // The start lies 1/24 of a day, one hour, in the past, so a run time measured up to now is
  // clearly different from zero.
  a->Receiver_StartBuild(u"p", Now() - 1.0 / 24, false, String(), false, String());
  const String id = CurrentBuildID(*a);
  a->Receiver_TerminateBuildNOW();
  auto item = a->GetBuildHistoryItemByID(id);
  EXPECT_FALSE(HasEndTime(item->GetEndTime()));
  // The tolerance of 1/1440 of a day is one minute and covers the time the test itself takes.
  EXPECT_NEAR(item->GetRunTime(), 1.0 / 24, 1.0 / 1440);  // measured to now, not to 1900
  // Both columns are read in one string: the error text followed directly by the stopped flag,
  // which is 1.
  EXPECT_EQ(Scalar(dir_ + "/build.qll8", "SELECT LastError || BuildStopped FROM \"build:QLBuildHistory\""),
            "BUILD TERMINATED1");
}

// The secret is sent through every text a build takes here: an action title, a message holding it
// twice, and the build's title.
TEST_F(LogArchive, PasswordValuesNeverReachTheFileOrTheExports) {
  const std::string secret = "S3cr3t-Pw";
  // Text may be stored as UTF-16 as well as UTF-8, and in UTF-16 a zero byte follows each of these
  // letters. A search for the plain bytes would miss that form, so both are looked for.
  const auto utf16 = ToUtf16LE(FromUtf8(secret));
  const std::string wide(utf16.begin(), utf16.end());
  // Every file of the folder: the archive, its write-ahead log while open, the exports.
  auto expectNoSecret = [&](const char* when) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = Bytes(entry.path().string());
      EXPECT_EQ(bytes.find(secret), std::string::npos) << when << " " << entry.path();
      EXPECT_EQ(bytes.find(wide), std::string::npos) << when << " " << entry.path();
    }
  };
  {
    // The archive lives in this block, so the second scan below sees the folder after it has been
    // closed.
    auto a = OpenArchive();
    TSecretValues::Add(FromUtf8(secret));
    const TDateTime t = At(2026, 1, 1);
    StartBuildOfMain(*a, t);
    a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", FromUtf8("login " + secret), 1, 0, 1,
                            bsRunning, t, false);
    a->Receiver_LogMessage(u"{A}", 1, FromUtf8("password=" + secret + " and " + secret), TStatusTag::Information, t);
    a->Receiver_SetLogTitle(FromUtf8("deploy with " + secret));
    a->Receiver_EndAction(u"{A}", u"{T}", 1, 1, false, bsError, t, false);
    const String id = CurrentBuildID(*a);
    a->Receiver_EndBuild(false, t, false, u"{A}", 1);
    String xml = Path("x.xml"), text = Path("x.txt");
    a->ExportBuildLog(efXML, id, String(), String(), xml, TQLLogExportOptions{eoIncludeActionOutput, eoIncludeXMLRoot});
    a->ExportBuildLog(efText, id, String(), String(), text, TQLLogExportOptions{eoIncludeActionOutput});
    // Finding the masked message shows that the text really reached the export. Otherwise the
    // scans could succeed simply because nothing was written.
    EXPECT_NE(Bytes(ToUtf8(text)).find("password=***** and *****"), std::string::npos);
    expectNoSecret("open");
  }
  expectNoSecret("closed");
}

TEST_F(LogArchive, ACurrentFileOpensWithoutProgressReports) {
  // This creates the file in its current form, so the second opening has nothing to convert and
  // thus no progress to report to the callback.
  OpenArchive()->Close();
  std::vector<int> progress;
  TQLLogArchive a;
  EXPECT_TRUE(a.Open(Path("build.qll8"), false, [&](const String&, int p, bool) { progress.push_back(p); }));
  EXPECT_TRUE(progress.empty());
}

}  // namespace
}  // namespace ql::logtest
