// The read-only query unit: rows and columns read back, a file only read,
// and each failure as the program's error code.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/error.h"
#include "platform/keyed/sql_query.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

TEST(SqlQuery, ReadsRowsAndColumns) {
  WorkDir dir;
  WorkDir::write("t.db", "");  // an empty database
  ASSERT_EQ(sql_exec("t.db", "CREATE TABLE t(i INTEGER, r REAL, s TEXT); "
                              "INSERT INTO t VALUES (1, 0.5, 'one'), (NULL, 2.25, '\x81\x82')"),
            0);
  plat::ReadOnlyDatabase db;
  ASSERT_EQ(db.open("t.db"), plat::kNoError);
  // Sorting by r fixes the order: 0.5 first, then 2.25 with the NULL.
  plat::SqlQuery q(db, "SELECT i, r, s FROM t ORDER BY r");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.integer(0), 1);
  EXPECT_EQ(q.real(1), 0.5);
  EXPECT_EQ(q.text(2), "one");
  ASSERT_TRUE(q.next());
  EXPECT_TRUE(q.is_null(0));
  // These two bytes are not valid UTF-8, so a decoding step on the way would show here.
  EXPECT_EQ(q.text(2), "\x81\x82") << "the bytes as stored";
  EXPECT_FALSE(q.next());
  // next() returns false at the end of the rows and on failure alike; error() tells the two apart.
  EXPECT_EQ(q.error(), plat::kNoError);
}

TEST(SqlQuery, FailuresAreTheProgramsErrorCodes) {
  WorkDir dir;
  WorkDir::write("t.db", "");
  ASSERT_EQ(sql_exec("t.db", "CREATE TABLE t(i)"), 0);
  WorkDir::write("junk.db", std::string(5000, 'x'));
  // Without sql the open itself must fail with code; otherwise the open succeeds and the query
  // fails with it.
  struct Case {
    const char* file;
    const char* sql;  // nullptr: the open alone
    int code;
  } cases[] = {
      {"none.db", nullptr, plat::kFileNotFound},
      {"junk.db", nullptr, plat::kNotADataFile},
      {"t.db", "INSERT INTO t VALUES (1)", plat::kAccessDenied},
      {"t.db", "SELECT nothing FROM nowhere", plat::kDiskError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.sql ? c.sql : ""));
    plat::ReadOnlyDatabase db;
    const int opened = db.open(c.file);
    if (!c.sql) {
      EXPECT_EQ(opened, c.code);
      EXPECT_FALSE(db.is_open());
      continue;
    }
    ASSERT_EQ(opened, plat::kNoError);
    plat::SqlQuery q(db, c.sql);
    // Even the INSERT is made as a query: its failure shows at the first next(), with the code in
    // error() and a text in finding().
    EXPECT_FALSE(q.next());
    EXPECT_EQ(q.error(), c.code);
    EXPECT_FALSE(q.finding().empty());
  }
  EXPECT_FALSE(WorkDir::exists("none.db")) << "an open makes no file";
  // The refused INSERT left no row behind.
  EXPECT_EQ(sql_rows("t.db", "SELECT count(*) FROM t"), "0\n");
}

// A second connection for another thread: while the first reads, no write
// is committed, so the second reads the same rows.
TEST(SqlQuery, ASecondConnectionReadsWhatTheFirstReads) {
  WorkDir dir;
  WorkDir::write("t.db", "");
  ASSERT_EQ(sql_exec("t.db", "CREATE TABLE t(i); INSERT INTO t VALUES (1)"), 0);
  // closed is never opened: open_beside needs a connection that is open, and otherwise leaves
  // second closed.
  plat::ReadOnlyDatabase first, second, closed;
  EXPECT_EQ(second.open_beside(closed), plat::kFileNotOpen);
  EXPECT_FALSE(second.is_open());
  ASSERT_EQ(first.open("t.db"), plat::kNoError);
  // No query has run on first yet, so the open alone is enough to hold off the write.
  EXPECT_NE(sql_exec("t.db", "INSERT INTO t VALUES (2)"), 0) << "a write waits for the first's read to end";
  ASSERT_EQ(second.open_beside(first), plat::kNoError);
  for (plat::ReadOnlyDatabase* db : {&first, &second}) {
    // Joins the rows into one text: had the 2 been committed, it would hold both numbers in place
    // of "1".
    plat::SqlQuery q(*db, "SELECT group_concat(i) FROM t");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "1");
  }
  first.close();
  second.close();
  EXPECT_EQ(sql_exec("t.db", "INSERT INTO t VALUES (2)"), 0) << "the write once both reads ended";
}

}  // namespace
