// The extra columns of a keyed file: whole numbers kept beside each record's
// fields, outside the record buffer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fixed_string.h"
#include "platform/keyed/keyed_file.h"
#include "platform/keyed/record_sql.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;
using plat::FieldType;

#pragma pack(push, 1)
struct Tally {
  plat::FixedString<8> name;
  int32_t count;
  int32_t mean;
};
#pragma pack(pop)

constexpr int kName = 0;                // the unique key
constexpr int kSum = 0, kSquares = 1;   // the extra columns

const plat::FileDef kDef{
    "Tallies",
    sizeof(Tally),
    {
        {"NAME", offsetof(Tally, name), FieldType::String, 8},
        {"COUNT", offsetof(Tally, count), FieldType::Long, 4},
        {"MEAN", offsetof(Tally, mean), FieldType::Long, 4},
    },
    {{"KNAME", {0}, true}},
    {},
    {{"SUM", "MEAN * COUNT"}, {"SQUARES", "MEAN * MEAN * COUNT"}},
};

constexpr int64_t kBeyond32Bits = int64_t{5} << 32;

class ExtraColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file.create();
    ASSERT_EQ(error_code(), 0);
  }
  void TearDown() override { file.close(); }

  // Adds a record; each value given is set for the add first.
  void add(const char* name, int32_t count, int32_t mean, std::vector<int64_t> values = {}) {
    file.clear();
    rec.name = name;
    rec.count = count;
    rec.mean = mean;
    for (std::size_t i = 0; i < values.size(); ++i) file.set_extra(static_cast<int>(i), values[i]);
    file.add();
    ASSERT_EQ(error_code(), 0) << name;
  }

  void find(const char* name) {
    file.clear();
    rec.name = name;
    file.get(kName);
    ASSERT_EQ(error_code(), 0) << name;
  }

  // The two values as stored, through the table itself.
  std::string stored(const char* name) {
    return sql_rows("TALLY.DAT", "SELECT SUM, SQUARES FROM Tallies WHERE NAME = '" + std::string(name) + "'");
  }

  // Today's file with records A and B, made older by the statements given
  // (columns taken out), and closed.
  void make_file_made_before(const char* statements) {
    file.create();
    add("A", 3, 10, {8, 1});
    add("B", 0, 5, {9, 2});
    file.close();
    ASSERT_EQ(sql_exec("TALLY.DAT", statements), 0);
  }

  // The current record's two values, "sum|squares".
  std::string values() const {
    return std::to_string(file.extra(kSum)) + "|" + std::to_string(file.extra(kSquares));
  }

  void reopen() {
    file.close();
    file.open();
    ASSERT_EQ(error_code(), 0);
  }

  WorkDir dir;
  alignas(8) Tally rec{};
  plat::KeyedFile file{kDef, &rec, "TALLY.DAT"};
};

TEST_F(ExtraColumnsTest, ValuesComeBackWithTheirRecordByEveryRead) {
  add("A", 1, 10, {kBeyond32Bits + 7, -3});
  add("B", 2, 20, {0, INT64_MAX});
  add("C", 3, 30, {INT64_MIN, 1});
  reopen();
  struct Want {
    const char* name;
    int64_t sum, squares;
  } const wants[] = {{"A", kBeyond32Bits + 7, -3}, {"B", 0, INT64_MAX}, {"C", INT64_MIN, 1}};

  for (const Want& w : wants) {
    find(w.name);
    EXPECT_EQ(file.extra(kSum), w.sum) << "by key: " << w.name;
    EXPECT_EQ(file.extra(kSquares), w.squares) << "by key: " << w.name;
  }
  for (int32_t recno = 1; recno <= 3; ++recno) {
    file.get_record(recno);
    ASSERT_EQ(error_code(), 0);
    EXPECT_EQ(file.extra(kSum), wants[recno - 1].sum) << "by number " << recno;
  }
  file.set();
  for (const Want& w : wants) {
    file.next();
    ASSERT_EQ(error_code(), 0);
    EXPECT_EQ(rec.name.str(), w.name);
    EXPECT_EQ(file.extra(kSquares), w.squares) << "in record order: " << w.name;
  }
  file.get_record(0);
  EXPECT_EQ(file.extra(kSum), 0) << "no current record";
}

