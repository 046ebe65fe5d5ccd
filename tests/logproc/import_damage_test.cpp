// The import with a damaged data file: damage that the file reports before
// the flush keeps the log and stores nothing of the run; damage that the
// open finds is mended by the start-up's key rebuild.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/nextndx.h"
#include "core/records.h"
#include "logproc/import.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/ui/stop.h"
#include "platform/keyed/record_sql.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/recording_display.h"
#include "support/work_dir.h"

namespace {

std::string query(const char* path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path, &db);
  plat::record_sql::register_key_order(db);  // the keys' order, for the checks
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!out.empty()) out += ",";
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Writes over whole pages of a file, as a faulty disk or program would.
void scribble(const char* path, const std::vector<int>& pages) {
  const int size = std::stoi(query(path, "PRAGMA page_size"));
  int fd = ::open(path, O_RDWR);
  std::string junk(static_cast<std::size_t>(size), '\x5a');
  for (int page : pages) ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), off_t{page - 1} * size), size);
  ::close(fd);
}

// The pages of an index: its leaves in the order of the tree, or its root.
std::vector<int> pages(const char* path, const std::string& index, const char* kind) {
  std::vector<int> out;
  std::string list = query(path, std::string(kind) == "root"
                                     ? "SELECT rootpage FROM sqlite_master WHERE name = '" + index + "'"
                                     : "SELECT pageno FROM dbstat WHERE name = '" + index +
                                           "' AND pagetype = 'leaf' ORDER BY path");
  for (std::size_t at = 0; at < list.size();) {
    std::size_t comma = list.find(',', at);
    out.push_back(std::stoi(list.substr(at, comma - at)));
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  return out;
}

std::string upload(int bbs, int file) {
  return "U,B" + std::to_string(bbs) + ",01/05/91,10:00:00,F" + std::to_string(file) +
         ".ZIP,1000,00:01:10,1750,0,ZMODEM\r\n";
}

constexpr int kTransfers = 40000, kBBSs = 16000;

class ImportDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::set_stop_handler([this](std::string_view m) { stops.emplace_back(m); });
    // Enough transfers and BBSs for several pages in every key.
    std::string log;
    for (int i = 0; i < kTransfers; ++i) log += upload(i % kBBSs, i);
    WorkDir::write("TRANSFER.LOG", log);
    {
      DataFiles files;
      PROCESSLOG();
    }
    ASSERT_TRUE(stops.empty());
    ASSERT_FALSE(WorkDir::exists("TRANSFER.LOG"));
    next_number = query("NDX_CTRL", "SELECT ILNEXTNDX FROM NDX_CTRL");
  }
  void TearDown() override { plat::set_stop_handler(nullptr); }

  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  RecordingDisplay display;
  std::vector<std::string> stops;
  std::string next_number;
};

TEST_F(ImportDamageTest, DamageReportedBeforeTheFlushKeepsTheLogAndStoresNothing) {
  // The leaves of KBBSACT but its last (which the open's cheap test reads):
  // every new transfer of B5 lands on a damaged page, and the add says so.
  std::vector<int> leaves = pages("XferFile.DAT", "XferFile_KBBSACT", "leaf");
  ASSERT_GT(leaves.size(), 2u);
  leaves.pop_back();
  scribble("XferFile.DAT", leaves);
  std::string log;
  for (int i = 0; i < 20; ++i) log += upload(5, 90000 + i);
  WorkDir::write("TRANSFER.LOG", log);
  {
    DataFiles files;
    ASSERT_EQ(plat::error_code(), 0) << "the open does not see leaves";
    PROCESSLOG();
  }
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], "ERROR() 46 KEY FILE MUST BE REBUILT");
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log) << "the log stays";
  EXPECT_EQ(query("XferFile.DAT", "SELECT count(*) FROM XferFile NOT INDEXED"), std::to_string(kTransfers));
  EXPECT_EQ(query("XferFile.DAT", "SELECT records FROM file_info"), std::to_string(kTransfers));
  EXPECT_EQ(query("XferBBS.DAT", "SELECT sum(ILNBRUL) FROM XferBBS NOT INDEXED"), std::to_string(kTransfers)) << "no statistics of the run";
  EXPECT_EQ(query("NDX_CTRL", "SELECT ILNEXTNDX FROM NDX_CTRL"), next_number) << "no numbers drawn";
}

// The look-up of the BBS, a read, meets the damage: the statistics could
// not be kept, so nothing of the run is stored.
TEST_F(ImportDamageTest, DamageThatAReadMeetsKeepsTheLogAndStoresNothing) {
  std::vector<int> leaves = pages("XferBBS.DAT", "XferBBS_KPRIMARY", "leaf");
  ASSERT_GT(leaves.size(), 2u);
  leaves.pop_back();
  scribble("XferBBS.DAT", leaves);
  std::string log;
  for (int i = 0; i < 20; ++i) log += upload(1000 + i, 90000 + i);
  WorkDir::write("TRANSFER.LOG", log);
  {
    DataFiles files;
    ASSERT_EQ(plat::error_code(), 0);
    PROCESSLOG();
  }
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], "ERROR() 46 KEY FILE MUST BE REBUILT");
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
  EXPECT_EQ(query("XferFile.DAT", "SELECT count(*) FROM XferFile"), std::to_string(kTransfers)) << "no transfer without its statistics";
  EXPECT_EQ(query("NDX_CTRL", "SELECT ILNEXTNDX FROM NDX_CTRL"), next_number);
}

TEST_F(ImportDamageTest, ADamagedKeyRootIsRebuiltAtStartUpAndTheImportGoesOn) {
  scribble("XferFile.DAT", pages("XferFile.DAT", "XferFile_KFILACTIVITY", "root"));
  std::string log;
  for (int i = 0; i < 20; ++i) log += upload(5, 90000 + i);
  log += upload(5, 5);  // stored already
  WorkDir::write("TRANSFER.LOG", log);
  {
    DataFiles files;  // G_OPENFILES: 46 at the open, then the rebuild
    ASSERT_EQ(plat::error_code(), 0);
    PROCESSLOG();
  }
  EXPECT_TRUE(stops.empty());
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  EXPECT_EQ(query("XferFile.DAT", "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query("XferFile.DAT", "SELECT count(*) FROM XferFile"), std::to_string(kTransfers + 20));
  EXPECT_EQ(query("XferBBS.DAT", "SELECT sum(ILNBRUL) FROM XferBBS"), std::to_string(kTransfers + 20));
}

}  // namespace
