// tally --import: the full-screen import's results without the screen, its
// summary line and exit code, a kill at any moment, no terminal at all, and
// a progress line only where standard error is a terminal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "logproc/import.h"
#include "logproc/log_format.h"
#include "platform/headless/headless.h"
#include "support/child_process.h"
#include "support/data_files.h"
#include "support/fixture_log.h"
#include "support/run_tally.h"
#include "support/scripted_keys.h"
#include "support/small_disk.h"
#include "support/sql_rows.h"
#include "support/stored_set.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// A directory of the work directory where Tally may work, with a log.
void prepare(const std::string& dir, const std::string& log) {
  fs::create_directory(dir);
  WorkDir::write(dir + "/TALLY.CFG", "");
  WorkDir::write(dir + "/TRANSFER.LOG", log);
}

// Runs f with dir as the current directory.
template <class F>
auto in(const std::string& dir, F f) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } restore{back};
  return f();
}

void full_screen_import() {
  plat::HeadlessSession session;
  ScriptedKeys none;
  DataFiles files;
  PROCESSLOG();
}

// The summary line expected after the import of log into dir: the counts
// follow from the log's lines and what the files hold.
std::string summary(const std::string& what, const std::string& dir, const std::string& log) {
  int lines = 0, transfer_lines = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line); ++lines) transfer_lines += REC_ID(line) == 1;
  const int bbss = std::stoi(sql_rows(dir + "/XferBBS.DAT", "SELECT count(*) FROM XferBBS"));
  const int stored = std::stoi(sql_rows(dir + "/XferFile.DAT", "SELECT count(*) FROM XferFile"));
  return what + ": " + std::to_string(lines) + " lines read, " + std::to_string(bbss) + " new BBSs, " +
         std::to_string(stored) + " new transfers, " + std::to_string(transfer_lines - stored) + " duplicates, " +
         std::to_string(lines - transfer_lines) + " filtered\n";
}

TEST(ImportCommand, StoresExactlyWhatTheFullScreenImportStores) {
  WorkDir root;
  const std::string log = fixture_log(1500, 5);
  prepare("screen", log);
  prepare("command", log);
  in("screen", full_screen_import);
  const TallyRun r = in("command", [] { return run_tally("--import"); });
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* file : {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL"}) {
    SCOPED_TRACE(file);
    const std::string screen = whole_data_file(std::string("screen/") + file);
    EXPECT_FALSE(screen.empty());
    EXPECT_EQ(whole_data_file(std::string("command/") + file), screen);
  }
  EXPECT_EQ(WorkDir::read("command/TRANSFER.001"), log);
  EXPECT_EQ(WorkDir::read("screen/TRANSFER.001"), log);
  EXPECT_FALSE(WorkDir::exists("command/TRANSFER.LOG"));
  EXPECT_FALSE(WorkDir::exists("screen/TRANSFER.LOG"));
  EXPECT_EQ(r.out, summary("TRANSFER.LOG imported", "command", log));
}

TEST(ImportCommand, KilledAtRandomMomentsAndRunAgainLosesAndDoublesNothing) {
  WorkDir root;
  const std::string log = fixture_log(60000, 9);
  prepare("clean", log);
  prepare("killed", log);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(in("clean", [] { return run_tally("--import"); }).exit, 0);
  const auto run_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began);

  in("killed", [&] {
    // A run that is not killed imports the whole log: the directory is made
    // again, so that the kills that count all fall on one import.
    const auto start_over = [&] {
      fs::current_path("..");
      fs::remove_all("killed");
      prepare("killed", log);
      fs::current_path("killed");
    };
    EXPECT_EQ(kill_at_random_moments("--import", run_ns, 6, 13, start_over), 6);
    TallyRun last = run_tally("--import");
    EXPECT_EQ(last.exit, 0) << last.err;
  });

  EXPECT_FALSE(WorkDir::exists("killed/TRANSFER.LOG"));
  const std::string transfers = stored_transfers("clean");
  ASSERT_FALSE(transfers.empty());
  EXPECT_EQ(stored_transfers("killed"), transfers) << "no transfer lost or doubled";
  EXPECT_EQ(bbs_statistics("killed"), bbs_statistics("clean")) << "no transfer counted twice";
  // Every line is in the archive, in order, at least once: a killed run's
  // lines come again in the next run.
  const std::string archive = WorkDir::read("killed/TRANSFER.001");
  EXPECT_TRUE(archive.ends_with(log)) << "the last run archives the whole log";
  // Any other line is one a kill cut off while it was written, completed
  // with its line end by the next run: the start of a line of the log.
  std::set<std::string> log_lines, archive_lines;
  for (auto [text, lines] : {std::pair{&log, &log_lines}, std::pair{&archive, &archive_lines}}) {
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) lines->insert(line.substr(0, line.find('\r')));
  }
  for (const std::string& line : archive_lines) {
    if (log_lines.contains(line)) continue;
    auto longer = log_lines.lower_bound(line);
    EXPECT_TRUE(longer != log_lines.end() && longer->starts_with(line)) << "not from the log: " << line;
  }
  const std::vector<int64_t> numbers = unique_numbers("killed");
  EXPECT_EQ(std::set<int64_t>(numbers.begin(), numbers.end()).size(), numbers.size()) << "no number twice";
  EXPECT_GT(next_number("killed"), numbers.back()) << "the counter is ahead of every number";
}

