// tally --rebuild: the data files moved aside, never deleted or changed;
// the archive imported whole into new files, giving the transfers and
// statistics of the original imports; the numbers going on after the old
// ones; damaged keys alone rebuilt in place; nothing moved when the rebuild
// cannot be done.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/base/error.h"
#include "support/child_process.h"
#include "support/damage.h"
#include "support/fixture_log.h"
#include "support/run_tally.h"
#include "support/sql_rows.h"
#include "support/stored_set.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// Two imports, the second with some lines of the first again, as after an
// import stopped half way: the archive holds lines twice.
void import_twice() {
  WorkDir::write("TALLY.CFG", "");
  const std::string first = fixture_log(2000, 21);
  WorkDir::write("TRANSFER.LOG", first);
  ASSERT_EQ(run_tally("--import").exit, 0);
  WorkDir::write("TRANSFER.LOG", first.substr(first.size() / 2) + fixture_log(1500, 22));
  ASSERT_EQ(run_tally("--import").exit, 0);
}

// The name a file was moved aside to, from the rebuild's report.
std::string aside_name(const std::string& out, const std::string& file) {
  const std::string lead = file + " moved aside to ";
  const std::size_t at = out.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t from = at + lead.size();
  return out.substr(from, out.find('\n', from) - from);
}

// Whether a file moved aside under the name of `file` holds `bytes`.
bool moved_aside_as_it_was(const std::string& file, const std::string& bytes) {
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().starts_with(file + ".rebuild-") && WorkDir::read(e.path()) == bytes) return true;
  return false;
}

