// The file on disk: what may be opened at all, with each error code
// provoked for real, and create and build.
#include "platform/keyed/keyed_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/base/error.h"
#include "support/child_process.h"
#include "support/items_file.h"

namespace {

using plat::error_code;

// ---- Error codes, each provoked for real ----

TEST(KeyedFileErrors, MissingOrEmptyFileGives2) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, ".\\ITEMS.DAT");
  file.open();
  EXPECT_EQ(error_code(), plat::kFileNotFound);
  EXPECT_FALSE(file.is_open());
  WorkDir::write("ITEMS.DAT", "");
  file.open();
  EXPECT_EQ(error_code(), plat::kFileNotFound);
  file.create();  // the leading .\ is the current directory
  EXPECT_EQ(error_code(), 0);
  EXPECT_TRUE(WorkDir::exists("ITEMS.DAT"));
}

TEST(KeyedFileErrors, ADirectoryOfThatNameGives5) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  mkdir("ITEMS.DAT", 0755);
  file.open();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  file.create();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
}

TEST(KeyedFileErrors, AFileWithoutRightsGives5) {
  WorkDir dir;
  make_items_file();
  chmod(dir.path().c_str(), 0755);
  chmod("ITEMS.DAT", 0);  // not even its owner may read or write it
  int code = run_unprivileged(open_items_file);
  EXPECT_EQ(code, plat::kAccessDenied);
}

TEST(KeyedFileErrors, AnotherCopysExclusiveOpenGives5) {
  WorkDir dir;
  make_items_file();
  ChildProcess holder([](int report) {
    Rec rec{};
    plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
    file.open();
    ChildProcess::report(report, error_code());
    pause();
    return 0;
  });
  ASSERT_EQ(holder.next_report(), 0);
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.open();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  file.share();
  EXPECT_EQ(error_code(), plat::kAccessDenied);
  holder.kill();
  holder.wait();
  file.share();
  EXPECT_EQ(error_code(), 0);
}

TEST(KeyedFileErrors, NoDescriptorLeftGives4) {
  WorkDir dir;
  make_items_file();
  int code = run_in_child([] {
    // Use up every descriptor the limit allows.
    rlimit lim{16, 16};
    setrlimit(RLIMIT_NOFILE, &lim);
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    return open_items_file();
  });
  EXPECT_EQ(code, plat::kTooManyOpenFiles);
}

TEST(KeyedFileErrors, ABuildBlockedByDuplicatesGives40AndDropsNothing) {
  WorkDir dir;
  Rec rec{};
  plat::KeyedFile file(kDef, &rec, "ITEMS.DAT");
  file.create();
  file.clear();
  rec.name = "A";
  file.add();
  file.close();
  {
    Shell shell("ITEMS.DAT");
    shell.exec("DROP INDEX Items_KNAME");
    shell.exec("INSERT INTO Items SELECT 2, ID, NAME, GRP, TAG, TOTAL, WHEN_ + 1 FROM Items");
  }
  file.build();
  EXPECT_EQ(error_code(), plat::kDuplicateKey);
  EXPECT_EQ(Shell("ITEMS.DAT").value("SELECT count(*) FROM Items"), "2");
}

// ---- What is not a regular file ----

// A FIFO, a socket or a device at a data file's name, or a link to one, is
// refused at once, as a file that cannot be opened is, and never replaced.
TEST(KeyedFileErrors, WhatIsNotARegularFileGives5AtOnceAndIsNeverReplaced) {
  WorkDir dir;
  ASSERT_EQ(mkfifo("FIFO", 0644), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/SOCKET", dir.path().c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(symlink("FIFO", "LINK_TO_FIFO"), 0);
  ASSERT_EQ(symlink("/dev/null", "DEVICE"), 0);
  const char* names[] = {"FIFO", "SOCKET", "LINK_TO_FIFO", "DEVICE"};
  ChildProcess child([&](int report) {
    alarm(10);  // a blocking open ends the child instead of the test
    for (const char* name : names) {
      Rec rec{};
      plat::KeyedFile file(kDef, &rec, name);
      file.open();
      ChildProcess::report(report, error_code());
      file.share();
      ChildProcess::report(report, error_code());
      file.create();
      ChildProcess::report(report, error_code());
      file.build();
      ChildProcess::report(report, error_code());
    }
    return 0;
  });
  for (const char* name : names)
    for (const char* op : {"open", "share", "create", "build"}) EXPECT_EQ(child.next_report(), plat::kAccessDenied) << name << " " << op;
  EXPECT_EQ(child.wait(), 0) << "no open blocked";
  struct stat st;
  EXPECT_TRUE(lstat("FIFO", &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(lstat("SOCKET", &st) == 0 && S_ISSOCK(st.st_mode));
  EXPECT_TRUE(lstat("LINK_TO_FIFO", &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_TRUE(lstat("DEVICE", &st) == 0 && S_ISLNK(st.st_mode));
  ::close(sock);
}

// SQLite would open a journal beside the file to play it back: a FIFO there
// would block that open.
TEST(KeyedFileErrors, AJournalThatIsNotARegularFileGives5) {
  WorkDir dir;
  make_items_file();
  ASSERT_EQ(mkfifo("ITEMS.DAT-journal", 0644), 0);
  int code = run_in_child([] {
    alarm(10);
    return open_items_file();
  });
  EXPECT_EQ(code, plat::kAccessDenied);
  unlink("ITEMS.DAT-journal");
  EXPECT_EQ(run_in_child(open_items_file), 0);
}

// ---- A read-only file system ----

// Makes dir read-only for this process alone: a mount namespace of its own
// (inside a user namespace of its own for a user who is not root) and a
// read-only bind mount of dir over itself. False where the system allows
// neither.
bool make_read_only(const std::string& dir) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
         chdir(dir.c_str()) == 0;  // into the read-only mount
}

// Neither an existing file nor a file that the program would create can be
// written: ACCESS DENIED, never FILE NOT FOUND (which makes the start-up
// create the file).
TEST(KeyedFileErrors, AReadOnlyFileSystemGives5) {
  WorkDir dir;
  make_items_file();
  ASSERT_EQ(mkdir("EMPTY", 0755), 0);
  ChildProcess child([&](int report) {
    if (!make_read_only(dir.path())) {
      ChildProcess::report(report, -1);
      return 0;
    }
    ChildProcess::report(report, open_items_file());
    Rec rec{};
    plat::KeyedFile existing(kDef, &rec, "ITEMS.DAT");
    existing.create();
    ChildProcess::report(report, error_code());
    plat::KeyedFile missing(kDef, &rec, "EMPTY/ITEMS.DAT");
    missing.open();
    ChildProcess::report(report, error_code());
    missing.create();
    ChildProcess::report(report, error_code());
    return 0;
  });
  int64_t first = child.next_report();
  if (first == -1) GTEST_SKIP() << "no mount namespace here to make a directory read-only in";
  EXPECT_EQ(first, plat::kAccessDenied) << "open of a file there";
  EXPECT_EQ(child.next_report(), plat::kAccessDenied) << "create over a file there";
  EXPECT_EQ(child.next_report(), plat::kFileNotFound) << "open of a missing file";
  EXPECT_EQ(child.next_report(), plat::kAccessDenied) << "create of a missing file";
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(WorkDir::exists("EMPTY/ITEMS.DAT"));
}

}  // namespace
