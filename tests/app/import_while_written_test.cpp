// The import while the communications program goes on appending lines to
// TRANSFER.LOG, full screen and with --import: every line written at any
// moment is stored once, in this import or in the next, and archived.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "logproc/import.h"
#include "platform/headless/headless.h"
#include "support/data_files.h"
#include "support/run_tally.h"
#include "support/scripted_keys.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

std::string upload(const std::string& file) {
  return "U,WRITER,12/20/96,07:54:45," + file + ",1000,00:00:10,100,0,ZMODEM";
}

// Appends upload lines W0.ZIP, W1.ZIP, ... to TRANSFER.LOG as the
// communications program does: the log opened (made when missing), one line
// appended, closed; with the line's end written apart from its text when
// asked. It writes a line every few tens of microseconds, so that lines
// keep coming while the import reads, commits and deletes, until it is
// stopped.
class LogWriter {
 public:
  explicit LogWriter(bool end_apart)
      : thread_([this, end_apart] {
          while (!stop_) {
            const std::string text = upload("W" + std::to_string(written_) + ".ZIP");
            int fd = ::open("TRANSFER.LOG", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            const std::string whole = text + "\r\n";
            const bool ok = end_apart ? ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                                            ::write(fd, "\r\n", 2) == 2
                                      : ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
            ::close(fd);
            if (ok) ++written_;
            std::this_thread::sleep_for(std::chrono::microseconds(30));
          }
        }) {}
  ~LogWriter() { stop(); }
  // Stops after the line being written: how many were.
  int stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> written_{0};
  std::thread thread_;
};

void full_screen_import() {
  plat::HeadlessSession session;
  ScriptedKeys none;
  DataFiles files;
  PROCESSLOG();
}

void command_import() {
  const TallyRun r = run_tally("--import");
  EXPECT_EQ(r.exit, 0) << r.err;
}

TEST(ImportWhileWritten, EveryLineAppendedAtAnyMomentIsStoredOnceInThisImportOrTheNext) {
  struct Case {
    const char* what;
    std::function<void()> import;
    bool end_apart;
  } cases[] = {
      {"full screen", full_screen_import, false},
      {"--import", command_import, false},
      {"full screen, each line's end written apart", full_screen_import, true},
      {"--import, each line's end written apart", command_import, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    WorkDir::write("TALLY.CFG", "");
    // Enough lines waiting for a batch that takes a while to commit.
    constexpr int kWaiting = 20000;
    std::string log;
    for (int i = 0; i < kWaiting; ++i) log += upload("L" + std::to_string(i) + ".ZIP") + "\r\n";
    WorkDir::write("TRANSFER.LOG", log);

    LogWriter writer(c.end_apart);
    c.import();
    const int written = writer.stop();
    ASSERT_GT(written, 0);
    // What came after the log was taken aside waits for the next import.
    if (WorkDir::exists("TRANSFER.LOG")) c.import();

    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG"));
    EXPECT_FALSE(WorkDir::exists("TRANSFER.LOG.importing"));
    const std::string total = std::to_string(kWaiting + written);
    EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(*) FROM XferFile"), total + "\n") << written << " written";
    EXPECT_EQ(sql_rows("XferFile.DAT", "SELECT count(DISTINCT S12FNAME) FROM XferFile"), total + "\n");
    EXPECT_EQ(sql_rows("XferBBS.DAT", "SELECT ILNBRUL FROM XferBBS"), total + "\n");
    const std::string archive = WorkDir::read("TRANSFER.001");
    EXPECT_EQ(static_cast<std::size_t>(std::count(archive.begin(), archive.end(), '\n')),
              static_cast<std::size_t>(kWaiting + written))
        << "every line archived once";
  }
}

}  // namespace