// Only a file that does not read whole is made anew from the archive, with
// the transfers and statistics of the imports; the other keeps the work
// done in the forms. What was damaged is moved aside, never changed.
TEST(RebuildCommand, OnlyTheDamagedFileComesBackFromTheArchive) {
  struct Case {
    const char* what;
    bool bbs_damaged, transfers_damaged;
  } cases[] = {
      {"the transfers damaged", false, true},
      {"the BBSs damaged", true, false},
      {"both damaged", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    import_twice();
    const std::string transfers = stored_transfers(), statistics = bbs_statistics();
    // A transfer deleted and a BBS edited in the forms.
    ASSERT_EQ(sql_exec("XferFile.DAT", "DELETE FROM XferFile WHERE recno = 3; UPDATE file_info SET records = records - 1"),
              0);
    ASSERT_EQ(sql_exec("XferBBS.DAT", "UPDATE XferBBS SET ILNBRUL = 4242 WHERE recno = 2"), 0);
    const std::string edited_transfers = stored_transfers(), edited_statistics = bbs_statistics();
    const std::string whole_bbss = whole_data_file("XferBBS.DAT"), whole_transfers = whole_data_file("XferFile.DAT");
    const int64_t next = next_number();
    if (c.bbs_damaged) scribble_page("XferBBS.DAT", leaf_pages("XferBBS.DAT", "XferBBS").back(), 5);
    if (c.transfers_damaged) scribble_middle_leaf("XferFile.DAT", "XferFile", 5);
    ASSERT_EQ(run_tally("--check").exit, 1);
    const std::string bbs = WorkDir::read("XferBBS.DAT"), file = WorkDir::read("XferFile.DAT");
    const std::string archive = WorkDir::read("TRANSFER.001");

    TallyRun r = run_tally("--rebuild");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string file_aside = aside_name(r.out, "XferFile.DAT"), bbs_aside = aside_name(r.out, "XferBBS.DAT");
    EXPECT_EQ(!file_aside.empty(), c.transfers_damaged) << r.out;
    EXPECT_EQ(!bbs_aside.empty(), c.bbs_damaged) << r.out;
    if (c.transfers_damaged) {
      EXPECT_TRUE(WorkDir::read(file_aside) == file) << "moved, never changed";
    }
    if (c.bbs_damaged) {
      EXPECT_TRUE(WorkDir::read(bbs_aside) == bbs) << "moved, never changed";
    }
    if (c.transfers_damaged && c.bbs_damaged) {
      EXPECT_EQ(bbs_aside, "XferBBS.DAT" + file_aside.substr(12)) << "one suffix";
    }
    EXPECT_TRUE(WorkDir::read("TRANSFER.001") == archive) << "the archive is neither appended to nor deleted";

    if (c.transfers_damaged) {
      EXPECT_EQ(stored_transfers(), transfers);
      EXPECT_GE(std::stoll(sql_rows("XferFile.DAT", "SELECT min(ILUNIQUE) FROM XferFile")), next)
          << "new numbers follow every number handed out before";
    } else {
      EXPECT_EQ(whole_data_file("XferFile.DAT"), whole_transfers) << "kept as it was";
      EXPECT_NE(r.out.find("XferFile.DAT: kept as it was\n"), std::string::npos) << r.out;
    }
    if (c.bbs_damaged) {
      EXPECT_EQ(bbs_statistics(), statistics);
      EXPECT_GE(std::stoll(sql_rows("XferBBS.DAT", "SELECT min(ILUNIQUE) FROM XferBBS")), next);
    } else {
      EXPECT_EQ(whole_data_file("XferBBS.DAT"), whole_bbss) << "kept as it was";
      EXPECT_EQ(bbs_statistics(), edited_statistics);
    }
    const std::vector<int64_t> numbers = unique_numbers();
    ASSERT_FALSE(numbers.empty());
    EXPECT_GT(next_number(), numbers.back());

    // The summary gives the figures of the files made anew, none of the
    // kept file's stand-in, which is thrown away.
    const int lines = static_cast<int>(std::count(archive.begin(), archive.end(), '\n'));
    const std::string bbss = sql_rows("XferBBS.DAT", "SELECT count(*) FROM XferBBS");
    const std::string stored = sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile");
    const std::string expected = "rebuilt from TRANSFER.001: " + std::to_string(lines) + " lines read, " +
                                 (c.bbs_damaged ? bbss.substr(0, bbss.size() - 1) + " new BBSs, " : "") +
                                 (c.transfers_damaged ? stored.substr(0, stored.size() - 1) + " new transfers, " : "");
    const std::size_t at = r.out.find("rebuilt from TRANSFER.001: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string summary = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_TRUE(summary.starts_with(expected)) << summary;
    EXPECT_EQ(summary.find(" duplicates, ") != std::string::npos, c.transfers_damaged) << summary;
    EXPECT_TRUE(summary.ends_with(" filtered")) << summary;
    for (const auto& e : fs::directory_iterator("."))
      EXPECT_FALSE(e.path().filename().string().ends_with(".scratch")) << "no stand-in is left";
    TallyRun check = run_tally("--check");
    EXPECT_EQ(check.exit, 0) << check.out;
  }
}

// A rebuild killed at any moment and run again ends with the transfers and
// statistics of the imports, and every file it moved aside is still there.
TEST(RebuildCommand, KilledAtRandomMomentsAndRunAgainItComesToTheSameEnd) {
  WorkDir dir;
  import_here(fixture_log(60000, 17));
  const std::string transfers = stored_transfers(), statistics = bbs_statistics();
  scribble_middle_leaf("XferFile.DAT", "XferFile", 5);
  const std::string damaged = WorkDir::read("XferFile.DAT");
  const auto began = std::chrono::steady_clock::now();
  {
    // A clean rebuild of a copy tells how long one takes.
    fs::create_directory("copy");
    for (const char* f : {"TALLY.CFG", "TRANSFER.001", "XferBBS.DAT", "XferFile.DAT", "NDX_CTRL"})
      fs::copy_file(f, std::string("copy/") + f);
    fs::current_path("copy");
    EXPECT_EQ(run_tally("--rebuild").exit, 0);
    fs::current_path("..");
    fs::remove_all("copy");
  }
  const auto run_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began);
  EXPECT_EQ(kill_at_random_moments("--rebuild", run_ns, 4, 23), 4);
  TallyRun last = run_tally("--rebuild");
  ASSERT_EQ(last.exit, 0) << last.err;
  EXPECT_EQ(stored_transfers(), transfers);
  EXPECT_EQ(bbs_statistics(), statistics);
  EXPECT_TRUE(moved_aside_as_it_was("XferFile.DAT", damaged));
  EXPECT_EQ(run_tally("--check").exit, 0);
}

// A rebuild cut off half way (here by the file size limit, which ends it
// as a kill would) leaves files that hold only part of the history: until
// a rebuild finishes, --import refuses and keeps its log, --check says so,
// and the next --rebuild brings every transfer back.
TEST(RebuildCommand, ARebuildCutOffIsFinishedBeforeAnythingElseRuns) {
  WorkDir dir;
  import_here(fixture_log(20000, 31));
  const std::string transfers = stored_transfers(), statistics = bbs_statistics();
  scribble_middle_leaf("XferFile.DAT", "XferFile", 5);
  const std::string damaged = WorkDir::read("XferFile.DAT");

  TallyRun cut = run_tally("--rebuild", "prlimit --fsize=" + std::to_string(fs::file_size("XferFile.DAT") / 2));
  ASSERT_NE(cut.exit, 0) << cut.out;
  ASSERT_NE(stored_transfers(), transfers) << "the rebuild was cut off before its end";

  expect_import_refused("REBUILD NOT FINISHED");
  TallyRun check = run_tally("--check");
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.out.find("\nTALLY.REBUILDING: a rebuild from TRANSFER.001 has not finished; tally --rebuild "
                           "finishes it\n"),
            std::string::npos)
      << check.out;

  TallyRun resumed = run_tally("--rebuild");
  ASSERT_EQ(resumed.exit, 0) << resumed.err;
  EXPECT_EQ(stored_transfers(), transfers);
  EXPECT_EQ(bbs_statistics(), statistics);
  EXPECT_FALSE(WorkDir::exists("TALLY.REBUILDING"));
  EXPECT_TRUE(moved_aside_as_it_was("XferFile.DAT", damaged));
  EXPECT_EQ(run_tally("--import").exit, 0);
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  EXPECT_EQ(run_tally("--check").exit, 0);
}