// What an add or a put stores where no value was set for it.
TEST_F(ExtraColumnsTest, AValueNotSetIsKeptByAPutAndWorkedOutForAnAdd) {
  add("A", 4, 25);  // nothing set: 25 * 4 and 25 * 25 * 4
  EXPECT_EQ(file.extra(kSum), 100);
  EXPECT_EQ(file.extra(kSquares), 2500);
  add("B", 4, 25, {7});  // one set, the other worked out
  EXPECT_EQ(stored("B"), "7|2500\n");

  find("A");
  rec.mean = 99;  // a put without values keeps both
  file.put();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(stored("A"), "100|2500\n");

  file.set_extra(kSquares, 1);
  file.put();
  EXPECT_EQ(stored("A"), "100|1\n");
  EXPECT_EQ(file.extra(kSquares), 1);

  file.set_extra(kSum, 555);  // forgotten: the buffer holds another record now
  find("B");
  file.put();
  EXPECT_EQ(stored("B"), "7|2500\n");
  find("A");
  EXPECT_EQ(stored("A"), "100|1\n");

  file.set_extra(kSum, 1);  // a refused add stores nothing and keeps nothing for later
  rec.name = "B";
  file.add();
  EXPECT_EQ(error_code(), 40);
  find("B");
  file.put();
  EXPECT_EQ(stored("B"), "7|2500\n");
}

// A batch holds a record rewritten again and again in memory until the
// commit: its values go with it.
TEST_F(ExtraColumnsTest, RewritesInABatchCarryTheValuesToTheCommit) {
  file.stream();
  add("A", 0, 0, {0, 0});
  add("B", 0, 0, {0, 0});
  for (int i = 1; i <= 100; ++i) {
    const char* name = i % 2 ? "A" : "B";
    find(name);
    rec.count = i;
    file.set_extra(kSum, file.extra(kSum) + kBeyond32Bits);
    file.put();
    ASSERT_EQ(error_code(), 0) << i;
  }
  file.set();
  file.next();
  EXPECT_EQ(file.extra(kSum), 50 * kBeyond32Bits) << "read in the batch";
  file.flush();
  ASSERT_EQ(error_code(), 0);
  reopen();
  EXPECT_EQ(stored("A"), std::to_string(50 * kBeyond32Bits) + "|0\n");
  EXPECT_EQ(stored("B"), std::to_string(50 * kBeyond32Bits) + "|0\n");
}

TEST_F(ExtraColumnsTest, AKeyRebuildKeepsTheValues) {
  add("A", 1, 1, {kBeyond32Bits, 2});
  file.build();
  ASSERT_EQ(error_code(), 0);
  find("A");
  EXPECT_EQ(file.extra(kSum), kBeyond32Bits);
  EXPECT_EQ(stored("A"), std::to_string(kBeyond32Bits) + "|2\n");
}

