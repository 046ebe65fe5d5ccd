// A data file that is missing, empty, an SQLite file without its table or a
// symbolic link to nothing, beside files that show records were kept: the
// run makes no new file in its place (the log stays), --check names it,
// and --rebuild brings the records back from the archive; a link to nothing
// is never replaced. Where nothing was kept, a missing file is made.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "support/fixture_log.h"
#include "support/run_tally.h"
#include "support/stored_set.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

struct Loss {
  const char* what;
  const char* file;
  void (*lose)(const char* file);
  bool link;
};

const Loss kLosses[] = {
    {"the transfers missing", "XferFile.DAT", [](const char* f) { fs::remove(f); }, false},
    {"the BBSs missing", "XferBBS.DAT", [](const char* f) { fs::remove(f); }, false},
    {"the transfers 0 bytes", "XferFile.DAT", [](const char* f) { fs::resize_file(f, 0); }, false},
    {"the BBSs without their table", "XferBBS.DAT",
     [](const char* f) {
       fs::remove(f);
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open(f, &db), SQLITE_OK);
       EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE x(a); DROP TABLE x", nullptr, nullptr, nullptr), SQLITE_OK);
       sqlite3_close(db);
     },
     false},
    {"the transfers a link to nothing", "XferFile.DAT",
     [](const char* f) {
       fs::remove(f);
       fs::create_symlink("unmounted/XferFile.DAT", f);
     },
     true},
};

// What is at a name: a link's target, or the bytes of a file.
std::string what_is_at(const char* name) {
  return fs::is_symlink(name) ? "link to " + fs::read_symlink(name).string() : WorkDir::read(name);
}

TEST(LostDataFile, TheRunRefusesToMakeItAnewAndTheRebuildBringsItBack) {
  for (const Loss& loss : kLosses) {
    SCOPED_TRACE(loss.what);
    WorkDir dir;
    import_here(fixture_log(3000, 41));
    const std::string transfers = stored_transfers(), statistics = bbs_statistics();
    loss.lose(loss.file);
    const std::string lost = what_is_at(loss.file);
    expect_import_refused("DATA FILE MISSING OR EMPTY");
    EXPECT_EQ(what_is_at(loss.file), lost) << "nothing is made in its place";

    TallyRun check = run_tally("--check");
    EXPECT_EQ(check.exit, 1);
    const std::string line = check.out.substr(check.out.find(loss.file));
    EXPECT_TRUE(line.starts_with(std::string(loss.file) +
                                 (loss.link ? ": its name is a link to a file that is not there\n"
                                            : "")))
        << check.out;
    if (!loss.link) {
      EXPECT_NE(line.find("; the other files show that it held records: tally --rebuild makes it anew from "
                          "TRANSFER.001\n"),
                std::string::npos)
          << check.out;
    }

    TallyRun rebuild = run_tally("--rebuild");
    if (loss.link) {
      EXPECT_EQ(rebuild.exit, 1);
      EXPECT_EQ(rebuild.err, std::string("tally: ") + loss.file +
                                 " is a link to a file that is not there; nothing was moved\n");
      EXPECT_EQ(what_is_at(loss.file), lost) << "never replaced";
      continue;
    }
    ASSERT_EQ(rebuild.exit, 0) << rebuild.err;
    EXPECT_EQ(stored_transfers(), transfers);
    EXPECT_EQ(bbs_statistics(), statistics);
    EXPECT_EQ(run_tally("--import").exit, 0);
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
    TallyRun sound = run_tally("--check");
    EXPECT_EQ(sound.exit, 0) << sound.out;
  }
}

// With no counter, no archive and no record in the other file, nothing was
// kept: the missing file is made, as on a first start.
TEST(LostDataFile, WhereNothingWasKeptAMissingFileIsMade) {
  for (const char* file : {"XferBBS.DAT", "XferFile.DAT"}) {
    SCOPED_TRACE(file);
    WorkDir dir;
    WorkDir::write("TALLY.CFG", "");
    ASSERT_EQ(run_tally("--import").exit, 0);  // no log: the data files are made
    fs::remove(file);
    TallyRun r = run_tally("--import");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(WorkDir::exists(file));
    EXPECT_EQ(run_tally("--check").exit, 0);
  }
}

}  // namespace
