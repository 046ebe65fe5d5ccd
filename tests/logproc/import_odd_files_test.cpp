// The import meeting a log or an archive that is no plain file, and an
// archive on a disk that fills: nothing waits, nothing that is no file is
// deleted, and the archive holds whole log lines only.
#include "logproc/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/base/program.h"
#include "platform/ui/stop.h"
#include "platform/base/values.h"
#include "support/child_process.h"
#include "support/data_files.h"
#include "support/scripted_keys.h"
#include "support/small_disk.h"
#include "support/work_dir.h"

namespace {

std::string upload(int i) {
  return "U,GOLDENCITY10,12/20/96,07:54:45,PKZ" + std::to_string(i) + ".ZIP,1000,00:00:10,100,0,ZMODEM";
}

std::string log_of(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += upload(i) + "\r\n";
  return log;
}

bool is_fifo(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

// What a run of the import in a child process showed; the child has five
// seconds, so that an open that waits ends it (SIGALRM) instead of hanging
// the test.
struct Outcome {
  int exit = -1;               // the child's exit code; -14 when it waited
  int program_exit = -1;       // the code the import ended the program with
  std::string window_text;     // the error window's two lines, when it showed
  std::vector<std::string> stops;
  int64_t transfers = -1;
};

Outcome import_in_child() {
  Outcome out;
  ChildProcess child([](int report) {
    alarm(5);
    plat::HeadlessSession session;
    std::vector<std::string> stops;
    plat::set_stop_handler([&](std::string_view m) { stops.emplace_back(m); });
    ScriptedKeys keys;
    keys.on_wait('x');
    int code = -1;
    {
      DataFiles files;
      try {
        PROCESSLOG();
      } catch (const plat::ProgramExit& e) {
        code = e.code;
      }
    }
    ChildProcess::report(report, code);
    // The error window's text and location lines, as bytes in numbers.
    std::string shown = keys.screens().empty() ? std::string()
                                               : keys.screens()[0].text(18, 26, 30) + "|" +
                                                     keys.screens()[0].text(19, 26, 30);
    ChildProcess::report(report, static_cast<int64_t>(shown.size()));
    for (char c : shown) ChildProcess::report(report, static_cast<unsigned char>(c));
    ChildProcess::report(report, static_cast<int64_t>(stops.size()));
    for (const std::string& s : stops) {
      ChildProcess::report(report, static_cast<int64_t>(s.size()));
      for (char c : s) ChildProcess::report(report, static_cast<unsigned char>(c));
    }
    DataFiles files;
    ChildProcess::report(report, XferFile.records());
    return 0;
  });
  auto text = [&] {
    std::string s(static_cast<std::size_t>(std::max<int64_t>(child.next_report(), 0)), ' ');
    for (char& c : s) c = static_cast<char>(child.next_report());
    return s;
  };
  out.program_exit = static_cast<int>(child.next_report());
  out.window_text = text();
  for (int64_t n = child.next_report(); n > 0; --n) out.stops.push_back(text());
  out.transfers = child.next_report();
  out.exit = child.wait();
  return out;
}

TEST(ImportOddFiles, AFifoAsTheLogIsRefusedAtOnceWithTheErrorWindowAndStays) {
  WorkDir dir;
  ASSERT_EQ(mkfifo("TRANSFER.LOG", 0644), 0);
  const Outcome out = import_in_child();
  ASSERT_EQ(out.exit, 0) << "-14 means the import waited in an open";
  EXPECT_EQ(out.program_exit, 1);
  EXPECT_EQ(out.window_text, plat::pad("ACCESS DENIED", 30) + "|" + plat::pad("FILEXIST/45", 30));
  EXPECT_TRUE(is_fifo("TRANSFER.LOG"));
  EXPECT_FALSE(WorkDir::exists("TRANSFER.001")) << "nothing was imported";
}

TEST(ImportOddFiles, AFifoAsTheArchiveStopsWithTheErrorAndTheLogStays) {
  WorkDir dir;
  ASSERT_EQ(mkfifo("TRANSFER.001", 0644), 0);
  WorkDir::write("TRANSFER.LOG", log_of(3000));  // more than a FIFO holds
  const Outcome out = import_in_child();
  ASSERT_EQ(out.exit, 0) << "-14 means the import waited";
  EXPECT_EQ(out.program_exit, -1) << "the import goes on after the stop box";
  EXPECT_EQ(out.stops, std::vector<std::string>{"ERROR() 5 ACCESS DENIED"});
  EXPECT_EQ(out.transfers, 3000);
  EXPECT_TRUE(is_fifo("TRANSFER.001"));
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log_of(3000));
}

TEST(ImportOddFiles, ALogThatCannotBeReadStaysForTheNextStart) {
  WorkDir dir;
  // A regular file whose every read fails with an I/O error.
  ASSERT_EQ(symlink("/proc/self/mem", "TRANSFER.LOG"), 0);
  const Outcome out = import_in_child();
  ASSERT_EQ(out.exit, 0);
  EXPECT_EQ(out.stops, std::vector<std::string>{"ERROR() 91 DISK ERROR"});
  struct stat st;
  EXPECT_EQ(lstat("TRANSFER.LOG", &st), 0) << "the log is kept";
}

// The lines of a file, each with its line end taken off; a last line
// without one is marked.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + " <no line end>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(ImportOddFiles, AnArchiveOnAFullDiskHoldsWholeLinesAndTheNextStartGoesOnBehindThem) {
  WorkDir dir;
  SmallDisk disk(dir.path() + "/disk", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  ASSERT_EQ(symlink("disk/TRANSFER.001", "TRANSFER.001"), 0);
  const int count = 3000;  // about 250 KiB of archive
  WorkDir::write("TRANSFER.LOG", log_of(count));
  plat::HeadlessSession session;
  std::vector<std::string> stops;
  plat::set_stop_handler([&](std::string_view m) { stops.emplace_back(m); });
  auto run = [] {
    ScriptedKeys none;
    DataFiles files;
    PROCESSLOG();
  };

  run();
  ASSERT_EQ(stops.size(), 1u) << "the full disk is reported";
  EXPECT_TRUE(stops[0].starts_with("ERROR() ")) << stops[0];
  EXPECT_TRUE(WorkDir::exists("TRANSFER.LOG")) << "the log stays for the next start";
  const std::vector<std::string> first = lines_of(WorkDir::read("TRANSFER.001"));
  ASSERT_FALSE(first.empty());
  ASSERT_LT(first.size(), static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], upload(static_cast<int>(i)));