TEST(RebuildCommand, ASecondRebuildTakesANewSuffix) {
  WorkDir dir;
  import_twice();
  const std::string transfers = stored_transfers();
  scribble_middle_leaf("XferFile.DAT", "XferFile", 5);
  TallyRun first = run_tally("--rebuild");
  scribble_middle_leaf("XferFile.DAT", "XferFile", 5);
  TallyRun second = run_tally("--rebuild");
  ASSERT_EQ(first.exit, 0) << first.err;
  ASSERT_EQ(second.exit, 0) << second.err;
  EXPECT_NE(aside_name(first.out, "XferFile.DAT"), aside_name(second.out, "XferFile.DAT"));
  EXPECT_TRUE(WorkDir::exists(aside_name(first.out, "XferFile.DAT")));
  EXPECT_TRUE(WorkDir::exists(aside_name(second.out, "XferFile.DAT")));
  EXPECT_EQ(stored_transfers(), transfers);
}

// Sound files lose nothing to a rebuild: their keys and views are made anew
// from their records, the forms' work included; nothing is moved aside.
TEST(RebuildCommand, SoundFilesKeepEveryRecordAndGetTheirViews) {
  WorkDir dir;
  import_twice();
  // A transfer deleted in a form, and a file from before the views.
  ASSERT_EQ(sql_exec("XferFile.DAT", "DELETE FROM XferFile WHERE recno = 3; UPDATE file_info SET records = records - 1; "
                                     "DROP VIEW transfers"),
            0);
  const std::string bbss = whole_data_file("XferBBS.DAT");
  const std::string records = sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno");
  const auto before = WorkDir::files();
  TallyRun r = run_tally("--rebuild");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("XferBBS.DAT: keys rebuilt, all ")) << r.out;
  EXPECT_NE(r.out.find("\nXferFile.DAT: keys rebuilt, all "), std::string::npos) << r.out;
  EXPECT_TRUE(sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno") == records);
  EXPECT_EQ(whole_data_file("XferBBS.DAT"), bbss);
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(*) FROM transfers") + "",
            sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile"));
  auto after = WorkDir::files();
  EXPECT_EQ(after.size(), before.size()) << "nothing moved aside";
  EXPECT_TRUE(after["TRANSFER.001"] == before.at("TRANSFER.001"));
}

// A file whose keys are damaged, so that it does not open, keeps every
// record: its keys alone are rebuilt, the forms' work included.
TEST(RebuildCommand, AFileThatDoesNotOpenForItsKeysKeepsEveryRecord) {
  WorkDir dir;
  import_twice();
  ASSERT_EQ(sql_exec("XferFile.DAT", "DROP INDEX XferFile_KFILACTIVITY; UPDATE XferFile SET ILFSIZE = 4242 WHERE recno = 5"), 0);
  const std::string records = sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno");
  const auto before = WorkDir::files();
  TallyRun r = run_tally("--rebuild");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("XferFile.DAT: keys rebuilt, all "), std::string::npos) << r.out;
  EXPECT_TRUE(sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno") == records);
  EXPECT_EQ(WorkDir::files().size(), before.size()) << "nothing moved aside";
}

