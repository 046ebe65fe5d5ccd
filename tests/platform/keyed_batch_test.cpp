// Batch writing: one transaction over every file until the last flush,
// rewrites held until the commit, keys set aside in a large batch, and a
// batch that fails stores nothing.
#include "platform/keyed/keyed_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/program.h"
#include "support/child_process.h"
#include "support/items_file.h"

namespace {

using plat::error_code;
using plat::FieldType;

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
  EXPECT_EQ(shell.value("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index'"),
            "Items_KNAME,Items_KWHEN")
      << "the group key waits for its first read";
  EXPECT_EQ(shell.value("PRAGMA integrity_check"), "ok");
}

// A key made on its first read: a new file is made without its index, and
// a large batch that drops it leaves it to the first read that needs it. That read makes it, in the batch's transaction (gone again
// when the batch is discarded) or in one of its own; a shared open reads
// the records in the key's order without it and writes nothing. The file
// opens and checks whole throughout, and an index of the key's name that
// is not ours is still damage.
TEST_F(KeyedFileTest, AKeyMadeOnItsFirstReadWaitsForTheReadThatNeedsIt) {
  auto indexes = [] {
    return Shell("ITEMS.DAT").value("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index'");
  };
  auto groups_in_key_order = [this] {
    std::string seen;
    file.clear();
    file.set(kGroup);
    for (file.next(); error_code() == 0; file.next()) seen += std::to_string(rec.group);
    return seen;
  };
  const std::string without = "Items_KNAME,Items_KWHEN", with = "Items_KNAME,Items_KWHEN,Items_KGROUP";
  for (int i = 0; i < 6; ++i) ASSERT_NE(add(("A" + std::to_string(i)).c_str(), static_cast<int16_t>(5 - i % 3), i), 0);
  EXPECT_EQ(indexes(), without) << "made without it";
  file.close();

  file.share();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(groups_in_key_order(), "334455");
  EXPECT_EQ(file.check(), "");
  file.close();
  EXPECT_EQ(indexes(), without) << "a shared open writes nothing";

  file.open();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(groups_in_key_order(), "334455");
  EXPECT_EQ(indexes(), with) << "made by the read, in a transaction of its own";
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA integrity_check"), "ok");
  file.close();

  // A large batch drops it, and its commit does not make it again.
  file.open();
  file.stream();
  for (int i = 0; i < 12000; ++i) ASSERT_NE(add(("N" + std::to_string(i)).c_str(), 7, i), 0);
  file.flush();
  ASSERT_EQ(error_code(), 0);
  EXPECT_EQ(indexes(), without);
  file.close();

  // Made in a batch that is discarded: gone with it, and made again later.
  file.open();
  ASSERT_EQ(error_code(), 0);
  file.stream();
  ASSERT_NE(add("LAST", 6, 1), 0);
  EXPECT_EQ(groups_in_key_order().substr(0, 7), "3344556");
  file.discard();
  EXPECT_EQ(indexes(), without);
  EXPECT_EQ(groups_in_key_order().substr(0, 7), "3344557");
  EXPECT_EQ(indexes(), with);
  EXPECT_EQ(Shell("ITEMS.DAT").value("PRAGMA integrity_check"), "ok");
  file.close();

  ASSERT_EQ(Shell("ITEMS.DAT").exec("DROP INDEX Items_KGROUP; CREATE INDEX Items_KGROUP ON Items(TAG)"), 0);
  file.open();
  EXPECT_EQ(error_code(), plat::kRebuildKeys) << "an index under the key's name that is not ours";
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
  make_items_file(2000);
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

}  // namespace
