#include "platform/keyed_file.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/fixed_string.h"
#include "platform/program.h"
#include "platform/record_sql.h"
#include "support/child_process.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;
using plat::FieldType;

#pragma pack(push, 1)
struct Rec {
  int32_t id;
  plat::FixedString<8> name;
  int16_t group;
  uint8_t tag;
  double total;
  int32_t when;
};
#pragma pack(pop)

constexpr int kName = 0;   // name, unique
constexpr int kGroup = 1;  // group, duplicates allowed
constexpr int kWhen = 2;   // when, name: unique

const plat::FileDef kDef{
    "Items",
    sizeof(Rec),
    {
        {"ID", offsetof(Rec, id), FieldType::Long, 4},
        {"NAME", offsetof(Rec, name), FieldType::String, 8},
        {"GRP", offsetof(Rec, group), FieldType::Short, 2},
        {"TAG", offsetof(Rec, tag), FieldType::Byte, 1},
        {"TOTAL", offsetof(Rec, total), FieldType::Real, 8},
        {"WHEN_", offsetof(Rec, when), FieldType::Long, 4},
    },
    {{"KNAME", {1}, true}, {"KGROUP", {2}, false}, {"KWHEN", {5, 1}, true}},
};

// An empty file of the test's kind, closed again.
void make_items_file() {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.close();
}

// The code of an open of the test's file, for a child process to report.
int open_items_file() {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  return error_code();
}

// A small sqlite3 connection of the test's own, as a user's shell would be.
struct Shell {
  sqlite3* db = nullptr;
  // With the keys' order, which checking and writing the indexes need.
  explicit Shell(const char* path) {
    sqlite3_open(path, &db);
    plat::record_sql::register_collation(db);
  }
  ~Shell() { sqlite3_close(db); }
  int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  std::string value(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.assign(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
  }
  // The first column of every row.
  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::vector<std::string> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  }
};

// The pages of a table or index of a file (SQLite's dbstat), in the order
// of the tree, their kind "leaf" or "internal".
std::vector<int> pages_of(const char* path, const std::string& tree, const char* kind) {
  std::vector<int> pages;
  for (const auto& p : Shell(path).column("SELECT pageno FROM dbstat WHERE name = '" + tree +
                                          "' AND pagetype = '" + kind + "' ORDER BY path"))
    pages.push_back(std::stoi(p));
  return pages;
}

int root_of(const char* path, const std::string& tree) {
  return std::stoi(Shell(path).value("SELECT rootpage FROM sqlite_master WHERE name = '" + tree + "'"));
}

// Writes over whole pages of a file, as a faulty disk or program would.
void scribble(const char* path, const std::vector<int>& pages, char byte = '\x5a') {
  int size = std::stoi(Shell(path).value("PRAGMA page_size"));
  int fd = ::open(path, O_RDWR);
  std::string junk(static_cast<std::size_t>(size), byte);
  for (int page : pages)
    ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), static_cast<off_t>(page - 1) * size), size) << page;
  ::close(fd);
}

// Records enough for several pages in the table and in every key.
constexpr int kManyItems = 24000;

// A file of n records named after i * 7919 % 100000, closed again.
void make_items_file(int n) {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.stream();
  for (int i = 0; i < n; ++i) {
    file.clear();
    rec.name = std::to_string(i * 7919 % 100000);
    rec.group = static_cast<int16_t>(i % 5);
    rec.when = i;
    file.add();
  }
  file.flush();
  file.close();
}

class KeyedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file.create();
    ASSERT_EQ(error_code(), 0);
  }
  void TearDown() override { file.close(); }

  int32_t add(const char* name, int16_t group = 0, int32_t when = 0) {
    file.clear();
    rec.name = name;
    rec.group = group;
    rec.when = when;
    rec.id = ++ids;
    file.add();
    return error_code() == 0 ? file.pointer() : 0;
  }

  // The names read with next() from the current position to the end.
  std::vector<std::string> names_forward() {
    std::vector<std::string> out;
    while (!file.at_end()) {
      file.next();
      if (error_code() != 0) break;
      out.push_back(rec.name.str());
    }
    return out;
  }

  WorkDir dir;
  alignas(8) Rec rec{};
  plat::KeyedFile file{kDef, &rec, "ITEMS.DAT"};
  int32_t ids = 0;
};

using Names = std::vector<std::string>;

TEST_F(KeyedFileTest, AnEmptyFileIsAtBothEndsAndReadsGive33) {
  EXPECT_EQ(file.records(), 0);
  file.set(kName);
  EXPECT_TRUE(file.at_end());
  EXPECT_TRUE(file.at_start());
  file.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.previous();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.set();
  file.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  EXPECT_EQ(file.pointer(), 0);
}

TEST_F(KeyedFileTest, RecordsComeBackInKeyOrderAndInTheOrderOfAdding) {
  for (const char* n : {"PEAR", "apple", "Fig", "banana"}) add(n);
  EXPECT_EQ(file.records(), 4);
  file.set();
  EXPECT_EQ(names_forward(), (Names{"PEAR", "apple", "Fig", "banana"}));
  file.clear();
  file.set(kName);
  EXPECT_EQ(names_forward(), (Names{"apple", "banana", "Fig", "PEAR"}));
  // Record numbers are the order of adding.
  rec.name = "Fig";
  file.get(kName);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 3);
  EXPECT_EQ(rec.id, 3);
}

TEST_F(KeyedFileTest, EveryFieldAndByteComesBackAsStored) {
  file.clear();
  rec.id = -123456;
  std::memcpy(rec.name.data, "A\0\xff\x80 z  ", 8);
  rec.group = -32768;
  rec.tag = 255;
  rec.total = 9007199254740993.0 - 1;  // 2^53, beyond any 32-bit total
  rec.when = INT32_MAX;
  Rec stored = rec;
  file.add();
  ASSERT_EQ(error_code(), 0);
  file.clear();
  file.get_record(1);
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(std::memcmp(&rec, &stored, sizeof rec), 0);
}

TEST_F(KeyedFileTest, ClearSetsBlanksAndZeros) {
  std::memset(&rec, 0x55, sizeof rec);
  file.clear();
  EXPECT_EQ(rec.name.view(), "        ");
  EXPECT_EQ(rec.id, 0);
  EXPECT_EQ(rec.group, 0);
  EXPECT_EQ(rec.tag, 0);
  EXPECT_EQ(double{rec.total}, 0.0);  // copies: the record is packed
  EXPECT_EQ(int32_t{rec.when}, 0);
}