// A record count that is gone or wrong is damage beside the records: the
// keys and the count are made anew from what the file holds, and every
// record stays, the forms' work included.
TEST(RebuildCommand, ADamagedRecordCountKeepsEveryRecord) {
  struct Case {
    const char* what;
    const char* file;
    const char* spoil;
  } cases[] = {
      {"the transfers' count gone", "XferFile.DAT", "DELETE FROM file_info"},
      {"the transfers' count 0", "XferFile.DAT", "UPDATE file_info SET records = 0"},
      {"the BBSs' count gone", "XferBBS.DAT", "DELETE FROM file_info"},
      {"the BBSs' count too high", "XferBBS.DAT", "UPDATE file_info SET records = records + 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    import_twice();
    // A transfer deleted in a form, and a BBS edited in one.
    ASSERT_EQ(sql_exec("XferFile.DAT", "DELETE FROM XferFile WHERE recno = 4; UPDATE file_info SET records = records - 1"),
              0);
    ASSERT_EQ(sql_exec("XferBBS.DAT", "UPDATE XferBBS SET ILNBRUL = 4242 WHERE recno = 2"), 0);
    ASSERT_EQ(sql_exec(c.file, c.spoil), 0);
    const std::string bbss = sql_rows("XferBBS.DAT", "SELECT * FROM XferBBS ORDER BY recno");
    const std::string transfers = sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno");
    TallyRun check = run_tally("--check");
    EXPECT_EQ(check.exit, 1);
    EXPECT_NE(check.out.find(std::string(c.file) + ": its keys are damaged; tally --rebuild rebuilds them, keeping "
                                                   "every record"),
              std::string::npos)
        << check.out;
    const auto before = WorkDir::files();
    TallyRun r = run_tally("--rebuild");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find(std::string(c.file) + ": keys rebuilt, all "), std::string::npos) << r.out;
    EXPECT_TRUE(sql_rows("XferBBS.DAT", "SELECT * FROM XferBBS ORDER BY recno") == bbss);
    EXPECT_TRUE(sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno") == transfers);
    EXPECT_EQ(WorkDir::files().size(), before.size()) << "nothing moved aside";
    TallyRun again = run_tally("--check");
    EXPECT_EQ(again.exit, 0) << again.out;
  }
}

// A counter missing, behind the numbers in use or damaged would hand out
// numbers again: beside sound data files, a rebuild makes it anew, ahead.
TEST(RebuildCommand, ACounterThatWouldHandOutNumbersAgainIsMadeAnew) {
  struct Case {
    const char* what;
    void (*spoil)();
  } cases[] = {
      {"missing", [] { fs::remove("NDX_CTRL"); }},
      {"behind", [] { ASSERT_EQ(sql_exec("NDX_CTRL", "UPDATE NDX_CTRL SET ILNEXTNDX = 3"), 0); }},
      {"not a data file", [] { WorkDir::write("NDX_CTRL", std::string(3000, 'x')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    import_twice();
    c.spoil();
    ASSERT_EQ(run_tally("--check").exit, 1);
    TallyRun r = run_tally("--rebuild");
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::vector<int64_t> numbers = unique_numbers();
    EXPECT_NE(r.out.find("NDX_CTRL: made anew; the next number is " + std::to_string(numbers.back() + 1) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(next_number(), numbers.back() + 1);
    TallyRun check = run_tally("--check");
    EXPECT_EQ(check.exit, 0) << check.out;
  }
}

TEST(RebuildCommand, NothingIsMovedWhenTheRebuildCannotBeDone) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* err;
  } cases[] = {
      {"no archive", [] { fs::remove("TRANSFER.001"); }, "tally: no TRANSFER.001 in this directory"},
      {"an empty archive", [] { fs::resize_file("TRANSFER.001", 0); },
       "tally: TRANSFER.001 is empty: nothing to rebuild from\n"},
      {"a counter that cannot be read", [] { WorkDir::write("NDX_CTRL", std::string(2000, 'x')); },
       "tally: NDX_CTRL cannot be read (NOT A DATA FILE)"},
      {"another program's file at a data file's name", [] { fs::create_directory("XferBBS.DAT-journal"); },
       "tally: XferBBS.DAT cannot be opened: ACCESS DENIED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    import_here(fixture_log(3000, 1));
    scribble_middle_leaf("XferFile.DAT", "XferFile", 5);  // only the archive can mend it
    c.prepare();
    const auto before = WorkDir::files();
    TallyRun r = run_tally("--rebuild");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(WorkDir::files() == before);
  }
}

TEST(RebuildCommand, AFileInUseByAnotherProgramStopsTheRebuildBeforeAnythingMoves) {
  WorkDir dir;
  import_here(fixture_log(100, 1));
  ChildProcess holder([](int report) {
    XferFile.open();
    ChildProcess::report(report, plat::error_code());
    pause();
    return 0;
  });
  ASSERT_EQ(holder.next_report(), 0);
  const auto before = WorkDir::files();
  TallyRun r = run_tally("--rebuild");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "tally: XferFile.DAT cannot be opened: ACCESS DENIED\n");
  EXPECT_TRUE(WorkDir::files() == before);
}

}  // namespace