// A file made before some of the columns: its open adds them, each
// record's value its initial one, and it reads as a file made today.
TEST_F(ExtraColumnsTest, AFileMadeBeforeTheColumnsGetsThemAtItsOpen) {
  struct Case {
    const char* made_before;  // what is taken out of today's file
    bool keys_lost;           // so that the open rebuilds the keys too
    std::string a, b;         // the values after the open
  } const cases[] = {
      {"ALTER TABLE Tallies DROP COLUMN SQUARES; ALTER TABLE Tallies DROP COLUMN SUM;", false, "30|300\n",
       "0|0\n"},
      {"ALTER TABLE Tallies DROP COLUMN SQUARES;", false, "8|300\n", "9|0\n"},
      {"ALTER TABLE Tallies DROP COLUMN SQUARES; ALTER TABLE Tallies DROP COLUMN SUM; DROP INDEX Tallies_KNAME;",
       true, "30|300\n", "0|0\n"},
  };
  const std::string today = sql_rows("TALLY.DAT", "SELECT sql FROM sqlite_master WHERE name = 'Tallies'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made_before);
    make_file_made_before(c.made_before);
    file.open();
    if (c.keys_lost) {
      ASSERT_EQ(error_code(), 46);
      file.build();
    }
    ASSERT_EQ(error_code(), 0);
    EXPECT_EQ(stored("A"), c.a);
    EXPECT_EQ(stored("B"), c.b);
    EXPECT_EQ(sql_rows("TALLY.DAT", "SELECT sql FROM sqlite_master WHERE name = 'Tallies'"), today);
    find("A");
    EXPECT_EQ(values() + "\n", c.a);
    file.close();
  }
}

// A file of the earlier layout (a BLOB column per key) is made anew in
// today's at its open, each record's values the initial ones.
TEST_F(ExtraColumnsTest, AFileOfTheEarlierLayoutIsMadeAnewWithTheInitialValues) {
  file.close();
  WorkDir::write("TALLY.DAT", "");
  ASSERT_EQ(sql_exec("TALLY.DAT", plat::record_sql::earlier_table_sql(kDef) + "; " +
                                      plat::record_sql::kInfoTableSql +
                                      "; INSERT INTO Tallies VALUES(4, 'A', 3, 10, x'41'), (6, 'B', 2, 7, x'42');"
                                      " INSERT INTO file_info VALUES(2, 6);"),
            0);
  file.open();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(stored("A"), "30|300\n");
  EXPECT_EQ(stored("B"), "14|98\n");
  find("B");
  EXPECT_EQ(file.pointer(), 6);
  EXPECT_EQ(file.extra(kSquares), 98);
}

// A shared open of a file made before some of the columns writes nothing:
// every read gives the missing columns' initial values, the whole check
// reads the file, a record is stored by no add() or put() (5), and the file
// stays as it was, byte for byte, until an open that may write adds them.
TEST_F(ExtraColumnsTest, ASharedOpenOfAFileMadeBeforeTheColumnsReadsTheirInitialValues) {
  struct Case {
    const char* made_before;  // what is taken out of today's file
    std::string a, b;         // the values a shared open reads
  } const cases[] = {
      {"ALTER TABLE Tallies DROP COLUMN SQUARES; ALTER TABLE Tallies DROP COLUMN SUM;", "30|300", "0|0"},
      {"ALTER TABLE Tallies DROP COLUMN SQUARES;", "8|300", "9|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made_before);
    make_file_made_before(c.made_before);
    const std::string bytes = WorkDir::read("TALLY.DAT");
    file.share();
    ASSERT_EQ(error_code(), 0);
    find("A");
    EXPECT_EQ(values(), c.a);
    std::vector<std::string> in_order;
    file.set();
    for (file.next(); error_code() == 0; file.next()) in_order.push_back(rec.name.str() + ":" + values());
    EXPECT_EQ(in_order, (std::vector<std::string>{"A:" + c.a, "B:" + c.b}));
    EXPECT_EQ(file.check(), "");
    EXPECT_EQ(error_code(), 0);
    find("B");
    file.set_extra(kSum, 1);
    file.put();
    EXPECT_EQ(error_code(), plat::kAccessDenied);
    file.clear();
    rec.name = "C";
    file.add();
    EXPECT_EQ(error_code(), plat::kAccessDenied);
    EXPECT_EQ(file.records(), 2);
    file.close();
    EXPECT_EQ(WorkDir::read("TALLY.DAT"), bytes);
    file.open();
    ASSERT_EQ(error_code(), 0);
    EXPECT_EQ(stored("A"), c.a + "\n");
    EXPECT_EQ(stored("B"), c.b + "\n");
    file.close();
  }
}

}  // namespace