TEST_F(KeyedFileTest, AUniqueKeyRefusesADuplicateAndStoresNothing) {
  add("apple", 1, 10);
  EXPECT_EQ(add("APPLE", 2, 20), 0);  // same name, other case
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  EXPECT_EQ(plat::error_text(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(add("cherry", 3, 10), 2);
  EXPECT_EQ(add("CHERRY ", 3, 30), 0);  // trailing blank: the same value
  EXPECT_EQ(file.records(), 2);
  // Nothing of the refused records is in any key.
  file.clear();
  file.set(kGroup);
  std::vector<int> groups;
  while (!file.at_end()) {
    file.next();
    groups.push_back(rec.group);
  }
  EXPECT_EQ(groups, (std::vector<int>{1, 3}));
}

TEST_F(KeyedFileTest, AKeyWithDuplicatesTakesAnyNumberInRecordOrder) {
  for (int i = 0; i < 50; ++i) add(("n" + std::to_string(i)).c_str(), 7);
  file.clear();
  rec.group = 7;
  file.set(kGroup);
  std::vector<int32_t> numbers;
  while (!file.at_end()) {
    file.next();
    numbers.push_back(file.pointer());
  }
  ASSERT_EQ(numbers.size(), 50u);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  // Positioning on the value and a record number finds that very entry.
  file.set(kGroup, 31);
  file.next();
  EXPECT_EQ(file.pointer(), 31);
  file.set(kGroup, 31);
  file.previous();
  EXPECT_EQ(file.pointer(), 31);
}

// The model the lists rely on: entries in (key value, record number) order;
// after positioning at T the first next() returns the first entry >= T and
// the first previous() the last <= T; later reads go on from the entry
// returned last.
TEST_F(KeyedFileTest, PositioningFollowsTheModel) {
  for (const char* n : {"B", "D", "F"}) add(n);  // records 1, 2, 3
  struct Case {
    const char* at;
    int32_t recno;
    bool forward;
    const char* first;
    const char* second;
  } cases[] = {
      {"D", 0, true, "D", "F"},  {"D", 0, false, "B", ""},  // (D, 0) comes before (D, 2)
      {"D", 2, true, "D", "F"},  {"D", 2, false, "D", "B"},  // the entry itself
      {"D", 3, true, "F", ""},   {"D", INT32_MAX, false, "D", "B"},
      {"C", 0, true, "D", "F"},  {"C", 0, false, "B", ""},
      {"G", 0, true, "", ""},    {"G", 0, false, "F", "D"},
      {"A", 0, false, "", ""},   {"A", 0, true, "B", "D"},
  };
  for (const Case& c : cases) {
    file.clear();
    rec.name = c.at;
    file.set(kName, c.recno);
    std::string where = std::string(c.at) + "/" + std::to_string(c.recno) + (c.forward ? " next" : " previous");
    for (const char* want : {c.first, c.second}) {
      rec.name = "-";
      c.forward ? file.next() : file.previous();
      if (*want) {
        EXPECT_EQ(error_code(), 0) << where;
        EXPECT_EQ(rec.name.str(), want) << where;
      } else {
        EXPECT_EQ(error_code(), plat::kRecordNotAvailable) << where;
        EXPECT_EQ(rec.name.str(), "-") << "a failed read leaves the buffer";
        break;
      }
    }
  }
}

TEST_F(KeyedFileTest, EndTestsLookAheadAndAFailedReadTurnsAtTheEnd) {
  for (const char* n : {"A", "B"}) add(n);
  file.clear();
  file.set(kName);
  EXPECT_FALSE(file.at_end());
  EXPECT_TRUE(file.at_start());
  file.next();
  file.next();
  EXPECT_EQ(rec.name.str(), "B");
  EXPECT_TRUE(file.at_end());  // right after the last entry
  EXPECT_FALSE(file.at_start());
  file.next();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  EXPECT_EQ(file.pointer(), 2) << "the current record stays";
  EXPECT_TRUE(file.at_end());
  file.previous();  // after a failed next, previous returns the last
  EXPECT_EQ(rec.name.str(), "B");
  // Positioning beyond the last entry: at the end at once.
  rec.name = "\xff\xff\xff\xff\xff\xff\xff\xff";
  file.set(kName, INT32_MAX);
  EXPECT_TRUE(file.at_end());
  file.previous();
  EXPECT_EQ(rec.name.str(), "B");
}

TEST_F(KeyedFileTest, AWriteMakesTheEndTestLookAgain) {
  add("A");
  file.clear();
  file.set(kName);
  file.next();
  EXPECT_TRUE(file.at_end());
  add("B");
  file.clear();
  rec.name = "A";
  file.set(kName);
  file.next();
  EXPECT_FALSE(file.at_end());
}

// The locator and find-record: step back by the back-up count from the
// entry read, then fill the page with next().
TEST_F(KeyedFileTest, SteppingBackLandsBeforeTheEntriesSoTheFoundOneIsThird) {
  for (const char* n : {"A", "B", "C", "D", "E", "F"}) add(n);
  struct Case {
    const char* found;
    bool by_previous;  // the locator past the end reads the last with previous()
    Names page;
  } cases[] = {
      {"E", false, {"C", "D", "E", "F"}},
      {"B", false, {"A", "B", "C", "D", "E", "F"}},
      {"A", false, {"A", "B", "C", "D", "E", "F"}},
      {"F", true, {"D", "E", "F"}},
  };
  for (const Case& c : cases) {
    file.clear();
    rec.name = c.found;
    file.set(kName, c.by_previous ? INT32_MAX : 0);
    c.by_previous ? file.previous() : file.next();
    ASSERT_EQ(rec.name.str(), c.found);
    rec.name = "-";
    file.skip(-3);
    EXPECT_EQ(error_code(), 0);
    EXPECT_EQ(rec.name.str(), "-") << "a step back reads nothing";
    EXPECT_EQ(names_forward(), c.page) << c.found;
  }
  // And forward.
  file.clear();
  file.set(kName);
  file.skip(2);
  file.next();
  EXPECT_EQ(rec.name.str(), "C");
}

TEST_F(KeyedFileTest, AnEntryDeletedMeanwhileGivesWayToItsSuccessor) {
  for (const char* n : {"A", "B", "C"}) add(n);
  rec.name = "B";
  file.get(kName);
  int32_t b = file.pointer();
  file.erase();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 0);
  EXPECT_EQ(file.records(), 2);
  rec.name = "B";
  file.set(kName, b);  // the same-page step on the vanished first entry
  file.next();
  EXPECT_EQ(rec.name.str(), "C");
  file.get_record(b);
  EXPECT_EQ(error_code(), plat::kRecordNotFound);
}

TEST_F(KeyedFileTest, ReadOfRecordZeroLeavesNoCurrentRecord) {
  add("A");
  file.get_record(0);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 0);
  EXPECT_EQ(rec.name.str(), "A") << "the buffer stays";
  file.put();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.erase();
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  // So the form's write adds: and a copy is a duplicate of its original.
  EXPECT_TRUE(file.duplicate(kName));
  EXPECT_EQ(error_code(), 0);
}

TEST_F(KeyedFileTest, DuplicateTestLeavesTheCurrentRecordOut) {
  add("A", 0, 5);
  add("B", 0, 6);
  EXPECT_FALSE(file.duplicate(kName)) << "its own entry is no duplicate";
  rec.name = "a";
  EXPECT_TRUE(file.duplicate(kName));
  EXPECT_FALSE(file.duplicate(kWhen));  // (6, "a") is free
  rec.when = 5;
  EXPECT_TRUE(file.duplicate(kWhen));
  EXPECT_FALSE(file.duplicate(kGroup)) << "a key with duplicates has none";
}

TEST_F(KeyedFileTest, ARewriteMovesTheKeysOrFailsWholly) {
  add("A", 1);
  add("B", 2);
  rec.name = "Z";
  rec.group = 9;
  file.put();
  EXPECT_EQ(error_code(), 0);
  file.clear();
  file.set(kName);
  EXPECT_EQ(names_forward(), (Names{"A", "Z"}));
  // A rewrite onto another record's key changes nothing.
  rec.name = "Z";
  file.get(kName);
  rec.name = "A";
  rec.group = 5;
  file.put();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  file.get_record(2);
  EXPECT_EQ(rec.name.str(), "Z");
  EXPECT_EQ(rec.group, 9);
}

TEST_F(KeyedFileTest, NumbersAndCountSurviveAReopenAndAreNeverGivenTwice) {
  add("A");
  add("B");
  add("C");
  file.erase();  // the highest
  file.close();
  file.open();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 2);
  EXPECT_EQ(add("D"), 4);
}

TEST_F(KeyedFileTest, OrdinalIsThePlaceInTheKey) {
  for (const char* n : {"C", "A", "B"}) add(n);
  EXPECT_EQ(file.ordinal(kName), 2);  // B
  rec.name = "C";
  file.get(kName);
  EXPECT_EQ(file.ordinal(kName), 3);
  file.get_record(0);
  EXPECT_EQ(file.ordinal(kName), 0);
}