TEST(ImportCommand, NeedsNoTerminalAtAll) {
  WorkDir root;
  const std::string log = fixture_log(300, 2);
  prepare("d", log);
  // No controlling terminal, no TERM, standard input from /dev/null.
  const TallyRun r = in("d", [] { return run_tally("--import", "env -u TERM setsid -w"); });
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress line where nobody looks";
  EXPECT_EQ(r.out, summary("TRANSFER.LOG imported", "d", log));
  EXPECT_EQ(WorkDir::read("d/TRANSFER.001"), log);
}

// Runs `tally --import` with standard error on a new pseudo-terminal and
// returns what the terminal received.
std::string import_on_a_terminal() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pty";
  const std::string slave_name = ::ptsname(master);
  ChildProcess child([&](int) {
    ::setsid();
    int slave = ::open(slave_name.c_str(), O_RDWR);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(slave, 2);
    ::execl(TALLY_BINARY, "tally", "--import", static_cast<char*>(nullptr));
    return 127;
  });
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
  ::close(master);
  EXPECT_EQ(child.wait(), 0);
  return seen;
}

TEST(ImportCommand, OnATerminalAProgressLineIsShownAndClearedAtTheEnd) {
  WorkDir root;
  const std::string log = fixture_log(60000, 4);
  prepare("d", log);
  const std::string seen = in("d", import_on_a_terminal);
  EXPECT_TRUE(seen.starts_with("\rTRANSFER.LOG: ")) << seen.substr(0, 80);
  EXPECT_NE(seen.find(" lines read, "), std::string::npos);
  EXPECT_TRUE(seen.ends_with("\r\033[K")) << "the line is cleared for the summary";
  EXPECT_EQ(seen.find('\n'), std::string::npos) << "one line, rewritten";
  EXPECT_EQ(WorkDir::read("d/.out"), summary("TRANSFER.LOG imported", "d", log)) << "the summary on standard output";
}

// A file error: the error text on standard error, exit code 1, and the log
// and every file as they were.
TEST(ImportCommand, AFileErrorIsPrintedAndKeepsTheLog) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* err;
  } cases[] = {
      {"the archive cannot be opened", [] { fs::create_directory("TRANSFER.001"); },
       "tally: ERROR() 5 ACCESS DENIED\n"},
      {"a data file is not ours", [] { WorkDir::write("XferFile.DAT", std::string(3000, 'x')); },
       "tally: NOT A DATA FILE\n"},
      {"the log is no file", [] { fs::remove("TRANSFER.LOG"), fs::create_directory("TRANSFER.LOG"); },
       "tally: ACCESS DENIED at FILEXIST/45\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    const std::string log = fixture_log(50, 3);
    WorkDir::write("TALLY.CFG", "");
    WorkDir::write("TRANSFER.LOG", log);
    c.damage();
    const std::string xfer_file = WorkDir::read("XferFile.DAT");  // empty when not there
    TallyRun r = run_tally("--import");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    if (!fs::is_directory("TRANSFER.LOG")) {
      EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
    }
    // Nothing imported: no transfer stored, a file not ours left as it was.
    if (xfer_file.empty()) {
      EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile"), "0\n");
    } else {
      EXPECT_TRUE(WorkDir::read("XferFile.DAT") == xfer_file);
    }
  }
}

TEST(ImportCommand, WithoutALogItSaysSoAndEndsWith0) {
  WorkDir dir;
  WorkDir::write("TALLY.CFG", "");
  TallyRun r = run_tally("--import");
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "TRANSFER.LOG: no log to import\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(WorkDir::exists("TRANSFER.001"));
}

}  // namespace

