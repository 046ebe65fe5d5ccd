// The report's figures, read in shares on connections of their own: a
// writer about to commit keeps the other connections out, and every share
// then runs on the first, with the same figures.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/report_figures.h"
#include "platform/base/error.h"
#include "platform/keyed/sql_query.h"
#include "support/fixture_log.h"
#include "support/run_tally.h"
#include "support/work_dir.h"

namespace {

struct Files {
  plat::ReadOnlyDatabase bbs, transfers;
  Files() {
    EXPECT_EQ(bbs.open("XferBBS.DAT"), plat::kNoError);
    EXPECT_EQ(transfers.open("XferFile.DAT"), plat::kNoError);
  }
};

TEST(ReportFigures, AWriterAboutToCommitLeavesEveryShareToTheFirstConnection) {
  WorkDir dir;
  import_here(fixture_log(400));
  std::string apart;
  {
    Files files;
    const ReportFigures figures = report_figures(files.bbs, files.transfers);
    ASSERT_EQ(figures.error, plat::kNoError) << figures.finding;
    apart = figures.json;
  }
  Files files;
  // The writer's commit finds the first connection reading and keeps its
  // claim on the file: no new read can begin until it commits.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open("XferFile.DAT", &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE file_info SET records = records", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_BUSY);
  plat::ReadOnlyDatabase beside;
  EXPECT_NE(beside.open_beside(files.transfers), plat::kNoError) << "no other connection to be had";
  const ReportFigures figures = report_figures(files.bbs, files.transfers);
  EXPECT_EQ(figures.error, plat::kNoError) << figures.finding;
  EXPECT_EQ(figures.json, apart);
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

}  // namespace