TEST_F(KeyedFileTest, CountTakesTheEntriesBetweenTwoValues) {
  // KWHEN orders by when, then name: the entries of one `when` lie between
  // that value with the lowest and with the highest name.
  for (int32_t when : {1, 2, 2, 2, 3}) add(("N" + std::to_string(ids)).c_str(), 0, when);
  add("n9", 0, 2);  // a..z as A..Z, as the key compares
  auto count_when = [&](int32_t when) {
    Rec low{}, high{};
    low.when = high.when = when;
    std::memset(low.name.data, 0x00, sizeof low.name.data);
    std::memset(high.name.data, 0xFF, sizeof high.name.data);
    return file.count(kWhen, &low, &high);
  };
  file.get_record(2);
  const Rec before = rec;
  EXPECT_EQ(count_when(2), 4);
  EXPECT_EQ(count_when(1), 1);
  EXPECT_EQ(count_when(7), 0);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 2) << "the position stays";
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << "and the buffer";
  // A key with duplicates: every record number of the values counts.
  Rec zero{};
  EXPECT_EQ(file.count(kGroup, &zero, &zero), 6);
  file.close();
  EXPECT_EQ(file.count(kName, &zero, &zero), 0);
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
}

// Stepping through a list asks for the place of every record: each answer
// is the record's place, whether counted from the start or from the place
// asked for last, and a write between two questions is seen.
TEST_F(KeyedFileTest, OrdinalFollowsEveryStepJumpAndWrite) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("N" + std::to_string(i * 7919 % 1000));
  file.stream();
  for (const auto& n : names) add(n.c_str(), static_cast<int16_t>(n.size() % 3));
  file.flush();
  std::sort(names.begin(), names.end());
  file.clear();
  file.set(kName);
  for (int64_t place = 1; !file.at_end(); ++place) {
    file.next();
    ASSERT_EQ(file.ordinal(kName), place);
    ASSERT_EQ(error_code(), 0);
  }
  for (int64_t place = static_cast<int64_t>(names.size()); place > 0; --place) {
    ASSERT_EQ(file.ordinal(kName), place);
    file.previous();
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 50; ++i) {
    std::size_t at = rng() % names.size();
    file.clear();
    rec.name = names[at];
    file.get(kName);
    ASSERT_EQ(file.ordinal(kName), static_cast<int64_t>(at) + 1) << names[at];
  }
  // A record added before the current one moves it on.
  file.clear();
  rec.name = names[100];
  file.get(kName);
  EXPECT_EQ(file.ordinal(kName), 101);
  add("A");
  file.clear();
  rec.name = names[100];
  file.get(kName);
  EXPECT_EQ(file.ordinal(kName), 102);
  // In a key with duplicates, the place of the entry (value and number).
  file.clear();
  file.set(kGroup);
  file.next();
  file.next();
  EXPECT_EQ(file.ordinal(kGroup), 2);
}

TEST_F(KeyedFileTest, OrdinalLeavesTheErrorStateLikeEveryOperation) {
  add("A");
  EXPECT_EQ(file.ordinal(kName), 1);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.ordinal(7), 0);
  EXPECT_EQ(error_code(), plat::kBadEntry);
  file.get_record(0);
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  file.get_record(1);
  file.erase();
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kRecordNotAvailable);
  add("B");
  file.close();
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
  // A file that another process holds: the count cannot be read.
  file.share();
  add("C");
  ChildProcess holder([](int report) {
    Shell shell("ITEMS.DAT");
    ChildProcess::report(report, shell.exec("BEGIN EXCLUSIVE"));
    pause();
    return 0;
  });
  ASSERT_EQ(holder.next_report(), SQLITE_OK);
  EXPECT_EQ(file.ordinal(kName), 0);
  EXPECT_EQ(error_code(), plat::kRecordHeld);
  holder.kill();
  holder.wait();
  EXPECT_EQ(file.ordinal(kName), 2);
  EXPECT_EQ(error_code(), 0);
}

TEST_F(KeyedFileTest, AShellCanReadTheFieldsByName) {
  file.clear();
  rec.name = "apple";
  rec.total = 1.5;
  rec.when = 42;
  file.add();
  file.close();
  Shell shell("ITEMS.DAT");
  EXPECT_EQ(shell.value("SELECT NAME || '|' || TOTAL || '|' || WHEN_ FROM Items"), "apple|1.5|42");
  file.open();
}

TEST_F(KeyedFileTest, SecondOpenGives51AndChangesNothing) {
  add("A");
  add("B");
  file.clear();
  file.set(kName);
  file.next();
  file.open();
  EXPECT_EQ(error_code(), plat::kFileAlreadyOpen);
  EXPECT_EQ(plat::error_text(), "FILE ALREADY OPEN");
  EXPECT_EQ(file.pointer(), 1);
  EXPECT_EQ(rec.name.str(), "A");
  file.next();
  EXPECT_EQ(rec.name.str(), "B");
}

TEST_F(KeyedFileTest, AClosedFileRefusesWork) {
  file.close();
  file.next();
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
  file.add();
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
  EXPECT_TRUE(file.at_end());
  file.close();
  EXPECT_EQ(error_code(), 0) << "a second close does nothing";
  file.open();
}

TEST_F(KeyedFileTest, CreateReplacesAnOldFileAndCanHoldAFirstRecord) {
  add("A");
  Rec first{};
  first.name = "FIRST";
  file.create(&first);
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 1);
  file.get_record(1);
  EXPECT_EQ(rec.name.str(), "FIRST");
  EXPECT_EQ(add("N"), 2);
}

// ---- Batch writing ----

TEST_F(KeyedFileTest, ABatchIsSeenByItsOwnReadsAndOnDiskOnlyAfterTheFlush) {
  file.stream();
  ASSERT_EQ(error_code(), 0);
  add("A");
  add("B");
  EXPECT_EQ(add("a"), 0);
  EXPECT_EQ(error_code(), plat::kDuplicateKey) << "40 at the add itself";
  rec.name = "B";
  file.get(kName);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 2);
  {
    Shell shell("ITEMS.DAT");
    EXPECT_EQ(shell.value("SELECT count(*) FROM Items"), "0");
  }
  file.flush();
  EXPECT_EQ(error_code(), 0);
  Shell shell("ITEMS.DAT");
  EXPECT_EQ(shell.value("SELECT count(*) FROM Items"), "2");
  EXPECT_EQ(shell.value("SELECT records FROM file_info"), "2");
}

TEST_F(KeyedFileTest, OutsideABatchEveryWriteIsOnDiskWhenItReturns) {
  add("A");
  Shell shell("ITEMS.DAT");
  EXPECT_EQ(shell.value("SELECT NAME FROM Items"), "A");
}

TEST_F(KeyedFileTest, TheProgramEndCommitsABatch) {
  file.stream();
  add("A");
  plat::run_end_handlers();
  EXPECT_FALSE(file.is_open());
  file.open();
  EXPECT_EQ(file.records(), 1);
}

// One transaction spans all files: the one not in batch mode joins it, and
// all of it commits with the last flush.
TEST_F(KeyedFileTest, OneTransactionSpansEveryFileUntilTheLastFlush) {
  Rec other_rec{};
  plat::KeyedFile other(kDef, &other_rec, "OTHER.DAT");
  Rec third_rec{};
  plat::KeyedFile third(kDef, &third_rec, "THIRD.DAT");
  other.create();
  third.create();
  file.stream();
  other.stream();
  add("A");
  other.clear();
  other_rec.name = "B";
  other.add();
  third.clear();
  third_rec.name = "C";
  third.add();  // not in batch mode: joins
  file.flush();
  {
    Shell shell("ITEMS.DAT");
    EXPECT_EQ(shell.value("SELECT count(*) FROM Items"), "0") << "the batch still runs";
  }
  other.flush();
  for (const char* name : {"ITEMS.DAT", "OTHER.DAT", "THIRD.DAT"}) {
    Shell shell(name);
    EXPECT_EQ(shell.value("SELECT count(*) FROM Items"), "1") << name;
  }
  other.close();
  third.close();
}

