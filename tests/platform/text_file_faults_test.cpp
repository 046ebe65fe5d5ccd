// Text files meeting what a disk or a directory can hold besides plain
// files: a disk that fills while lines are appended, a file already ending
// inside a line, and FIFOs, sockets, devices and directories under a name.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/files/text_file.h"
#include "support/child_process.h"
#include "support/small_disk.h"
#include "support/work_dir.h"

namespace {

using plat::error_code;
using plat::TextFile;

// An archive line as the transfer program writes them, numbered.
std::string line(int i) { return "U,GOLDENCITY10,12/20/96,07:54:45,PKZ598" + std::to_string(i) + ".ZIP"; }

std::string lines(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += line(i) + "\r\n";
  return s;
}

TEST(TextFileFaults, NoRegularFileIsOpenedCreatedOrDeletedAndNothingWaits) {
  WorkDir dir;
  ASSERT_EQ(mkfifo("FIFO", 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "SOCKET");
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(symlink("/dev/null", "DEVICE"), 0);
  ASSERT_EQ(mkdir("DIRECTORY", 0755), 0);
  const std::vector<std::string> names = {"FIFO", "SOCKET", "DEVICE", "DIRECTORY"};
  const std::vector<std::string> ops = {"open to read", "open to write", "create", "remove"};

  // In a child with a time limit: an open that waits for a FIFO's writer
  // ends it with SIGALRM instead of hanging the test.
  ChildProcess child([&](int report) {
    alarm(5);
    for (const std::string& name : names) {
      // The code of each operation, taken before the file closes.
      auto code_of = [&](void (*op)(TextFile&)) {
        TextFile f(name);
        op(f);
        return error_code();
      };
      ChildProcess::report(report, code_of([](TextFile& f) { f.open(TextFile::Access::ReadOnly); }));
      ChildProcess::report(report, code_of([](TextFile& f) { f.open(TextFile::Access::ReadWrite); }));
      ChildProcess::report(report, code_of([](TextFile& f) { f.create(); }));
      ChildProcess::report(report, code_of([](TextFile& f) { TextFile::remove(f.name()); }));
    }
    return 0;
  });
  for (const std::string& name : names)
    for (const std::string& op : ops) EXPECT_EQ(child.next_report(), plat::kAccessDenied) << op << " " << name;
  EXPECT_EQ(child.wait(), 0) << "-" << SIGALRM << " means an open waited";
  close(sock);

  struct stat st;
  ASSERT_EQ(lstat("FIFO", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat("SOCKET", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  ASSERT_EQ(lstat("DEVICE", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("DIRECTORY", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(TextFileFaults, AFileEndingInsideALineGetsItsLineEndBeforeTheFirstAppend) {
  WorkDir dir;
  const std::string torn = line(1) + "\r\n" + "U,GOLDENCITY10,12/20/96,07:54:45,PKZ598";
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "NEW\r\n"},
      {"old\r\n", "old\r\nNEW\r\n"},
      {"old\n", "old\nNEW\r\n"},
      {"old", "old\r\nNEW\r\n"},
      {"old\r", "old\r\nNEW\r\n"},  // cut between CR and LF
      {torn, torn + "\r\nNEW\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    WorkDir::write("A.001", c.before);
    TextFile untouched("A.001");
    untouched.open();
    untouched.close();
    EXPECT_EQ(WorkDir::read("A.001"), c.before) << "nothing appended, nothing changed";
    TextFile f("A.001");
    f.open();
    f.append("NEW");
    f.close();
    EXPECT_EQ(error_code(), 0);
    EXPECT_EQ(WorkDir::read("A.001"), c.after);
  }
}

// Ways for the disk to fill under a file: a small tmpfs (needs root), and
// a file size limit (for every user; a write beyond it fails as on a full
// disk).
enum class Filling { SmallDisk, SizeLimit };

struct FullDiskCase {
  const char* name;
  Filling filling;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kRoom = 16 * 1024;

class FullDisk : public testing::TestWithParam<FullDiskCase> {
 protected:
  void SetUp() override {
    if (GetParam().filling == Filling::SizeLimit) {
      path_ = "A.001";
      return;
    }
    disk_ = std::make_unique<SmallDisk>(dir_.path() + "/disk", kRoom);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->reason();
    path_ = "disk/A.001";
  }
  void TearDown() override { make_room(); }

  // Leaves room for kRoom bytes of the file (which must not exist yet).
  void fill() {
    if (disk_) return disk_->resize(kRoom);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit;
    limit.rlim_cur = kRoom;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  void make_room() {
    if (saved_) {
      setrlimit(RLIMIT_FSIZE, &*saved_);
      saved_.reset();
      signal(SIGXFSZ, SIG_DFL);
    }
    if (disk_ && disk_->mounted()) disk_->resize(1024 * 1024);
  }

  WorkDir dir_;
  std::unique_ptr<SmallDisk> disk_;
  std::optional<rlimit> saved_;
  std::string path_;
};

// Whether the disk fills while a chunk is written from an append, or at
// the close that writes the rest, the file ends with the last line written
// whole, and the next open appends on a line of its own.
TEST_P(FullDisk, TheFileKeepsWholeLinesOnlyAndTheNextStartGoesOnBehindThem) {
  // About 47 KiB, held until the close, and 140 KiB, written in chunks.
  for (int count : {1000, 3000}) {
    SCOPED_TRACE(count);
    unlink(path_.c_str());
    fill();
    TextFile f(path_);
    f.create();
    ASSERT_EQ(error_code(), 0);
    int failed_at = -1;
    for (int i = 0; i < count && failed_at < 0; ++i) {
      f.append(line(i));
      if (error_code() != 0) failed_at = i;
    }
    f.close();
    const int closed = error_code();
    if (count == 1000) {
      EXPECT_EQ(failed_at, -1) << "the lines are held until the close";
      EXPECT_NE(closed, 0) << "the close reports the full disk";
    } else {
      EXPECT_GE(failed_at, 0) << "an append reports the full disk";
    }
    make_room();

    const std::string kept = WorkDir::read(path_);
    std::size_t whole = 0;
    while (whole < static_cast<std::size_t>(count) && kept.starts_with(lines(0, whole + 1))) ++whole;
    EXPECT_EQ(kept, lines(0, whole)) << "the file ends in a whole line";
    EXPECT_GT(whole, 0u);
    EXPECT_LT(whole, static_cast<std::size_t>(count));

    TextFile next(path_);
    next.open();
    next.append("NEXT");
    next.close();
    EXPECT_EQ(error_code(), 0);
    EXPECT_EQ(WorkDir::read(path_), lines(0, whole) + "NEXT\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Fillings, FullDisk,
                         testing::Values(FullDiskCase{"SmallTmpfs", Filling::SmallDisk},
                                         FullDiskCase{"FileSizeLimit", Filling::SizeLimit}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
