// The file layer that gathers a commit's log frames: whatever a commit's size, all of it is in the
// file, for any other connection, by the time the commit returns.
#include <gtest/gtest.h>

#include "core/logging/Sqlite.h"
#include "core/logging/TestSupport.h"

namespace ql::logtest {
namespace {

using SqliteGatheredLog = TArchiveTest;

TEST_F(SqliteGatheredLog, EveryCommitIsInTheFileWholeWhenItReturns) {
  const std::string path = dir_ + "/gathered.db";
  TSqliteDatabase db(path, false);
  db.Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE t (n INTEGER, s TEXT)");
  auto insert = db.Prepare("INSERT INTO t VALUES (?1, ?2)");
  // One page; a few dozen; more than the lower layer takes in one write (128 KiB); more than is
  // gathered before writing; one value spread over many overflow pages.
  const struct {
    int rows;
    size_t size;
  } cases[] = {{1, 10}, {40, 1000}, {200, 1000}, {400, 1000}, {1, 700000}};
  int rows = 0;
  size_t bytes = 0;
  for (const auto& c : cases) {
    db.Exec("BEGIN IMMEDIATE");
    for (int i = 0; i < c.rows; ++i)
      insert.Bind(1, rows + i).Bind(2, String(c.size, static_cast<Char>(u'a' + i % 26))).Run();
    db.Exec("COMMIT");
    rows += c.rows;
    bytes += static_cast<size_t>(c.rows) * c.size;
    // Read past this connection, through the default file layer, while the writer stays open.
    EXPECT_EQ(Scalar(path, "SELECT count(*) || ' ' || sum(length(s)) FROM t"),
              std::to_string(rows) + " " + std::to_string(bytes))
        << c.rows << " x " << c.size;
    EXPECT_EQ(Scalar(path, "PRAGMA integrity_check"), "ok");
  }
}

}  // namespace
}  // namespace ql::logtest