TEST_F(KeyedFileTest, AKeylessFileHoldsItsRewritesInABatchAndWritesThemAtTheFlush) {
  struct Counter {
    int32_t a, b;
  } c{};
  const plat::FileDef def{"Counter", 8, {{"A", 0, FieldType::Long, 4}, {"B", 4, FieldType::Long, 4}}, {}};
  plat::KeyedFile counter(def, &c, "COUNTER");
  Counter first{0, 1};
  counter.create(&first);
  file.stream();
  for (int i = 0; i < 1000; ++i) {
    counter.get_record(1);
    ASSERT_EQ(error_code(), 0);
    c.a = c.b++;
    counter.put();
    ASSERT_EQ(error_code(), 0);
  }
  counter.set();
  counter.next();  // a sequential read sees the held record too
  EXPECT_EQ(c.b, 1001);
  file.flush();
  counter.close();
  Shell shell("COUNTER");
  EXPECT_EQ(shell.value("SELECT A || ',' || B FROM Counter WHERE recno = 1"), "1000,1001");
}

// Running totals rewritten again and again inside a batch, their keys
// unchanged, are held until the flush; every read sees the latest values,
// and a rewrite that changes a key still goes through the unique test.
TEST_F(KeyedFileTest, RewritesWithUnchangedKeysAreHeldInABatch) {
  add("A", 1, 10);
  add("B", 1, 20);
  file.stream();
  for (int i = 0; i < 50; ++i)
    for (const char* name : {"A", "B"}) {
      file.clear();
      rec.name = name;
      file.get(kName);
      ASSERT_EQ(error_code(), 0);
      rec.total += 1.5;
      file.put();
      ASSERT_EQ(error_code(), 0);
    }
  file.clear();
  rec.name = "B";
  file.get(kName);
  EXPECT_EQ(double{rec.total}, 75.0);
  file.clear();
  file.set(kWhen);
  file.next();
  EXPECT_EQ(rec.name.str(), "A");
  EXPECT_EQ(double{rec.total}, 75.0) << "a sequential read sees the held record";
  rec.name = "B";  // now a duplicate of the other record's name
  file.put();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  rec.name = "C";
  file.put();
  ASSERT_EQ(error_code(), 0);
  file.clear();
  rec.name = "C";
  file.get(kName);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(double{rec.total}, 75.0);
  file.flush();
  file.close();
  Shell shell("ITEMS.DAT");
  EXPECT_EQ(shell.value("SELECT group_concat(NAME || '=' || TOTAL, ' ') FROM Items ORDER BY recno"),
            "C=75.0 B=75.0");
}

// A held record renamed in a batch is no longer found by its old name,
// which another record may then take.
TEST_F(KeyedFileTest, AHeldRecordRenamedInABatchLeavesItsOldNameFree) {
  add("A", 1, 10);
  file.stream();
  for (const char* to : {"A", "B"}) {  // held by the first rewrite, renamed by the second
    file.clear();
    rec.name = "A";
    file.get(kName);
    ASSERT_EQ(error_code(), 0);
    rec.name = to;
    file.put();
    ASSERT_EQ(error_code(), 0);
  }
  const int32_t second = add("A", 2, 20);
  ASSERT_NE(second, 0);
  for (const char* name : {"A", "B"}) {
    file.clear();
    rec.name = name;
    file.get(kName);
    ASSERT_EQ(error_code(), 0) << name;
    EXPECT_EQ(rec.name.str(), name);
    EXPECT_EQ(file.pointer(), name == std::string("A") ? second : 1) << name;
  }
  file.erase();  // B: its name goes with it
  file.clear();
  rec.name = "B";
  file.get(kName);
  EXPECT_EQ(error_code(), plat::kRecordNotFound);
  file.flush();
  EXPECT_EQ(error_code(), 0);
}

// A large batch leaves the keys it does not need for refusing duplicates
// out of date until a read needs them or the batch commits.
TEST_F(KeyedFileTest, ALargeBatchKeepsEveryKeyRight) {
  constexpr int kAdds = 12000;
  file.stream();
  for (int i = 0; i < kAdds; ++i) ASSERT_NE(add(("N" + std::to_string(i)).c_str(), static_cast<int16_t>(i % 7), i), 0);
  EXPECT_EQ(add("n17"), 0) << "duplicates are still refused";
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  auto count_group = [&](int16_t g) {
    file.clear();
    rec.group = g;
    file.set(kGroup);
    int n = 0;
    for (file.next(); error_code() == 0 && rec.group == g; file.next()) ++n;
    return n;
  };
  EXPECT_EQ(count_group(3), kAdds / 7);
  add("LATE", 3, -1);
  EXPECT_EQ(count_group(3), kAdds / 7 + 1);
  file.flush();
  ASSERT_EQ(error_code(), 0);
  file.close();
  file.open();
  ASSERT_EQ(error_code(), 0) << "every key is back";
  EXPECT_EQ(file.records(), kAdds + 1);
  for (int key : {kName, kGroup, kWhen}) {
    file.clear();
    rec.when = INT32_MIN;
    file.set(key);
    int64_t n = 0;
    while (!file.at_end()) {
      file.next();
      ++n;
    }
    EXPECT_EQ(n, kAdds + 1) << "key " << key;
  }
}

// Past the point where a large batch sets the unique keys aside, every
// duplicate is still refused at the add: of a record stored before the
// batch, of one added in it, in another case or padding, in either unique
// key; a record erased in the batch leaves its value free. After the commit
// the indexes are back and refuse duplicates themselves.
TEST_F(KeyedFileTest, ALargeBatchRefusesEveryDuplicateWithItsUniqueKeysSetAside) {
  for (int i = 0; i < 100; ++i) ASSERT_NE(add(("OLD" + std::to_string(i)).c_str(), 0, -i), 0);
  file.stream();
  constexpr int kAdds = 15000;
  int32_t erased_when = 0;
  for (int i = 0; i < kAdds; ++i) ASSERT_NE(add(("N" + std::to_string(i)).c_str(), 1, i), 0) << i;
  struct Case {
    const char* name;
    int32_t when;
    int code;
  };
  const Case cases[] = {
      {"OLD7", 99, plat::kDuplicateKey},   // stored before the batch
      {"old7 ", 99, plat::kDuplicateKey},  // case and trailing blanks do not count
      {"N14999", 1, plat::kDuplicateKey},  // added in the batch
      {"n3", 3, plat::kDuplicateKey},      // both keys at once
      {"NEW", 42, plat::kNoError},         // KWHEN (when, name) is new, KNAME too
      {"NEW", 43, plat::kDuplicateKey},    // KNAME again
  };
  for (const Case& c : cases) {
    add(c.name, 2, c.when);
    EXPECT_EQ(error_code(), c.code) << c.name << " " << c.when;
  }
  // Erased in the batch: its name can be taken again.
  file.clear();
  rec.name = "N500";
  file.get(kName);
  ASSERT_EQ(error_code(), 0);
  erased_when = rec.when;
  file.erase();
  ASSERT_EQ(error_code(), 0);
  EXPECT_NE(add("N500", 3, erased_when), 0);
  file.flush();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 100 + kAdds + 1);
  add("n20");
  EXPECT_EQ(error_code(), plat::kDuplicateKey) << "the unique index is back";
  Shell shell("ITEMS.DAT");
  EXPECT_EQ(shell.value("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "3");
  EXPECT_EQ(shell.value("PRAGMA integrity_check"), "ok");
}

// A rewrite in a large batch that would give a second record a unique value
// is refused as outside a batch, and the batch goes on.
TEST_F(KeyedFileTest, ARewriteInALargeBatchCannotMakeADuplicate) {
  file.stream();
  int32_t n5 = 0;
  for (int i = 0; i < 12000; ++i) {
    int32_t recno = add(("N" + std::to_string(i)).c_str(), 1, i);
    ASSERT_NE(recno, 0);
    if (i == 5) n5 = recno;
  }
  file.get_record(n5);  // by number: no key is read
  ASSERT_EQ(error_code(), 0);
  rec.name = "N6";
  file.put();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  rec.name = "M5";
  file.put();
  EXPECT_EQ(error_code(), 0);
  add("N5", 1, 5);
  EXPECT_EQ(error_code(), 0) << "its old name is free";
  add("M5", 1, 77777);
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  file.flush();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 12001);
}

