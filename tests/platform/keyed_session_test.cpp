// The one connection that every file shares: a file another process holds
// is refused as held, also one that a shell left in WAL mode.
#include "platform/keyed/keyed_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>

#include "platform/base/error.h"
#include "support/child_process.h"
#include "support/items_file.h"

namespace {

using plat::error_code;

// A file left in WAL mode by a shell, which still has it open: the file
// cannot take part in a commit over several files, and is refused as held.
TEST(KeyedFileErrors, AFileHeldInWalModeGives43UntilItIsLetGo) {
  WorkDir dir;
  make_items_file();
  ChildProcess shell_user([](int report) {
    Shell shell("ITEMS.DAT");
    const bool wal = shell.value("PRAGMA journal_mode=WAL") == "wal";
    // The read opens the shared index of the log, which holds the file:
    // ready only once it has run.
    const bool read = shell.value("SELECT count(*) FROM Items") == "0";
    ChildProcess::report(report, wal && read);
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
  ChildProcess holder = hold_items_file();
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

}  // namespace
