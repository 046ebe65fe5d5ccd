// The import meeting a log that is the archive under another name: it is
// refused before anything in it is read or written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "logproc/import.h"
#include "platform/headless/headless.h"
#include "platform/base/program.h"
#include "platform/base/values.h"
#include "support/data_files.h"
#include "support/file_size_limit.h"
#include "support/fixture_log.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

// How a name comes to stand for another file.
struct Link {
  const char* what;
  std::function<int(const char* target, const char* name)> make;
};
const Link kLinks[] = {
    {"symbolic link", [](const char* t, const char* n) { return symlink(t, n); }},
    {"hard link", [](const char* t, const char* n) { return link(t, n); }},
};

class LogIsOwnFile : public ::testing::Test {
 protected:
  WorkDir dir_;
  plat::HeadlessSession session_;
};

// A log that is the archive, either way round: the import neither reads its
// own appends nor stores anything; it ends in the error window, as for a log
// that is no plain file, and the log stays.
TEST_F(LogIsOwnFile, TheImportRefusesALogThatIsTheArchive) {
  const struct Case {
    const Link& link;
    const char* target;
    const char* name;
  } cases[] = {
      {kLinks[0], "TRANSFER.001", "TRANSFER.LOG"},
      {kLinks[1], "TRANSFER.001", "TRANSFER.LOG"},
      {kLinks[0], "TRANSFER.LOG", "TRANSFER.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link.what) + " " + c.name + " to " + c.target);
    int exit_code = -1;
    ScriptedKeys keys;
    keys.on_wait('x');
    {
      DataFiles files;  // made before the archive holds lines, as on a first import
      WorkDir::write(c.target, fixture_log(200));
      ASSERT_EQ(c.link.make(c.target, c.name), 0);
      FileSizeLimit limit(4 * 1024 * 1024);
      try {
        PROCESSLOG();
      } catch (const plat::ProgramExit& e) {
        exit_code = e.code;
      }
      EXPECT_EQ(XferFile.records(), 0);
    }
    EXPECT_EQ(exit_code, 1);
    ASSERT_EQ(keys.screens().size(), 1u);
    EXPECT_EQ(keys.screens()[0].text(18, 26, 30), plat::pad("ACCESS DENIED", 30));
    EXPECT_EQ(WorkDir::read("TRANSFER.001"), fixture_log(200)) << "the archive is as it was";
    EXPECT_TRUE(WorkDir::exists("TRANSFER.LOG")) << "the log stays";
    ASSERT_EQ(unlink("TRANSFER.LOG"), 0);
    ASSERT_EQ(unlink("TRANSFER.001"), 0);
  }
}

}  // namespace