// SQLite rolls a transaction back by itself when a write fails (here the
// journal cannot grow: the file size limit, as a full disk would). The batch
// has then lost what it held: its flush reports the failure, and nothing of
// the batch is stored, also what was written after the failure.
TEST(KeyedFileBatchFaults, ABatchThatSQLiteRolledBackFailsAtItsFlushAndStoresNothing) {
  WorkDir dir;
  {
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.create();
    file.stream();
    for (int i = 0; i < 2000; ++i) {
      file.clear();
      rec.name = std::to_string(i * 7919 % 100000);
      file.add();
    }
    file.flush();
    ASSERT_EQ(error_code(), 0);
    file.close();
  }
  ChildProcess child([](int report) {
    signal(SIGXFSZ, SIG_IGN);
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.open();
    file.stream();
    rlimit small{16 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
    int failed = 0;
    for (int i = 0; i < 500 && failed == 0; ++i) {
      file.clear();
      rec.name = "X" + std::to_string(i * 31 % 1000);
      file.add();
      failed = error_code();
    }
    ChildProcess::report(report, failed);
    rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &none);  // room again
    for (int i = 0; i < 10; ++i) {
      file.clear();
      rec.name = "LATE" + std::to_string(i);
      file.add();
      ChildProcess::report(report, error_code());
    }
    file.flush();
    ChildProcess::report(report, error_code());
    file.close();
    ChildProcess::report(report, error_code());
    return 0;
  });
  EXPECT_EQ(child.next_report(), plat::kDiskError) << "the write that failed";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(child.next_report(), 0) << "later writes go on";
  EXPECT_EQ(child.next_report(), plat::kDiskError) << "the flush";
  EXPECT_EQ(child.next_report(), 0) << "the close";
  EXPECT_EQ(child.wait(), 0);
  Shell shell("ITEMS.DAT");
  EXPECT_EQ(shell.value("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(shell.value("SELECT count(*) FROM Items"), "2000");
  EXPECT_EQ(shell.value("SELECT records FROM file_info"), "2000");
}

// A commit that cannot have the file (another program reads it) rolls the
// batch back and says so.
TEST(KeyedFileBatchFaults, ACommitThatCannotHaveTheFileGives43AndStoresNothing) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.clear();
  rec.name = "A";
  file.add();
  ChildProcess reader([](int report) {
    Shell shell("ITEMS.DAT");
    shell.exec("BEGIN");
    ChildProcess::report(report, std::stoi(shell.value("SELECT count(*) FROM Items")));
    pause();
    return 0;
  });
  ASSERT_EQ(reader.next_report(), 1);
  file.stream();
  for (const char* n : {"B", "C"}) {
    file.clear();
    rec.name = n;
    file.add();
    ASSERT_EQ(error_code(), 0);
  }
  file.flush();
  EXPECT_EQ(error_code(), plat::kRecordHeld);
  EXPECT_EQ(file.records(), 1);
  reader.kill();
  reader.wait();
  file.clear();
  rec.name = "B";
  file.get(kName);
  EXPECT_EQ(error_code(), plat::kRecordNotFound);
  file.add();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 2) << "the numbers of the rolled-back batch are given again";
  file.close();
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT group_concat(NAME) FROM Items"), "A,B");
}

// A file left in WAL mode by a shell, which still has it open: the file
// cannot take part in a commit over several files, and is refused as held.
TEST(KeyedFileErrors, AFileHeldInWalModeGives43UntilItIsLetGo) {
  WorkDir dir;
  make_items_file();
  ChildProcess shell_user([](int report) {
    Shell shell("ITEMS.DAT");
    ChildProcess::report(report, shell.value("PRAGMA journal_mode=WAL") == "wal");
    shell.value("SELECT count(*) FROM Items");
    pause();
    return 0;
  });
  ASSERT_EQ(shell_user.next_report(), 1);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  EXPECT_EQ(error_code(), plat::kRecordHeld);
  EXPECT_FALSE(file.is_open());
  shell_user.kill();
  shell_user.wait();
  file.open();
  ASSERT_EQ(error_code(), 0);
  file.close();
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA journal_mode"), "delete");
}

// ---- Error codes, each provoked for real ----

TEST(KeyedFileErrors, MissingOrEmptyFileGives2) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, ".\\ITEMS.DAT");
  file.open();
  EXPECT_EQ(error_code(), plat::kFileNotFound);
  EXPECT_FALSE(file.is_open());
  WorkDir::write("ITEMS.DAT", "");
  file.open();
  EXPECT_EQ(error_code(), plat::kFileNotFound);
  file.create();  // the leading .\ is the current directory
  EXPECT_EQ(error_code(), 0);
  EXPECT_TRUE(WorkDir::exists("ITEMS.DAT"));
}

TEST(KeyedFileErrors, ADirectoryOfThatNameGives5) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  mkdir("ITEMS.DAT", 0755);
  file.open();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  file.create();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
}

TEST(KeyedFileErrors, AFileWithoutRightsGives5) {
  WorkDir dir;
  make_items_file();
  chmod(dir.path().c_str(), 0755);
  chmod("ITEMS.DAT", 0);  // not even its owner may read or write it
  int code = run_unprivileged(open_items_file);
  EXPECT_EQ(code, plat::kAccessDenied);
}

TEST(KeyedFileErrors, AnotherCopysExclusiveOpenGives5) {
  WorkDir dir;
  make_items_file();
  ChildProcess holder([](int report) {
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.open();
    ChildProcess::report(report, error_code());
    pause();
    return 0;
  });
  ASSERT_EQ(holder.next_report(), 0);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  file.share();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  holder.kill();
  holder.wait();
  file.share();
  EXPECT_EQ(error_code(), 0);
}

TEST(KeyedFileErrors, NoDescriptorLeftGives4) {
  WorkDir dir;
  make_items_file();
  int code = run_in_child([] {
    // Use up every descriptor the limit allows.
    rlimit lim{16, 16};
    setrlimit(RLIMIT_NOFILE, &lim);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    return open_items_file();
  });
  EXPECT_EQ(code, plat::kTooManyOpenFiles);
}

TEST(KeyedFileErrors, AFileHeldByAnotherProcessGives43AfterAShortWait) {
  WorkDir dir;
  {
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.create();
    file.clear();
    rec.name = "A";
    file.add();
    file.close();
  }
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.share();
  ASSERT_EQ(error_code(), 0);
  ChildProcess holder([](int report) {
    Shell shell("ITEMS.DAT");
    ChildProcess::report(report, shell.exec("BEGIN EXCLUSIVE"));
    pause();
    return 0;
  });
  ASSERT_EQ(holder.next_report(), SQLITE_OK);
  file.get_record(1);
  EXPECT_EQ(error_code(), plat::kRecordHeld);
  EXPECT_EQ(plat::error_text(), "RECORD IS ALREADY HELD");
  file.clear();
  rec.name = "B";
  file.add();
  EXPECT_EQ(error_code(), plat::kRecordHeld);
  holder.kill();
  holder.wait();
  file.add();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 2);
}

