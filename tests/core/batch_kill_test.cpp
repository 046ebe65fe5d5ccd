// A bulk load like the import's runs in a child process that is killed
// (SIGKILL) at several moments; after each kill every file must be whole
// and exactly as at one of the flushes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <time.h>

#include <set>
#include <string>

#include "core/nextndx.h"
#include "core/records.h"
#include "platform/base/error.h"
#include "platform/keyed/record_sql.h"
#include "support/child_process.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;

constexpr int kBbss = 37;

// Small batches, and batches large enough that keys are suspended and built
// again at the commit.
int per_flush(int round) { return round % 2 ? 12000 : 400; }

// Adds transfers, each with its BBS's count, and flushes every
// per_flush(round); reports the transfers on disk after each flush.
int bulk_load(int report, int round) {
  const int kPerFlush = per_flush(round);
  XferBBS.open();
  XferFile.open();
  if (error_code() != 0) return 1;
  int64_t stored = XferFile.records();
  XferBBS.stream();
  XferFile.stream();
  for (int i = 0;; ++i) {
    XferFile.clear();
    FIL.ILUNIQUE = NEXTNDX();
    FIL.SBBS_ID = "BBS" + std::to_string(i % kBbss);
    FIL.S12FNAME = "F" + std::to_string(round) + "_" + std::to_string(i);
    FIL.S1XFERTYPE = "U";
    FIL.ILXFERDATE = 69000 + i % 50;
    FIL.ILXFERTIME = i + 1;
    XferFile.add();
    if (error_code() != 0) return 2;
    XferBBS.clear();
    BBS.SBBS_ID = FIL.SBBS_ID.view();
    XferBBS.get(XferBBSRecord::KPRIMARY);
    if (error_code() == plat::kRecordNotFound) {
      BBS.ILUNIQUE = NEXTNDX();
      BBS.ILNBRUL = 1;
      XferBBS.add();
    } else {
      ++BBS.ILNBRUL;
      XferBBS.put();
    }
    if (error_code() != 0) return 3;
    if ((i + 1) % kPerFlush == 0) {
      XferBBS.flush();
      XferFile.flush();
      if (error_code() != 0) return 4;
      ChildProcess::report(report, stored + i + 1);
      XferBBS.stream();
      XferFile.stream();
    }
  }
}

std::string integrity(const char* path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);  // it may roll a journal back
  plat::record_sql::register_key_order(db);  // the keys' order, for the check
  sqlite3_stmt* st = nullptr;
  std::string out = "no answer";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Checks the files as a later run of the program finds them; returns the
// number of transfers.
int64_t check_files(int64_t reported, int batch) {
  for (const char* path : {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL"}) EXPECT_EQ(integrity(path), "ok") << path;
  XferBBS.open();
  EXPECT_EQ(error_code(), 0);
  XferFile.open();
  EXPECT_EQ(error_code(), 0);
  int64_t n = XferFile.records();
  EXPECT_GE(n, reported) << "every flushed batch";
  EXPECT_TRUE(n == reported || n == reported + batch) << n << ": whole batches only, at most the one whose report the kill cut off";

  std::set<int32_t> numbers;
  int64_t entries = 0;
  XferFile.clear();
  XferFile.set(XferFileRecord::KBBSACT);
  while (!XferFile.at_end()) {
    XferFile.next();
    ++entries;
    numbers.insert(int32_t{FIL.ILUNIQUE});
  }
  EXPECT_EQ(entries, n) << "every record in its key";
  int64_t counted = 0;
  XferBBS.set();
  for (XferBBS.next(); error_code() == 0; XferBBS.next()) {
    counted += BBS.ILNBRUL;
    numbers.insert(int32_t{BBS.ILUNIQUE});
  }
  EXPECT_EQ(counted, n) << "the BBS counts commit with their transfers";
  EXPECT_EQ(static_cast<int64_t>(numbers.size()), n + XferBBS.records()) << "no number twice";
  NDX_CTRL.share();
  NDX_CTRL.get_record(1);
  EXPECT_EQ(error_code(), 0);
  if (!numbers.empty()) {
    EXPECT_GT(int32_t{NDX.ILNEXTNDX}, *numbers.rbegin()) << "the counter is never behind";
  }
  XferBBS.close();
  XferFile.close();
  NDX_CTRL.close();
  return n;
}

TEST(BatchKill, AKilledBulkLoadLeavesTheFilesAsAtTheLastFlush) {
  WorkDir dir;
  XferBBS.create();
  XferFile.create();
  XferBBS.close();
  XferFile.close();
  int64_t stored = 0;
  // Kill moments: after one to three flushes, then a little later each time,
  // so that kills land while adding and while committing.
  const int delays_us[] = {0, 20000, 1500, 60000, 4100, 90000, 9000, 120000, 18000, 150000};
  for (int round = 0; round < 10; ++round) {
    ChildProcess child([round](int report) { return bulk_load(report, round); });
    int64_t reported = stored;
    for (int flushes = 0; flushes <= round % 3; ++flushes) {
      int64_t r = child.next_report();
      ASSERT_GT(r, 0) << "the child ended early: " << child.wait();
      reported = r;
    }
    timespec pause{0, delays_us[round] * 1000L};
    nanosleep(&pause, nullptr);
    child.kill();
    EXPECT_EQ(child.wait(), -9);
    // The child went on flushing while we slept: judge by its last report.
    reported = child.latest_report(reported);
    stored = check_files(reported, per_flush(round));
    if (HasFailure()) return;
  }
}

}  // namespace
