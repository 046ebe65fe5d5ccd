// tally --check: a line per file, "ok" or what is wrong, exit code 0 only
// when all are sound; each kind of damage found and named; nothing changed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "support/damage.h"
#include "support/fixture_log.h"
#include "support/run_tally.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// The files --check reports on, one line each. The damage test reads them all before and after the
// run to prove that checking writes nothing.
const char* const kFiles[] = {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL", "TRANSFER.001"};

// A directory after the import of a fixture log.
void imported_set() {
  import_here(fixture_log(6000, 8));
}

// Maps each file name to its message. The split is at the first ": " only, so "NDX_CTRL: behind:
// it would hand out 5" gives the name NDX_CTRL and keeps the second colon in the message. A line
// without the separator becomes a name with an empty message.
std::map<std::string, std::string> lines_of(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    lines[line.substr(0, colon)] = colon == std::string::npos ? "" : line.substr(colon + 2);
  }
  return lines;
}

TEST(CheckCommand, ASoundSetIsOkFileByFile) {
  WorkDir dir;
  imported_set();
  TallyRun r = run_tally("--check");
  EXPECT_EQ(r.exit, 0) << r.out;
  // Compares the whole output, which also pins the order of the lines; the map made by lines_of
  // would lose it.
  EXPECT_EQ(r.out, "XferBBS.DAT: ok\nXferFile.DAT: ok\nNDX_CTRL: ok\nTRANSFER.001: ok\n");
  EXPECT_EQ(r.err, "");
}

// Each case imports into a fresh directory, damages one file and expects exit code 1 with a
// complaint on that file's line alone. The other three must still say ok, so damage in one file
// may not spill into the report on another.
TEST(CheckCommand, EachKindOfDamageIsNamedOnItsFilesLine) {
  // The counter cases set the next number to hand out. With 5 it lies behind numbers already given
  // to records; with 2147483647, the largest signed 32-bit value, nothing is left after
  // 2147483646.
  struct Case {
    const char* what;
    void (*damage)();
    const char* file;
    const char* says;  // the start of the file's line
  } cases[] = {
      {"a scribbled page of a key", [] { scribble_middle_leaf("XferFile.DAT", "XferFile_KBBSACT"); },
       "XferFile.DAT", "its keys are damaged; tally --rebuild rebuilds them, keeping every record (Page "},
      {"a scribbled page of records", [] { scribble_middle_leaf("XferFile.DAT", "XferFile"); },
       "XferFile.DAT", "its records are damaged; tally --rebuild makes this file anew from TRANSFER.001"},
      {"random bytes in the middle",
       [] {
         // The fixed seed gives the same 8192 bytes in every run, so a failure can be repeated.
         // The case expects only "its ", the start shared by the messages about keys and about
         // records.
         std::mt19937 random(3);
         std::string junk(8192, '\0');
         for (char& c : junk) c = static_cast<char>(random());
         overwrite("XferFile.DAT", static_cast<off_t>(fs::file_size("XferFile.DAT") / 2), junk);
       },
       "XferFile.DAT", "its "},
      {"a file cut short", [] { fs::resize_file("XferBBS.DAT", fs::file_size("XferBBS.DAT") / 2); }, "XferBBS.DAT",
       "its "},
      {"a data file missing", [] { fs::remove("XferBBS.DAT"); }, "XferBBS.DAT", "missing"},
      {"a file not ours", [] { WorkDir::write("XferBBS.DAT", std::string(5000, 'x')); }, "XferBBS.DAT",
       "NOT A DATA FILE"},
      {"the counter missing", [] { fs::remove("NDX_CTRL"); }, "NDX_CTRL",
       "missing, while the data files hold numbered records"},
      {"the counter's record scribbled",
       [] { scribble_page("NDX_CTRL", std::stoi(sql_rows("NDX_CTRL", "SELECT rootpage FROM sqlite_schema WHERE name = 'NDX_CTRL'"))); },
       "NDX_CTRL",
       "damaged; tally --rebuild makes it anew, ahead of every number in use"},
      {"the counter behind", [] { ASSERT_EQ(sql_exec("NDX_CTRL", "UPDATE NDX_CTRL SET ILNEXTNDX = 5"), 0); },
       "NDX_CTRL", "behind: it would hand out 5, and a record has number "},
      {"the counter at its end",
       [] { ASSERT_EQ(sql_exec("NDX_CTRL", "UPDATE NDX_CTRL SET ILNEXTNDX = 2147483647"), 0); }, "NDX_CTRL",
       "at its end: no number is left after 2147483646"},
      {"the archive's last line cut",
       [] { fs::resize_file("TRANSFER.001", fs::file_size("TRANSFER.001") - 7); }, "TRANSFER.001",
       "its last line has no line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    imported_set();
    // An ASSERT that fails inside a damage function leaves only that function; the case goes on
    // and the checks below run too.
    c.damage();
    // Taken after the damage, so that a difference later can only come from --check itself.
    std::map<std::string, std::string> before;
    for (const char* f : kFiles) before[f] = WorkDir::read(f);
    TallyRun r = run_tally("--check");
    EXPECT_EQ(r.exit, 1) << r.out;
    std::map<std::string, std::string> lines = lines_of(r.out);
    // Must come before the loop: lines[f] adds an empty entry for a name that is absent, which
    // would change the count.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    for (const char* f : kFiles) {
      if (f == std::string(c.file)) {
        // Only the start is compared, because some messages go on with details such as a page or
        // record number.
        EXPECT_TRUE(lines[f].starts_with(c.says)) << f << ": " << lines[f];
      } else {
        EXPECT_EQ(lines[f], "ok") << f;
      }
      EXPECT_TRUE(WorkDir::read(f) == before[f]) << f << " is left as it was";
    }
  }
}