TEST(KeyedFileErrors, ADroppedIndexGives46AtOpenAndBuildMendsIt) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  for (const char* n : {"B", "A"}) {
    file.clear();
    rec.name = n;
    file.add();
  }
  file.close();
  Shell("ITEMS.DAT").exec("DROP INDEX Items_KNAME");
  file.open();
  EXPECT_EQ(error_code(), plat::kRebuildKeys);
  EXPECT_FALSE(file.is_open());
  file.build();
  ASSERT_EQ(error_code(), 0);
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.records(), 2);
  file.clear();
  file.set(0);
  file.next();
  EXPECT_EQ(rec.name.str(), "A");
  file.clear();
  rec.name = "C";
  file.add();
  EXPECT_EQ(file.pointer(), 3) << "record numbers are kept";
}

TEST(KeyedFileErrors, ADamagedIndexGives46AndBuildMendsIt) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.stream();
  for (int i = 0; i < kManyItems; ++i) {
    file.clear();
    rec.name = std::to_string(i * 7919 % 100000);
    file.add();
  }
  file.flush();
  file.close();
  // Scribble over the index's leaves but its last, which the cheap test at
  // open reads with the root (KeyedFileDamage below).
  std::vector<int> leaves = pages_of("ITEMS.DAT", "Items_KNAME", "leaf");
  ASSERT_GT(leaves.size(), 2u);
  leaves.pop_back();
  scribble("ITEMS.DAT", leaves);
  file.open();
  ASSERT_EQ(error_code(), 0) << "the cheap test at open reads no leaf but the last";
  file.clear();
  rec.name = "7919";
  file.get(0);
  EXPECT_EQ(error_code(), plat::kRebuildKeys);
  file.build();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), kManyItems);
  file.get(0);
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 2);
}

TEST(KeyedFileErrors, ABuildBlockedByDuplicatesGives40AndDropsNothing) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.clear();
  rec.name = "A";
  file.add();
  file.close();
  {
    Shell shell("ITEMS.DAT");
    shell.exec("DROP INDEX Items_KNAME");
    shell.exec("INSERT INTO Items SELECT 2, ID, NAME, GRP, TAG, TOTAL, WHEN_ + 1 FROM Items");
  }
  file.build();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT count(*) FROM Items"), "2");
}

// A file as the earlier layout made it: each key value also a BLOB column of
// the table, the indexes over those columns, 8 KiB pages.
void make_earlier_items_file(const std::vector<std::pair<int32_t, Rec>>& records, int64_t last_record) {
  Shell shell("ITEMS.DAT");
  ASSERT_EQ(shell.exec("PRAGMA page_size=8192"), SQLITE_OK);
  ASSERT_EQ(shell.exec("CREATE TABLE \"Items\"(recno INTEGER PRIMARY KEY, \"ID\" INTEGER NOT NULL, "
                       "\"NAME\" TEXT NOT NULL, \"GRP\" INTEGER NOT NULL, \"TAG\" INTEGER NOT NULL, "
                       "\"TOTAL\" REAL NOT NULL, \"WHEN_\" INTEGER NOT NULL, \"KNAME\" BLOB NOT NULL, "
                       "\"KGROUP\" BLOB NOT NULL, \"KWHEN\" BLOB NOT NULL)"),
            SQLITE_OK);
  ASSERT_EQ(shell.exec("CREATE TABLE file_info(records INTEGER NOT NULL, last_record INTEGER NOT NULL)"), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(shell.db, "INSERT INTO Items VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1, &st,
                               nullptr),
            SQLITE_OK);
  for (const auto& [recno, rec] : records) {
    sqlite3_bind_int(st, 1, recno);
    sqlite3_bind_int(st, 2, rec.id);
    std::string name(rec.name.view());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, rec.group);
    sqlite3_bind_int(st, 5, rec.tag);
    sqlite3_bind_double(st, 6, rec.total);
    sqlite3_bind_int(st, 7, rec.when);
    for (int k = 0; k < 3; ++k) {
      std::string value;
      plat::record_sql::key_value(value, kDef, k, reinterpret_cast<const unsigned char*>(&rec), recno);
      sqlite3_bind_blob(st, 8 + k, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ASSERT_EQ(shell.exec("CREATE UNIQUE INDEX \"Items_KNAME\" ON \"Items\"(\"KNAME\")"), SQLITE_OK);
  ASSERT_EQ(shell.exec("CREATE INDEX \"Items_KGROUP\" ON \"Items\"(\"KGROUP\")"), SQLITE_OK);
  ASSERT_EQ(shell.exec("CREATE UNIQUE INDEX \"Items_KWHEN\" ON \"Items\"(\"KWHEN\")"), SQLITE_OK);
  ASSERT_EQ(shell.exec("INSERT INTO file_info VALUES(" + std::to_string(records.size()) + ", " +
                       std::to_string(last_record) + ")"),
            SQLITE_OK);
}

// Opened once, a file of the earlier layout is made anew in today's, with
// its records, their numbers and the highest number ever given; its keys
// read in key order and refuse duplicates as before.
TEST(KeyedFileLayout, AFileOfTheEarlierLayoutIsConvertedWhenOpened) {
  WorkDir dir;
  auto item = [](const char* name, int16_t group, int32_t when) {
    Rec r{};
    r.id = when;
    r.name = name;
    r.group = group;
    r.total = 1.5;
    r.when = when;
    return r;
  };
  make_earlier_items_file({{2, item("pear", 7, 30)}, {5, item("APPLE", 7, 10)}, {9, item("fig", 3, 20)}}, 12);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.records(), 3);
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT sql FROM sqlite_master WHERE name = 'Items'"),
            plat::record_sql::table_sql(kDef));
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA page_size"), "4096");
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(WorkDir::exists("ITEMS.DAT-new"));
  struct Order {
    int key;
    std::vector<int32_t> recnos;
  } orders[] = {{kName, {5, 9, 2}}, {kGroup, {9, 2, 5}}, {kWhen, {5, 9, 2}}};
  for (const Order& o : orders) {
    std::vector<int32_t> seen;
    file.clear();
    file.set(o.key);
    for (file.next(); error_code() == 0; file.next()) seen.push_back(file.pointer());
    EXPECT_EQ(seen, o.recnos) << o.key;
  }
  rec = item("apple", 1, 99);  // a..z as A..Z: the same name
  file.add();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  rec = item("kiwi", 1, 99);
  file.add();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(file.pointer(), 13) << "no number given before is given again";
  file.close();
  file.open();
  EXPECT_EQ(error_code(), 0) << "made anew once";
  EXPECT_EQ(file.records(), 4);
}

TEST(KeyedFileErrors, AFileThatIsNotOursGetsACodeOfItsOwn) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  WorkDir::write("ITEMS.DAT", std::string(5000, 'x'));
  file.open();
  EXPECT_EQ(error_code(), plat::kNotADataFile);
  EXPECT_NE(plat::error_text(), "");
  std::remove("ITEMS.DAT");
  Shell("ITEMS.DAT").exec("CREATE TABLE other(x)");
  file.open();
  EXPECT_EQ(error_code(), plat::kNotADataFile);
  file.build();
  EXPECT_EQ(error_code(), plat::kNotADataFile);
}

// ---- Damage: whatever SQLite reports as damaged is an error of the file ----

// The cheap test at open reads each key's root (and the path to its last
// entry): a damaged one gives 46, and build() makes the keys anew.
TEST(KeyedFileDamage, ADamagedKeyRootIsFoundAtOpenAndBuildMendsIt) {
  for (const char* index : {"Items_KNAME", "Items_KGROUP", "Items_KWHEN"}) {
    WorkDir dir;
    make_items_file(kManyItems);
    scribble("ITEMS.DAT", {root_of("ITEMS.DAT", index)});
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.open();
    EXPECT_EQ(error_code(), plat::kRebuildKeys) << index;
    EXPECT_FALSE(file.is_open());
    file.build();
    ASSERT_EQ(error_code(), 0) << index;
    EXPECT_EQ(file.records(), kManyItems);
    file.clear();
    rec.name = "7919";
    file.get(kName);
    EXPECT_EQ(file.pointer(), 2) << index;
    file.close();
    EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA integrity_check"), "ok");
  }
}

