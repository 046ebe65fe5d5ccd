// A file-size limit (ulimit -f) reached while the program writes: the write
// fails as on a full disk, the program says so and ends with exit code 1,
// and what it had to keep stays; the limit's signal never ends it halfway.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/fixture_log.h"
#include "support/run_tally.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// Far below what either option writes for the log below.
constexpr const char* kLimit = "prlimit --fsize=65536";

TEST(FileSizeLimit, AWriteBeyondItIsADiskErrorWithItsMessage) {
  const std::string log = fixture_log(4000, 5);
  ASSERT_GT(log.size(), 65536u);
  struct Case {
    const char* what;
    const char* option;
    std::function<void()> prepare;
    const char* err;  // standard error says this
    const char* kept;  // and this file still holds the log
  } cases[] = {
      {"an import whose archive outgrows the limit", "--import",
       [&] { WorkDir::write("TRANSFER.LOG", log); }, "tally: ERROR() 91 DISK ERROR\n", "TRANSFER.LOG"},
      {"a rebuild whose data file outgrows it", "--rebuild",
       [&] {
         WorkDir::write("TRANSFER.LOG", log);
         ASSERT_EQ(run_tally("--import").exit, 0);
       },
       "DISK ERROR", "TRANSFER.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    WorkDir::write("TALLY.CFG", "");
    c.prepare();
    const TallyRun r = run_tally(c.option, kLimit);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(WorkDir::read(c.kept), log);
  }
}

}  // namespace