// What --check advises mends it: damaged keys are rebuilt from the records,
// which stay as they were, the forms' work included.
TEST(CheckCommand, DamagedKeysAreMendedByARebuildThatKeepsEveryRecord) {
  WorkDir dir;
  imported_set();
  // A transfer deleted as in a form: it stays deleted.
  ASSERT_EQ(sql_exec("XferFile.DAT", "DELETE FROM XferFile WHERE recno = 7; UPDATE file_info SET records = records - 1"), 0);
  // Taken after the deletion and before the damage. A rebuild from TRANSFER.001 would bring the
  // deleted transfer back and so differ from this copy.
  const std::string records = sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno");
  scribble_middle_leaf("XferFile.DAT", "XferFile_KFILACTIVITY");
  // Proves that the damage took hold; otherwise the rebuild would have nothing to mend.
  ASSERT_EQ(run_tally("--check").exit, 1);
  TallyRun r = run_tally("--rebuild");
  EXPECT_EQ(r.exit, 0) << r.err;
  // The result ends with a line end, as in "12\n", so the expected text below drops the last
  // character to get the bare count.
  const std::string bbss = sql_rows("XferBBS.DAT", "SELECT count(*) FROM XferBBS");
  const std::string transfers = sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile");
  EXPECT_EQ(r.out, "XferBBS.DAT: keys rebuilt, all " + bbss.substr(0, bbss.size() - 1) + " records kept\n" +
                       "XferFile.DAT: keys rebuilt, all " + transfers.substr(0, transfers.size() - 1) +
                       " records kept\n");
  EXPECT_TRUE(sql_rows("XferFile.DAT", "SELECT * FROM XferFile ORDER BY recno") == records);
  TallyRun again = run_tally("--check");
  EXPECT_EQ(again.exit, 0) << again.out;
  // A data file moved aside would be one more entry in the directory and make this count 6.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 5) << "nothing moved aside";
}

// A missing counter or archive is no damage while no number has been handed out and nothing
// imported: both are reported as not made yet and the exit code stays 0. The damage test has the
// opposite case, a counter missing beside numbered records.
TEST(CheckCommand, AYoungDirectoryIsSound) {
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  ASSERT_EQ(run_tally("--import").exit, 0);  // no log: the data files are made
  TallyRun r = run_tally("--check");
  EXPECT_EQ(r.exit, 0) << r.out;
  EXPECT_EQ(r.out,
            "XferBBS.DAT: ok\nXferFile.DAT: ok\nNDX_CTRL: not made yet (no number handed out)\n"
            "TRANSFER.001: not made yet (nothing imported)\n");
}

}  // namespace
