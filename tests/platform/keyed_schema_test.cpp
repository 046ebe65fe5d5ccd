// What an open checks: the keys as this program makes them, the earlier
// layout made anew, a file that is not ours, damage wherever it lies, the
// whole check, and the views: made with a file, and made anew by an open
// that may write where they differ from the definition.
#include "platform/keyed/keyed_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/program.h"
#include "platform/keyed/record_sql.h"
#include "support/damage.h"
#include "support/items_file.h"

namespace {

using plat::error_code;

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
  make_items_file(kManyItems);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  // Scribble over the index's leaves but its last, which the cheap test at
  // open reads with the root (KeyedFileDamage below).
  std::vector<int> leaves = leaf_pages("ITEMS.DAT", "Items_KNAME");
  ASSERT_GT(leaves.size(), 2u);
  leaves.pop_back();
  for (int page : leaves) scribble_page("ITEMS.DAT", page);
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

// A file whose one-value key is an index on its columns, as files were made
// before the key function: a shared open reads it in key order and writes
// nothing; an open that may write makes the index anew on the key function.
TEST(KeyedFileLayout, AOneValueKeyOnItsColumnsIsMadeAnewOnTheKeyFunction) {
  WorkDir dir;
  make_items_file(300);
  const plat::KeyDef& key = kDef.keys[kWhen];
  ASSERT_TRUE(key.one_value);
  {
    Shell shell("ITEMS.DAT");
    ASSERT_EQ(shell.exec("DROP INDEX \"" + plat::record_sql::index_name(kDef, key) + "\""), SQLITE_OK);
    ASSERT_EQ(shell.exec(plat::record_sql::earlier_index_sql(kDef, key)), SQLITE_OK);
  }
  auto index_text = [] { return Shell("ITEMS.DAT").value("SELECT sql FROM sqlite_master WHERE name = 'Items_KWHEN'"); };
  const std::string earlier = index_text();
  ASSERT_NE(earlier.find("COLLATE PADDED"), std::string::npos);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  auto names = [&](int order) {
    std::vector<std::string> seen;
    file.clear();
    file.set(order);
    for (file.next(); error_code() == 0; file.next()) seen.push_back(rec.name.str());
    return seen;
  };
  file.share();
  ASSERT_EQ(error_code(), 0);
  const std::vector<std::string> by_when = names(kWhen);
  ASSERT_EQ(by_when.size(), 300u);
  file.close();
  EXPECT_EQ(index_text(), earlier) << "a shared open writes nothing";
  file.open();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(index_text(), plat::record_sql::index_sql(kDef, key));
  EXPECT_EQ(names(kWhen), by_when);
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA integrity_check"), "ok");
  file.close();
  file.open();
  EXPECT_EQ(error_code(), 0) << "made anew once";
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
    scribble_page("ITEMS.DAT", root_of("ITEMS.DAT", index));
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
  std::vector<int> leaves = leaf_pages("ITEMS.DAT", "Items");
  ASSERT_GT(leaves.size(), 4u);
  scribble_page("ITEMS.DAT", leaves[leaves.size() / 2]);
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
  std::vector<int> leaves = leaf_pages("ITEMS.DAT", "Items_KNAME");
  leaves.pop_back();
  for (int page : leaves) scribble_page("ITEMS.DAT", page);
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

// ---- The whole check, and the views made with a file ----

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

TEST(KeyedFileCheck, ASoundFileIsOkAndDamageIsPlacedInTheKeysOrTheRecords) {
  struct Case {
    const char* what;
    void (*damage)();
    int code;
  } cases[] = {
      {"sound", [] {}, 0},
      {"a scribbled page of a key", [] { scribble_page("ITEMS.DAT", leaf_pages("ITEMS.DAT", "Items_KNAME")[3]); },
       plat::kRebuildKeys},
      {"a scribbled page of records",
       [] {
         std::vector<int> leaves = leaf_pages("ITEMS.DAT", "Items");
         scribble_page("ITEMS.DAT", leaves[leaves.size() / 2]);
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

// A file made with views of an earlier form, or without one of them: an
// open that may write makes each such view anew as the FileDef has it, in
// one transaction, and leaves a view of the user's own and anything else
// at a view's name alone; a shared open writes nothing.
TEST(KeyedFileViews, AnOpenThatMayWriteMakesTheViewsThatDifferAnew) {
  const std::string named = "CREATE VIEW named AS SELECT NAME AS name, WHEN_ + 1 AS later FROM Items";
  const std::string counted = "CREATE VIEW counted AS SELECT count(*) AS items FROM Items";
  struct Case {
    const char* what;
    const char* made_before;  // what is done to a file made today
    const char* named_after;  // its type and text after the open
    bool changed;             // the schema, by the open
  } const cases[] = {
      {"today's views", "", "view", false},
      {"a view of an earlier form",
       "DROP VIEW named; CREATE VIEW named AS SELECT NAME AS name, WHEN_ AS later FROM Items", "view", true},
      {"a view dropped", "DROP VIEW named", "view", true},
      {"both views of earlier forms",
       "DROP VIEW named; CREATE VIEW named AS SELECT NAME AS name FROM Items; "
       "DROP VIEW counted; CREATE VIEW counted AS SELECT 0 AS items",
       "view", true},
      {"a table of the user's at a view's name", "DROP VIEW named; CREATE TABLE named(x)", "table", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    plat::FileDef def = kDef;
    def.views = {named, counted};
    Rec rec{};
    plat::KeyedFile file(def, &rec, "ITEMS.DAT");
    file.create();
    file.clear();
    rec.name = "A";
    rec.when = 41;
    file.add();
    ASSERT_EQ(error_code(), 0);
    file.close();
    ASSERT_EQ(Shell("ITEMS.DAT").exec(c.made_before), SQLITE_OK);
    ASSERT_EQ(Shell("ITEMS.DAT").exec("CREATE VIEW mine AS SELECT NAME FROM Items"), SQLITE_OK);
    const std::string bytes = WorkDir::read("ITEMS.DAT");
    file.share();
    ASSERT_EQ(error_code(), 0);
    file.close();
    EXPECT_EQ(WorkDir::read("ITEMS.DAT"), bytes) << "a shared open writes nothing";
    const int version = std::stoi(Shell("ITEMS.DAT").value("PRAGMA schema_version"));
    file.open();
    ASSERT_EQ(error_code(), 0);
    file.close();
    EXPECT_EQ(std::stoi(Shell("ITEMS.DAT").value("PRAGMA schema_version")) != version, c.changed);
    Shell shell("ITEMS.DAT");
    EXPECT_EQ(shell.value("SELECT type FROM sqlite_master WHERE name = 'named'"), c.named_after);
    if (std::string_view(c.named_after) == "view") {
      EXPECT_EQ(shell.value("SELECT sql FROM sqlite_master WHERE name = 'named'"), named);
      EXPECT_EQ(shell.value("SELECT name || later FROM named"), "A42");
    }
    EXPECT_EQ(shell.value("SELECT sql FROM sqlite_master WHERE name = 'counted'"), counted);
    EXPECT_EQ(shell.value("SELECT items FROM counted"), "1");
    EXPECT_EQ(shell.value("SELECT sql FROM sqlite_master WHERE name = 'mine'"),
              "CREATE VIEW mine AS SELECT NAME FROM Items");
    // Made anew once: the next open changes nothing.
    const std::string after = WorkDir::read("ITEMS.DAT");
    file.open();
    ASSERT_EQ(error_code(), 0);
    file.close();
    EXPECT_EQ(WorkDir::read("ITEMS.DAT"), after);
  }
}

}  // namespace
