// Moving a file aside: it goes with its companions, or nothing moves.
#include "platform/keyed/move_aside.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/error.h"
#include "support/work_dir.h"

namespace {

// Each companion keeps its suffix behind the new name, so A.DAT-wal becomes A.DAT.old-wal. The new
// name is given as .\A.DAT.old but is found as A.DAT.old in the work directory.
TEST(MoveAside, TheFileGoesWithItsCompanions) {
  WorkDir dir;
  WorkDir::write("A.DAT", "data");
  WorkDir::write("A.DAT-journal", "journal");
  WorkDir::write("A.DAT-wal", "wal");
  EXPECT_EQ(plat::move_aside("A.DAT", ".\\A.DAT.old"), plat::kNoError);
  EXPECT_EQ(WorkDir::read("A.DAT.old"), "data");
  EXPECT_EQ(WorkDir::read("A.DAT.old-journal"), "journal");
  EXPECT_EQ(WorkDir::read("A.DAT.old-wal"), "wal");
  // No -shm file was written, so none may turn up beside the moved file either.
  for (const char* gone : {"A.DAT", "A.DAT-journal", "A.DAT-wal", "A.DAT.old-shm"})
    EXPECT_FALSE(WorkDir::exists(gone)) << gone;
}

TEST(MoveAside, NothingMovesThatCannotBe) {
  WorkDir dir;
  EXPECT_EQ(plat::move_aside("NONE.DAT", "NONE.old"), plat::kFileNotFound);
  std::filesystem::create_directory("DIR.DAT");
  EXPECT_EQ(plat::move_aside("DIR.DAT", "DIR.old"), plat::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory("DIR.DAT"));
  // A file another program holds (the lock of a keyed file's open).
  WorkDir::write("HELD.DAT", "data");
  // The journal is there to show that a refusal leaves the companions in place too, not just the
  // file itself.
  WorkDir::write("HELD.DAT-journal", "journal");
  int fd = ::open("HELD.DAT", O_RDONLY);
  // An flock lock belongs to the open file description, not to the process, so this descriptor can
  // stand for another program. A shared lock is already enough for the refusal.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_EQ(plat::move_aside("HELD.DAT", "HELD.old"), plat::kAccessDenied);
  ::close(fd);
  EXPECT_EQ(WorkDir::read("HELD.DAT"), "data");
  EXPECT_EQ(WorkDir::read("HELD.DAT-journal"), "journal");
  EXPECT_FALSE(WorkDir::exists("HELD.old"));
}

}  // namespace
