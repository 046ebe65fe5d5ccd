// The options with odd standard descriptors: closed ones (cron, daemons)
// take no data file's place, and standard output that cannot be written
// (a full disk, a reader that has gone) gives an honest exit code.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "support/child_process.h"
#include "support/run_tally.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

TallyRun run_tally_with(const char* option, const std::function<void()>& setup) {
  ChildProcess child = start_tally_to_files(option, setup);
  return tally_run_of(child.wait());
}

// A directory with stored transfers and a new log waiting, the keys of
// XferFile.DAT missing one index: the import rebuilds them and says so on
// standard error while XferBBS.DAT is open.
void prepare_key_rebuild() {
  one_import_done(40, 1);
  ASSERT_EQ(sql_exec("XferFile.DAT", "DROP INDEX \"XferFile_KFILACTIVITY\""), 0);
}

TEST(StandardStreams, ClosedDescriptorsLeaveEveryDataFileWhole) {
  const std::set<int> cases[] = {{2}, {0, 2}, {1, 2}, {0, 1, 2}, {0}, {1}, {0, 1}};
  for (const std::set<int>& closed : cases) {
    std::string name = "closed:";
    for (int fd : closed) name += " " + std::to_string(fd);
    SCOPED_TRACE(name);
    WorkDir dir;
    prepare_key_rebuild();
    const TallyRun r = run_tally_with("--import", [&] {
      for (int fd : closed) ::close(fd);
    });
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, closed.contains(2) ? "" : "tally: rebuilding the keys of XferFile\n");
    EXPECT_EQ(r.out.starts_with("TRANSFER.LOG imported: 40 lines read"), !closed.contains(1)) << r.out;
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
    for (const char* file : {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL"})
      EXPECT_EQ(WorkDir::read(file).substr(0, 16), std::string("SQLite format 3", 16)) << file;
    const TallyRun check = run_tally("--check");
    EXPECT_EQ(check.exit, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "XferBBS.DAT: ok\nXferFile.DAT: ok\nNDX_CTRL: ok\nTRANSFER.001: ok\n");
  }
}

// Standard output on /dev/full, or on a pipe whose reader has gone.
void onto_full_disk() {
  const int full = ::open("/dev/full", O_WRONLY);
  ::dup2(full, 1);
  ::close(full);
}

void onto_closed_pipe() {
  int ends[2];
  if (::pipe(ends) != 0) _exit(125);
  ::close(ends[0]);
  ::dup2(ends[1], 1);
  ::close(ends[1]);
}

TEST(StandardStreams, OutputThatCannotBeWrittenEndsHonestly) {
  constexpr const char* kFull = "tally: standard output cannot be written: DISK ERROR\n";
  struct Case {
    const char* option;
    void (*setup)();
    int exit;
    const char* err;
  } cases[] = {
      // What was to be said is lost: the run failed, whatever it did.
      {"--help", onto_full_disk, 1, kFull},
      {"--version", onto_full_disk, 1, kFull},
      {"--check", onto_full_disk, 1, kFull},
      {"--import", onto_full_disk, 1, kFull},
      {"--rebuild", onto_full_disk, 1, kFull},
      // A reader that stopped reading (| head, | true) wanted no more: the
      // work stands and ends as it would have, never in a signal death.
      {"--help", onto_closed_pipe, 0, ""},
      {"--check", onto_closed_pipe, 0, ""},
      {"--import", onto_closed_pipe, 0, ""},
      {"--rebuild", onto_closed_pipe, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.setup == onto_full_disk ? " to /dev/full" : " to a closed pipe"));
    WorkDir dir;
    one_import_done(40, 3);
    const std::string stored = sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile");
    const TallyRun r = run_tally_with(c.option, c.setup);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_EQ(r.err, c.err);
    // The work is done all the same: the import stored the log.
    const bool imported = std::string(c.option) == "--import";
    EXPECT_EQ(WorkDir::exists("TRANSFER.LOG"), !imported);
    EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile") != stored, imported);
  }
}

// A failed run stays a failure whatever became of its output.
TEST(StandardStreams, AFailureKeepsItsExitCodeBesideAReaderThatHasGone) {
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  WorkDir::write("XferFile.DAT", std::string(3000, 'x'));
  const TallyRun r = run_tally_with("--check", onto_closed_pipe);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "");
}

}  // namespace
