// Two copies of the program started at the same instant in a fresh
// directory: one opens (creating) the data files cleanly, the other is
// refused with one clear code, 5 or 43, and the first is unharmed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>

#include "core/nextndx.h"
#include "core/records.h"
#include "platform/base/error.h"
#include "platform/keyed/record_sql.h"
#include "platform/ui/stop.h"
#include "support/child_process.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;

// The start-up's file opening as G_OPENFILES does it: open; on 46 rebuild,
// on 2 create; any other code ends the program there (CHKERR). Then the
// counter file as NEXTNDX opens it (shared, created with its record on 2).
int open_files_as_the_start_up_does() {
  for (plat::KeyedFile* f : {&XferBBS, &XferFile}) {
    f->open();
    if (error_code() == plat::kRebuildKeys) f->build();
    else if (error_code() == plat::kFileNotFound) f->create();
    if (error_code() != 0) return error_code();
  }
  bool stopped = false;
  plat::set_stop_handler([&](std::string_view) { stopped = true; });
  int32_t first = NEXTNDX();
  plat::set_stop_handler(nullptr);
  return stopped || first != 1 ? 1000 + error_code() : 0;
}

// A transfer and its BBS, as the import stores them.
int store_a_transfer() {
  XferFile.clear();
  FIL.ILUNIQUE = NEXTNDX();
  FIL.SBBS_ID = "MYBBS";
  FIL.S12FNAME = "FILE.ZIP";
  FIL.S1XFERTYPE = "U";
  FIL.ILXFERDATE = 69000;
  FIL.ILXFERTIME = 1;
  XferFile.add();
  if (error_code() != 0) return error_code();
  XferBBS.clear();
  BBS.ILUNIQUE = NEXTNDX();
  BBS.SBBS_ID = "MYBBS";
  BBS.ILNBRUL = 1;
  XferBBS.add();
  return error_code();
}

std::string query(const char* path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
  plat::record_sql::register_key_order(db);  // the keys' order, for the check
  sqlite3_stmt* st = nullptr;
  std::string out = "no answer";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Reads until the other end is closed.
void wait_for_close(int fd) {
  char c;
  while (::read(fd, &c, 1) > 0) {
  }
}

TEST(SecondInstance, TwoCopiesStartedAtTheSameInstantOneWinsTheOtherIsRefusedCleanly) {
  int refused_with[100] = {};
  for (int round = 0; round < 20; ++round) {
    WorkDir dir;
    int start[2], finish[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(finish), 0);
    auto copy = [&](int report) {
      ::close(start[1]);
      ::close(finish[1]);
      wait_for_close(start[0]);  // both go at once
      int code = open_files_as_the_start_up_does();
      ChildProcess::report(report, code);
      if (code != 0) return 0;  // the error window, the end
      // The winner goes on working while the other is refused, then ends.
      ChildProcess::report(report, store_a_transfer());
      wait_for_close(finish[0]);
      XferBBS.close();
      int closed = error_code();
      XferFile.close();
      if (closed == 0) closed = error_code();
      NDX_CTRL.close();
      if (closed == 0) closed = error_code();
      ChildProcess::report(report, closed);
      return 0;
    };
    ChildProcess a(copy), b(copy);
    ::close(start[0]);
    ::close(finish[0]);
    ::close(start[1]);  // go
    int64_t code_a = a.next_report(), code_b = b.next_report();
    ASSERT_TRUE((code_a == 0) != (code_b == 0)) << "round " << round << ": " << code_a << " and " << code_b;
    ChildProcess& winner = code_a == 0 ? a : b;
    int64_t refused = code_a == 0 ? code_b : code_a;
    EXPECT_TRUE(refused == plat::kAccessDenied || refused == plat::kRecordHeld) << "round " << round << ": " << refused;
    if (refused >= 0 && refused < 100) ++refused_with[refused];
    EXPECT_EQ(winner.next_report(), 0) << "round " << round << ": the winner stores";
    ::close(finish[1]);
    EXPECT_EQ(winner.next_report(), 0) << "round " << round << ": the winner closes";
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    for (const char* path : {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL"})
      EXPECT_EQ(query(path, "PRAGMA integrity_check"), "ok") << "round " << round << ": " << path;
    EXPECT_EQ(query("XferFile.DAT", "SELECT SBBS_ID || ' ' || ILUNIQUE FROM XferFile"), "MYBBS 2") << round;
    EXPECT_EQ(query("XferBBS.DAT", "SELECT SBBS_ID || ' ' || ILUNIQUE FROM XferBBS"), "MYBBS 3") << round;
    EXPECT_EQ(query("NDX_CTRL", "SELECT ILNEXTNDX FROM NDX_CTRL"), "4") << round;
    EXPECT_FALSE(WorkDir::exists("XferBBS.DAT-new") || WorkDir::exists("XferFile.DAT-new")) << round;
    if (HasFailure()) return;
  }
  std::printf("refused with 5: %d times, with 43: %d times\n", refused_with[plat::kAccessDenied],
              refused_with[plat::kRecordHeld]);
}

}  // namespace
