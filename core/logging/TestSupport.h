// Test support for the log archive: a temporary folder with the product folders, a recorded
// build made of plain values, and direct reads of the file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/logging/Archive.h"
#include "tests/support/TempFolder.h"

namespace ql::logtest {

inline TDateTime At(int year, int month, int day, int hour = 10, int minute = 0, int second = 0) {
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

class TArchiveTest : public testsupport::TTempFolderTest {
 protected:
  // XDG_RUNTIME_DIR has to name an existing folder that belongs to its user alone, so the fixture
  // points it at "run" below the temporary folder, creates that and sets its mode to owner-only.
  // Setting the permissions replaces whatever mode the umask gave.
  TArchiveTest() {
    UseTempProductFolders();
    env_.Set("XDG_RUNTIME_DIR", dir_ + "/run");
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
  }

  String Path(const std::string& name) const { return FromUtf8(dir_ + "/" + name); }

  std::shared_ptr<TQLLogArchive> OpenArchive(const std::string& name = "build.qll8") {
    auto archive = std::make_shared<TQLLogArchive>();
    // A failed open is recorded as a test failure but does not end the test: the caller still gets
    // the archive object.
    EXPECT_TRUE(archive->Open(Path(name), false, nullptr)) << ToUtf8(archive->GetErrorMessage());
    return archive;
  }

  // A build "p" whose target "Main" ({T}) has started, for tests that add their own actions.
  static void StartBuildOfMain(IQLLogArchive& a, TDateTime start) {
    // Leaves both the build and the list {T} open, so a test can add actions below {T} and must
    // end them itself.
    a.Receiver_StartBuild(u"p", start, false, String(), false, String());
    a.Receiver_StartActionList(u"{T}", String(), u"Main", 1, 0, start);
  }

  // A build of one target "Main" ({T}) with the actions {A1} (two messages, one of them a group)
  // and {A2}, which fails unless `succeed`.
  static String RecordBuild(IQLLogArchive& a, TDateTime start, bool succeed = true,
                            const String& title = u"proj.qlp8") {
    // The calls nest as a real run would: build, list {T}, then each action with its messages, and
    // each is ended before its parent.
    a.Receiver_StartBuild(title, start, false, String(), false, u"tester");
    a.Receiver_StartActionList(u"{T}", String(), u"Main", 1, 0, start);
    a.Receiver_StartAction(u"{A1}", u"{O1}", u"{T}", String(), u"Compile", u"TCompileAction", u"Compile it", 1, 0, 1,
                           bsRunning, start, false);
    a.Receiver_LogMessage(u"{A1}", 1, u"first line", TStatusTag::Warning, start);
    a.Receiver_LogMessage(u"{A1}", 1, u"second line", TStatusTag::Information, start);
    a.Receiver_StartMessageGroup(u"{A1}", 1, u"Output", gtConsole, TStatusTag::Information);
    // The text holds "]]>", the sequence that ends an XML CDATA section.
    a.Receiver_LogMessage(u"{A1}", 1, u"inside ]]> group", TStatusTag::Information, start);
    a.Receiver_EndMessageGroup(u"{A1}", 1, TStatusTag::Error);
    // A TDateTime counts days, so 1.0 / 86400 is one second: {A1} ends one second after the start,
    // {A2} after two, the list and the build after three.
    a.Receiver_EndAction(u"{A1}", u"{T}", 1, 1, true, bsCompleted, start + 1.0 / 86400, false);
    a.Receiver_StartAction(u"{A2}", u"{A2}", u"{T}", String(), u"Deploy", u"TDeployAction", u"Deploy it", 1, 0, 1,
                           bsRunning, start, false);
    a.Receiver_LogMessage(u"{A2}", 1, u"copy failed", TStatusTag::Error, start);
    a.Receiver_EndAction(u"{A2}", u"{T}", 1, 1, succeed, succeed ? bsCompleted : bsError, start + 2.0 / 86400, false);
    a.Receiver_EndActionList(u"{T}", 1, start + 3.0 / 86400, succeed);
    const String id = CurrentBuildID(a);
    a.Receiver_EndBuild(succeed, start + 3.0 / 86400, false, succeed ? String() : String(u"{A2}"), 1);
    return id;
  }

 public:
  static String CurrentBuildID(IQLLogArchive& a) {
    auto item = a.GetLatestBuildHistoryItem();
    return item ? item->GetBuildID() : String();
  }

  static std::string Bytes(const std::string& path) {
    // Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string,
    // the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // One value of a query on the file, read past the archive.
  static std::string Scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      // No row, a NULL value and a failed statement all give a text starting with "error: ", while
      // a file that cannot be opened gives an empty string. The text is copied into the result
      // before the statement is finalized, which ends SQLite's buffer.
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
          sqlite3_column_text(stmt, 0))
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      else
        result = std::string("error: ") + sqlite3_errmsg(db);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
  }

  static void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // The result code and message are kept until the handle is closed, because ASSERT_EQ returns
    // from the function at once on failure.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }
};

}  // namespace ql::logtest
