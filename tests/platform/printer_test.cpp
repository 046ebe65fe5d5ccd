#include "platform/printer/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/base/error.h"
#include "support/scoped_env.h"
#include "support/work_dir.h"

namespace {

using namespace std::chrono_literals;
using plat::kPrinterReady;
using plat::kPrinterTimeOut;

// Prints bytes to a setting in the three steps, and gives the error code of
// the first step that failed (0 when none did).
int print(const std::string& setting, std::string_view bytes) {
  plat::PrintJob job(setting);
  job.open();
  if (plat::error_code()) return plat::error_code();
  job.write(bytes);
  if (plat::error_code()) return plat::error_code();
  job.close();
  return plat::error_code();
}

// A FIFO in the work directory, with this process as its reader while
// reader() is open.
struct Fifo {
  std::string path;
  plat::UniqueFd reader;
  explicit Fifo(std::string p) : path(std::move(p)) { mkfifo(path.c_str(), 0600); }
  void open_reader() { reader.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)); }
  std::string take() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(reader.get(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

TEST(PrinterPath, Status) {
  WorkDir dir;
  WorkDir::write("printer.txt", "old");
  mkdir("a-directory", 0755);
  Fifo without_reader("fifo-alone");
  Fifo with_reader("fifo-read");
  with_reader.open_reader();
  struct Case {
    const char* setting;
    uint8_t status;
  } cases[] = {
      {"printer.txt", kPrinterReady},
      {"not-there-yet.txt", kPrinterReady},          // created when printed to
      {"no-such-dir/printer.txt", kPrinterTimeOut},
      {"a-directory", kPrinterTimeOut},
      {"fifo-alone", kPrinterTimeOut},                // no one would read the page
      {"fifo-read", kPrinterReady},
      {"./lp", kPrinterReady},                        // a path, not the spooler
  };
  for (const Case& c : cases) EXPECT_EQ(plat::printer_status(c.setting), c.status) << c.setting;
  EXPECT_FALSE(WorkDir::exists("not-there-yet.txt")) << "the status creates nothing";
  EXPECT_EQ(WorkDir::read("printer.txt"), "old");
}

TEST(PrinterPath, APageIsAppendedAsItIs) {
  WorkDir dir;
  WorkDir::write("printer.txt", "first page\n\r");
  const std::string page = "-n $(rm -rf x) \xB3\xC4 line\n\rnext\n\r";
  EXPECT_EQ(print("printer.txt", page), 0);
  EXPECT_EQ(print("new.txt", page), 0);
  EXPECT_EQ(WorkDir::read("printer.txt"), "first page\n\r" + page);
  EXPECT_EQ(WorkDir::read("new.txt"), page);
}

TEST(PrinterPath, APageReachesAFifosReader) {
  WorkDir dir;
  Fifo fifo("fifo");
  fifo.open_reader();
  EXPECT_EQ(print("fifo", "page\n\r"), 0);
  EXPECT_EQ(fifo.take(), "page\n\r");
}

TEST(PrinterPath, FailuresOfTheJob) {
  WorkDir dir;
  mkdir("a-directory", 0755);
  Fifo alone("fifo-alone");
  EXPECT_EQ(print("a-directory", "x"), plat::kAccessDenied);
  EXPECT_EQ(print("no-such-dir/printer.txt", "x"), plat::kFileNotFound);
  EXPECT_EQ(print("fifo-alone", "x"), plat::kWriteFault);
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(plat::printer_status("/dev/full"), kPrinterReady);
    EXPECT_EQ(print("/dev/full", "x"), plat::kWriteFault) << "a device that fails the write";
  }
}

TEST(PrinterPath, ADeviceThatTakesNothingIsAWriteFault) {
  WorkDir dir;
  Fifo fifo("fifo");
  fifo.open_reader();  // and never read: the pipe fills up
  plat::PrintJob job("fifo");
  job.open();
  ASSERT_EQ(plat::error_code(), 0);
  job.write(std::string(1 << 20, 'x'));
  EXPECT_EQ(plat::error_code(), plat::kWriteFault);
}

TEST(PrinterPath, AReaderThatGoesAwayIsAWriteFaultNotTheEndOfTheProgram) {
  WorkDir dir;
  Fifo fifo("fifo");
  fifo.open_reader();
  plat::PrintJob job("fifo");
  job.open();
  ASSERT_EQ(plat::error_code(), 0);
  fifo.reader.reset();
  job.write("page");
  EXPECT_EQ(plat::error_code(), plat::kWriteFault);
}

TEST(PrinterPort, StatusFromTheStatusRegister) {
  // The register's bit 3 is set while there is no fault.
  struct Case {
    uint8_t reg;
    uint8_t status;
  } cases[] = {
      {0xD8, 0x90},  // idle parallel printer: selected, no fault
      {0x18, 0x90},  // a USB printer: only paper, select and fault bits
      {0x38, 0xB0},  // out of paper
      {0x08, 0x80},  // switched off line: not selected
      {0x10, 0x98},  // fault
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::status_of_port_register(c.reg), c.status) << std::hex << int{c.reg};
}

TEST(PrinterSpooler, StatusFromTheReport) {
  const std::string idle =
      "system default destination: office\n"
      "printer office is idle.  enabled since Mon 01 Jan 2024 09:00:00\n"
      "\tForm mounted:\n\tAlerts: none\n"
      "printer office2 disabled since Mon 01 Jan 2024 09:00:00 -\n\tPaused\n"
      "\tAlerts: paused\n"
      "printer busy now printing busy-12.  enabled since Mon 01 Jan 2024 09:00:00\n"
      "\tAlerts: media-empty-error media-needed\n"
      "printer gone is idle.  enabled since Mon 01 Jan 2024 09:00:00\n"
      "\tAlerts: offline-report\n"
      "office accepting requests since Mon 01 Jan 2024 09:00:00\n"
      "office2 not accepting requests since Mon 01 Jan 2024 09:00:00 -\n\tRejecting Jobs\n"
      "busy accepting requests since Mon 01 Jan 2024 09:00:00\n"
      "gone accepting requests since Mon 01 Jan 2024 09:00:00\n";
  struct Case {
    std::string report;
    const char* destination;
    uint8_t status;
  } cases[] = {
      {idle, "office", kPrinterReady},
      {idle, "", kPrinterReady},                 // the default destination
      {idle, "office/draft", kPrinterReady},     // an instance
      {idle, "office2", 0x88},                   // disabled and rejecting
      {idle, "busy", 0xB0},                      // out of paper
      {idle, "gone", 0x80},                      // off line
      {idle, "offi", kPrinterTimeOut},           // no such destination
      {"no system default destination\n", "", kPrinterTimeOut},
      {"", "office", kPrinterTimeOut},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::spooler_status(c.report, c.destination), c.status) << c.destination;
}

// Stand-in spooler commands on a PATH of their own, for the faults a real
// spooler does not show: a command that hangs, one that crashes, none.
class SpoolerFaults : public ::testing::Test {
 protected:
  SpoolerFaults() { env.set("PATH", dir.path()); }
  void stand_in(const std::string& name, const std::string& body) {
    const std::string path = dir.path() + "/" + name;
    WorkDir::write(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
  }
  // Sleeps far longer than any limit of the printer service.
  static constexpr const char* kHang = "exec /bin/sleep 60\n";
  static constexpr const char* kCrash = "kill -SEGV $$\n";
  static constexpr auto kWellBeforeTheHangEnds = 10s;

  WorkDir dir;
  ScopedEnv env;
};

TEST_F(SpoolerFaults, NoSpoolerIsNotReady) {
  for (const char* setting : {"lp", "lp:office", ""})
    EXPECT_EQ(plat::printer_status(setting), kPrinterTimeOut) << setting;
  EXPECT_EQ(print("lp", "page"), plat::kFileNotFound);
}

TEST_F(SpoolerFaults, AStatusCommandThatHangsOrCrashesIsNotReady) {
  for (const char* body : {kHang, kCrash}) {
    stand_in("lpstat", std::string("echo 'printer office is idle.  enabled'\n") +
                           "echo 'office accepting requests'\n" + body);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::printer_status("lp:office"), kPrinterTimeOut) << body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeTheHangEnds);
  }
}

TEST_F(SpoolerFaults, APrintCommandThatHangsOrCrashesIsAWriteFault) {
  for (const char* body : {kHang, kCrash}) {
    stand_in("lp", body);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(print("lp:office", "page"), plat::kWriteFault) << body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeTheHangEnds);
  }
}

}  // namespace