// Damage outside the keys is a disk error, which build() cannot mend: the
// damaged file stays as it is, for whoever can save what it holds.
TEST(KeyedFileDamage, TheTableRootOrTheSchemaDamagedIsADiskErrorAtOpen) {
  struct Case {
    const char* what;
    int first_byte;  // the damage: from this byte of its page to the end
    int code;
  } cases[] = {{"table root", 0, plat::kDiskError}, {"schema", 100, plat::kDiskError},
               {"file header", 0, plat::kNotADataFile}};
  for (const Case& c : cases) {
    WorkDir dir;
    make_items_file(kManyItems);
    int page = std::string(c.what) == "table root" ? root_of("ITEMS.DAT", "Items") : 1;
    int size = std::stoi(Shell("ITEMS.DAT").value("PRAGMA page_size"));
    {
      int fd = ::open("ITEMS.DAT", O_RDWR);
      std::string junk(static_cast<std::size_t>(size - c.first_byte), '\x5a');
      ASSERT_GT(pwrite(fd, junk.data(), junk.size(), static_cast<off_t>(page - 1) * size + c.first_byte), 0);
      ::close(fd);
    }
    std::string damaged = WorkDir::read("ITEMS.DAT");
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.open();
    EXPECT_EQ(error_code(), c.code) << c.what;
    EXPECT_FALSE(file.is_open());
    file.build();
    EXPECT_EQ(error_code(), c.code) << c.what;
    EXPECT_TRUE(WorkDir::read("ITEMS.DAT") == damaged) << c.what << ": left as it was";
  }
}

// A damaged page of records in the middle of the file: the open cannot see
// it; every read that reaches it says DISK ERROR, and so does a build.
TEST(KeyedFileDamage, ADamagedPageOfRecordsIsADiskErrorWhereverItIsRead) {
  WorkDir dir;
  make_items_file(kManyItems);
  std::vector<int> leaves = pages_of("ITEMS.DAT", "Items", "leaf");
  ASSERT_GT(leaves.size(), 4u);
  scribble("ITEMS.DAT", {leaves[leaves.size() / 2]});
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  ASSERT_EQ(error_code(), 0);
  // In record order.
  file.set();
  int64_t read = 0;
  for (file.next(); error_code() == 0; file.next()) ++read;
  EXPECT_EQ(error_code(), plat::kDiskError);
  EXPECT_EQ(plat::error_text(), "DISK ERROR");
  EXPECT_LT(read, kManyItems);
  // By key: the key is sound, the record behind it is not.
  int errors = 0;
  file.clear();
  file.set(kName);
  for (int i = 0; i < kManyItems && !file.at_end(); ++i) {
    file.next();
    if (error_code() != 0) {
      EXPECT_EQ(error_code(), plat::kDiskError);
      ++errors;
      break;
    }
  }
  EXPECT_EQ(errors, 1);
  file.build();
  EXPECT_EQ(error_code(), plat::kDiskError);
}

// A batch that meets damage stores nothing, in any of its files: its last
// flush rolls everything back and reports the damage.
TEST(KeyedFileDamage, DamageMetInABatchFailsTheWholeBatch) {
  WorkDir dir;
  make_items_file(kManyItems);
  std::vector<int> leaves = pages_of("ITEMS.DAT", "Items_KNAME", "leaf");
  leaves.pop_back();
  scribble("ITEMS.DAT", leaves);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  ASSERT_EQ(error_code(), 0);
  Rec other_rec{};
  plat::KeyedFile other(kDef, &other_rec, "OTHER.DAT");
  other.create();
  file.stream();
  other.stream();
  std::vector<int> codes;
  for (int i = 0; i < 50; ++i) {
    file.clear();
    rec.name = std::to_string(i * 7919 % 100000) + "X";  // among the damaged leaves
    rec.when = 100000 + i;
    file.add();
    codes.push_back(error_code());
    other.clear();
    other_rec.name = "B" + std::to_string(i);
    other.add();
    ASSERT_EQ(error_code(), 0);
  }
  EXPECT_EQ(codes.front(), plat::kRebuildKeys) << "the add met the damaged key";
  other.flush();
  EXPECT_EQ(error_code(), plat::kRebuildKeys) << "a flush before the last says so too";
  file.flush();
  EXPECT_EQ(error_code(), plat::kRebuildKeys);
  EXPECT_EQ(file.records(), kManyItems);
  EXPECT_EQ(other.records(), 0);
  file.close();
  other.close();
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT count(*) FROM Items NOT INDEXED"), std::to_string(kManyItems));
  EXPECT_EQ(Shell("OTHER.DAT").value("SELECT count(*) FROM Items"), "0");
  // The program end does not commit a failed batch either.
  file.open();
  file.stream();
  file.clear();
  rec.name = "99999";  // beyond the damaged leaves
  file.add();
  EXPECT_EQ(error_code(), 0);
  file.clear();
  rec.name = "5X";
  file.add();
  EXPECT_EQ(error_code(), plat::kRebuildKeys);
  plat::run_end_handlers();
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT count(*) FROM Items NOT INDEXED"), std::to_string(kManyItems));
}

// The fault of the report: 16 KiB of random bytes in the middle of the
// file. Whatever the bytes hit, every operation either works or reports 46
// or 91, and a batch that met the damage stores nothing.
TEST(KeyedFileDamage, RandomBytesInTheMiddleAreReportedAndABatchThatMeetsThemStoresNothing) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    WorkDir dir;
    make_items_file(20000);
    std::string bytes = WorkDir::read("ITEMS.DAT");
    std::mt19937 rng(seed);
    std::size_t at = bytes.size() / 2 + rng() % (bytes.size() / 4);
    for (std::size_t i = 0; i < 16 * 1024 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(rng());
    WorkDir::write("ITEMS.DAT", bytes);
    auto damage = [](int code) { return code == plat::kRebuildKeys || code == plat::kDiskError; };
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.open();
    if (error_code() != 0) {
      EXPECT_TRUE(damage(error_code())) << seed << ": " << error_code();
      continue;
    }
    file.stream();
    bool met = false;
    for (int i = 0; i < 2000; ++i) {
      file.clear();
      rec.name = "N" + std::to_string(i * 104729 % 100000);
      rec.group = static_cast<int16_t>(i % 5);
      rec.when = 50000 + i;
      file.add();
      int code = error_code();
      EXPECT_TRUE(code == 0 || damage(code)) << seed << ": " << code;
      met = met || code != 0;
    }
    file.flush();
    int flushed = error_code();
    EXPECT_TRUE(met ? damage(flushed) : flushed == 0) << seed << ": " << flushed;
    EXPECT_EQ(file.records(), met ? 20000 : 22000) << seed;
    for (int key : {kName, kGroup, kWhen}) {
      file.clear();
      rec.when = INT32_MIN;
      file.set(key);
      for (file.next(); error_code() == 0; file.next()) {
      }
      EXPECT_TRUE(error_code() == plat::kRecordNotAvailable || damage(error_code())) << seed << ": " << error_code();
    }
    file.close();
  }
}

// ---- What is not a regular file ----

