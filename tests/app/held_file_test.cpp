// tally --import beside another program that reads a data file (a query in
// the sqlite3 shell): the import waits for the reader to finish before it
// gives up, so that a cron run does not fail while someone looks.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/files/descriptor.h"
#include "platform/keyed/sqlite_handle.h"
#include "support/child_process.h"
#include "support/run_tally.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

using namespace std::chrono_literals;
namespace sql = plat::sql;

constexpr auto kGenerous = 60s;  // for what must happen, however loaded the machine

// A read transaction on a file, as a shell's BEGIN and SELECT leave it,
// until finish(). In a process of its own: SQLite lets the connections of
// one process share their locks, and the probe below must meet it.
class Reader {
 public:
  explicit Reader(const std::string& path) {
    // Close-on-exec: the program started meanwhile must not keep the
    // reader waiting.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    plat::UniqueFd wait_on(ends[0]);
    go_on_.reset(ends[1]);
    process_.emplace([&](int report_fd) {
      go_on_.reset();
      sql::Db db;
      const bool holds = sql::open(db, path, SQLITE_OPEN_READONLY) == SQLITE_OK &&
                         sql::exec(db.get(), "BEGIN; SELECT count(*) FROM sqlite_master") == SQLITE_OK;
      ChildProcess::report(report_fd, holds);
      char byte;
      while (::read(wait_on.get(), &byte, 1) < 0 && errno == EINTR) {
      }
      return sql::exec(db.get(), "COMMIT") == SQLITE_OK ? 0 : 1;
    });
    EXPECT_EQ(process_->next_report(), 1) << "the reader holds the file";
  }
  void finish() {
    go_on_.reset();
    EXPECT_EQ(process_->wait(), 0);
  }

 private:
  plat::UniqueFd go_on_;
  std::optional<ChildProcess> process_;
};

// Whether a writer waits for the readers of path to go: it has claimed the
// file, and a new reader is turned away at once.
bool writer_waits(const std::string& path) {
  sql::Db probe;
  if (sql::open(probe, path, SQLITE_OPEN_READONLY) != SQLITE_OK) return false;
  return (sql::exec(probe.get(), "SELECT count(*) FROM sqlite_master") & 0xff) == SQLITE_BUSY;
}

int transfers() { return std::stoi(sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile")); }

TEST(HeldFile, AnImportWaitsForAReaderBeforeItGivesUp) {
  struct Case {
    const char* what;
    bool reader_finishes;
    int exit;
    const char* out;  // its start
    const char* err;
  } cases[] = {
      {"the reader finishes", true, 0, "TRANSFER.LOG imported: 60 lines read", ""},
      {"the reader never does", false, 1, "", "tally: ERROR() 43 RECORD IS ALREADY HELD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    const std::string log = one_import_done(60, 1);
    const int before = transfers();

    Reader reader("XferFile.DAT");
    ChildProcess import = start_tally_to_files("--import");
    int end = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!(ended = import.wait_for(10ms, end)) && !writer_waits("XferFile.DAT"))
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import neither waited nor ended";
    ASSERT_FALSE(ended) << "the import ended before it waited for the reader: " << end;
    // Longer than the full screen's quarter of a second, well within the
    // wait of a command.
    if (c.reader_finishes) {
      std::this_thread::sleep_for(500ms);
      reader.finish();
    }
    ASSERT_TRUE(import.wait_for(kGenerous, end)) << "the import did not end";
    if (!c.reader_finishes) reader.finish();

    const TallyRun r = tally_run_of(end);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_EQ(r.err, c.err);
    // Stored whole, or not at all with the log kept for the next run.
    EXPECT_EQ(WorkDir::exists("TRANSFER.LOG"), !c.reader_finishes);
    if (c.reader_finishes) {
      EXPECT_GT(transfers(), before);
    } else {
      EXPECT_EQ(transfers(), before);
      EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
    }
  }
}

}  // namespace