namespace {

// A stop inside the import without a screen ends the program, as Esc in the
// stop box would: the batch rolls back instead of being committed by the
// program's end, so that no transfer is stored whose line the archive may
// not hold, and the log stays whole for the next import.
TEST(ImportCommand, AStopInsideTheImportStoresNothingOfTheRunAndKeepsTheLog) {
  WorkDir dir;
  SmallDisk disk(dir.path() + "/disk", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  ASSERT_EQ(::symlink("disk/TRANSFER.001", "TRANSFER.001"), 0);
  const std::string log = fixture_log(3000, 7);  // more than the disk holds
  prepare(".", log);

  const TallyRun stopped = run_tally("--import");
  EXPECT_EQ(stopped.exit, 1);
  EXPECT_TRUE(stopped.err.starts_with("tally: ERROR() ")) << stopped.err;
  EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile"), "0\n") << "nothing of the run";
  EXPECT_EQ(sql_rows("XferBBS.DAT", "SELECT count(*) FROM XferBBS"), "0\n");
  EXPECT_EQ(WorkDir::read("TRANSFER.LOG"), log);
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG.importing"));

  // Room again: the next import stores the whole log.
  disk.resize(1024 * 1024);
  const TallyRun again = run_tally("--import");
  EXPECT_EQ(again.exit, 0) << again.err;
  EXPECT_EQ(again.out, summary("TRANSFER.LOG imported", ".", log));
  EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
}

}  // namespace

namespace {

// An ending signal from outside while --import works: the run ends at once,
// the data files hold whole batches only (nothing of the run, or all of a
// batch committed just before), and the next import stores exactly what
// one clean import stores.
TEST(ImportCommand, AnEndingSignalInsideTheImportLeavesWholeBatchesForTheNextImport) {
  WorkDir root;
  const std::string log = fixture_log(60000, 11);
  prepare("clean", log);
  ASSERT_EQ(in("clean", [] { return run_tally("--import"); }).exit, 0);
  const std::string transfers = stored_transfers("clean");

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int ended = 0;
    // A run that ends before the signal lands is started over, a few times.
    for (int attempt = 0; attempt < 5 && ended != -sig; ++attempt) {
      fs::remove_all("killed");
      prepare("killed", log);
      in("killed", [&] {
        ChildProcess child([](int report) {
          for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
          ChildProcess::report(report, ::getpid());
          int null = ::open("/dev/null", O_RDWR);
          for (int fd : {0, 1, 2}) ::dup2(null, fd);
          ::execl(TALLY_BINARY, "tally", "--import", static_cast<char*>(nullptr));
          return 127;
        });
        const auto pid = static_cast<pid_t>(child.next_report());
        // Once the first lines are archived the batch is open.
        const auto archived = [] {
          std::error_code error;
          const auto size = fs::file_size("TRANSFER.001", error);
          return !error && size > 0;
        };
        while (ended == 0 && !archived())
          if (child.wait_for(std::chrono::milliseconds(1), ended) && ended == 0) ended = 1;
        if (ended == 0) {
          ::kill(pid, sig);
          ended = child.wait();
        }
      });
    }
    ASSERT_EQ(ended, -sig) << "the signal ended the run";
    // What a killed batch left is rolled back when the file is next opened
    // for writing, as the next run would.
    for (const char* file : {"killed/XferFile.DAT", "killed/XferBBS.DAT"})
      EXPECT_EQ(sql_exec(file, "SELECT count(*) FROM sqlite_master"), 0) << file;
    const std::string after_signal = stored_transfers("killed");
    EXPECT_TRUE(after_signal.empty() || after_signal == transfers) << "whole batches only";
    EXPECT_TRUE(WorkDir::exists("killed/TRANSFER.LOG") || WorkDir::exists("killed/TRANSFER.LOG.importing"))
        << "the log stays";
    EXPECT_EQ(in("killed", [] { return run_tally("--import"); }).exit, 0);
    EXPECT_EQ(stored_transfers("killed"), transfers);
    EXPECT_EQ(bbs_statistics("killed"), bbs_statistics("clean"));
    EXPECT_FALSE(WorkDir::exists("killed/TRANSFER.LOG"));
    EXPECT_FALSE(WorkDir::exists("killed/TRANSFER.LOG.importing"));
  }
}

}  // namespace