  // Room again: the next start archives the whole log behind those lines.
  disk.resize(1024 * 1024);
  run();
  plat::set_stop_handler(nullptr);
  EXPECT_EQ(stops.size(), 1u);
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
  const std::vector<std::string> archive = lines_of(WorkDir::read("TRANSFER.001"));
  ASSERT_EQ(archive.size(), first.size() + count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(archive[first.size() + i], upload(i));
}

}  // namespace

namespace {

// Esc in the stop box of the full disk ends the program inside the batch:
// the batch rolls back, so that no transfer is stored whose line the archive
// may not hold, and the log stays under its name.
TEST(ImportOddFiles, EndingTheProgramInTheStopBoxOfAFullArchiveStoresNothingOfTheRun) {
  WorkDir dir;
  SmallDisk disk(dir.path() + "/disk", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  ASSERT_EQ(symlink("disk/TRANSFER.001", "TRANSFER.001"), 0);
  WorkDir::write("TRANSFER.LOG", log_of(3000));
  int exit_code = -1;
  {
    plat::HeadlessSession session;
    plat::set_stop_handler([](std::string_view) { plat::halt(1); });
    ScriptedKeys none;
    try {
      DataFiles files;
      PROCESSLOG();
    } catch (const plat::ProgramExit& e) {
      exit_code = e.code;
    }
    plat::set_stop_handler(nullptr);
  }
  EXPECT_EQ(exit_code, 1);
  DataFiles files;
  EXPECT_EQ(XferFile.records(), 0);
  EXPECT_EQ(XferBBS.records(), 0);
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log_of(3000));
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG.importing"));
}

}  // namespace