// A FIFO, a socket or a device at a data file's name, or a link to one, is
// refused at once, as a file that cannot be opened is, and never replaced.
TEST(KeyedFileErrors, WhatIsNotARegularFileGives5AtOnceAndIsNeverReplaced) {
  WorkDir dir;
  ASSERT_EQ(mkfifo("FIFO", 0644), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/SOCKET", dir.path().c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(symlink("FIFO", "LINK_TO_FIFO"), 0);
  ASSERT_EQ(symlink("/dev/null", "DEVICE"), 0);
  const char* names[] = {"FIFO", "SOCKET", "LINK_TO_FIFO", "DEVICE"};
  ChildProcess child([&](int report) {
    alarm(10);  // a blocking open ends the child instead of the test
    for (const char* name : names) {
      Rec rec{};
      plat::KeyedFile file(kDef, &rec, name);
      file.open();
      ChildProcess::report(report, error_code());
      file.share();
      ChildProcess::report(report, error_code());
      file.create();
      ChildProcess::report(report, error_code());
      file.build();
      ChildProcess::report(report, error_code());
    }
    return 0;
  });
  for (const char* name : names)
    for (const char* op : {"open", "share", "create", "build"}) EXPECT_EQ(child.next_report(), plat::kAccessDenied) << name << " " << op;
  EXPECT_EQ(child.wait(), 0) << "no open blocked";
  struct stat st;
  EXPECT_TRUE(lstat("FIFO", &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(lstat("SOCKET", &st) == 0 && S_ISSOCK(st.st_mode));
  EXPECT_TRUE(lstat("LINK_TO_FIFO", &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_TRUE(lstat("DEVICE", &st) == 0 && S_ISLNK(st.st_mode));
  ::close(sock);
}

// SQLite would open a journal beside the file to play it back: a FIFO there
// would block that open.
TEST(KeyedFileErrors, AJournalThatIsNotARegularFileGives5) {
  WorkDir dir;
  make_items_file();
  ASSERT_EQ(mkfifo("ITEMS.DAT-journal", 0644), 0);
  int code = run_in_child([] {
    alarm(10);
    return open_items_file();
  });
  EXPECT_EQ(code, plat::kAccessDenied);
  unlink("ITEMS.DAT-journal");
  EXPECT_EQ(run_in_child(open_items_file), 0);
}

// ---- A read-only file system ----

// Makes dir read-only for this process alone: a mount namespace of its own
// (inside a user namespace of its own for a user who is not root) and a
// read-only bind mount of dir over itself. False where the system allows
// neither.
bool make_read_only(const std::string& dir) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
         chdir(dir.c_str()) == 0;  // into the read-only mount
}

// Neither an existing file nor a file that the program would create can be
// written: ACCESS DENIED, never FILE NOT FOUND (which makes the start-up
// create the file).
TEST(KeyedFileErrors, AReadOnlyFileSystemGives5) {
  WorkDir dir;
  make_items_file();
  ASSERT_EQ(mkdir("EMPTY", 0755), 0);
  ChildProcess child([&](int report) {
    if (!make_read_only(dir.path())) {
      ChildProcess::report(report, -1);
      return 0;
    }
    ChildProcess::report(report, open_items_file());
    Rec rec{};
    plat::KeyedFile existing(kDef, &rec, "ITEMS.DAT");
    existing.create();
    ChildProcess::report(report, error_code());
    plat::KeyedFile missing(kDef, &rec, "EMPTY/ITEMS.DAT");
    missing.open();
    ChildProcess::report(report, error_code());
    missing.create();
    ChildProcess::report(report, error_code());
    return 0;
  });
  int64_t first = child.next_report();
  if (first == -1) GTEST_SKIP() << "no mount namespace here to make a directory read-only in";
  EXPECT_EQ(first, plat::kAccessDenied) << "open of a file there";
  EXPECT_EQ(child.next_report(), plat::kAccessDenied) << "create over a file there";
  EXPECT_EQ(child.next_report(), plat::kFileNotFound) << "open of a missing file";
  EXPECT_EQ(child.next_report(), plat::kAccessDenied) << "create of a missing file";
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(WorkDir::exists("EMPTY/ITEMS.DAT"));
}

}  // namespace

// ---- The whole check, and the views made with a file ----

namespace {

// The outcome of opening the test's file and checking it whole: the code of
// the open when it fails, else the check's code and finding.
struct Checked {
  int code;
  std::string finding;
};

Checked check_items_file() {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.share();
  if (error_code() != 0) return {error_code(), "at open"};
  std::string finding = file.check();
  Checked c{error_code(), finding};
  file.close();
  return c;
}

}  // namespace

TEST(KeyedFileCheck, ASoundFileIsOkAndDamageIsPlacedInTheKeysOrTheRecords) {
  struct Case {
    const char* what;
    void (*damage)();
    int code;
  } cases[] = {
      {"sound", [] {}, 0},
      {"a scribbled page of a key", [] { scribble("ITEMS.DAT", {pages_of("ITEMS.DAT", "Items_KNAME", "leaf")[3]}); },
       plat::kRebuildKeys},
      {"a scribbled page of records",
       [] {
         std::vector<int> leaves = pages_of("ITEMS.DAT", "Items", "leaf");
         scribble("ITEMS.DAT", {leaves[leaves.size() / 2]});
       },
       plat::kDiskError},
      {"a record count that is wrong",
       [] { Shell("ITEMS.DAT").exec("UPDATE file_info SET records = records + 1"); }, plat::kRebuildKeys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    make_items_file(kManyItems);
    c.damage();
    const Checked checked = check_items_file();
    EXPECT_EQ(checked.code, c.code) << checked.finding;
    EXPECT_EQ(checked.finding.empty(), c.code == 0) << checked.finding;
    if (c.code != plat::kRebuildKeys) continue;
    // What the check placed in the keys, build() mends.
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.build();
    ASSERT_EQ(error_code(), 0);
    file.close();
    EXPECT_EQ(check_items_file().code, 0);
  }
}

// Random bytes in the middle and a file cut short: found, at the open or by
// the check, and always as damage, with what SQLite found.
TEST(KeyedFileCheck, RandomBytesAndACutFileAreFoundAsDamage) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    WorkDir dir;
    make_items_file(20000);
    std::string bytes = WorkDir::read("ITEMS.DAT");
    std::mt19937 rng(seed);
    if (seed % 2) {
      std::size_t at = bytes.size() / 3 + rng() % (bytes.size() / 3);
      for (std::size_t i = 0; i < 8 * 1024 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(rng());
    } else {
      bytes.resize(bytes.size() * (4 + rng() % 4) / 10);
    }
    WorkDir::write("ITEMS.DAT", bytes);
    const Checked checked = check_items_file();
    EXPECT_TRUE(checked.code == plat::kRebuildKeys || checked.code == plat::kDiskError)
        << seed << ": " << checked.code << " " << checked.finding;
    EXPECT_FALSE(checked.finding.empty()) << seed;
  }
}

TEST(KeyedFileCheck, AClosedFileIsNotChecked) {
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  EXPECT_EQ(file.check(), "");
  EXPECT_EQ(error_code(), plat::kFileNotOpen);
}

TEST(KeyedFileViews, ViewsAreMadeWithTheFileKeptByABuildAndNeverChecked) {
  WorkDir dir;
  plat::FileDef def = kDef;
  def.views = {"CREATE VIEW named AS SELECT NAME AS name, WHEN_ + 1 AS later FROM Items"};
  Rec rec{};
  plat::KeyedFile file(def, &rec, "ITEMS.DAT");
  file.create();
  for (const char* n : {"B", "A"}) {
    file.clear();
    rec.name = n;
    rec.when = 41;
    file.add();
  }
  file.build();
  ASSERT_EQ(error_code(), 0);
  file.close();
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT group_concat(name || later) FROM (SELECT * FROM named ORDER BY name)"),
            "A42,B42");
  // A view of the user's own, and a file made without views: both open.
  Shell("ITEMS.DAT").exec("CREATE VIEW mine AS SELECT count(*) FROM Items");
  file.open();
  EXPECT_EQ(error_code(), 0);
  EXPECT_EQ(file.check(), "");
  file.close();
  plat::KeyedFile plain(kDef, &rec, "ITEMS.DAT");
  plain.open();
  EXPECT_EQ(error_code(), 0) << "the views are no part of the schema check";
}
