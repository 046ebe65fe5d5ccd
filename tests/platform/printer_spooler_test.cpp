// The printer service against a real print spooler of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/error.h"
#include "platform/printer/printer.h"
#include "support/cups_server.h"

namespace {

using plat::kPrinterReady;

// GoogleTest builds a new fixture for each test, so every test has its own CupsServer member and
// adds the office queue again.
class RealSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running, so a machine without a
    // spooler reports no failure.
    if (!cups.started()) GTEST_SKIP() << "no print spooler can be started here: " << cups.why();
    ASSERT_TRUE(cups.add_printer("office"));
  }
  CupsServer cups;
};

TEST_F(RealSpooler, ThePageArrivesByteForByte) {
  // Text like an option, a shell substitution, bytes above 0x7F and line ends in \n\r order would
  // each show if a shell or a text conversion touched the page.
  const std::string page = "-o raw $(touch x) \xB3\xC4 \n\rsecond line\n\r";
  ASSERT_EQ(plat::printer_status("lp:office"), kPrinterReady);
  plat::PrintJob job("lp:office");
  job.open();
  ASSERT_EQ(plat::error_code(), 0);
  job.write(page);
  ASSERT_EQ(plat::error_code(), 0);
  job.close();
  ASSERT_EQ(plat::error_code(), 0);
  // The spooler prints after the job has been handed over, so the output is waited for, up to the
  // page's full length.
  EXPECT_EQ(cups.wait_for_output("office", page.size()), page);
}

TEST_F(RealSpooler, ADisabledOrRejectingDestinationIsNotReady) {
  ASSERT_TRUE(cups.admin("cupsdisable", {"office"}));
  // Only the selected bit must be clear; other status bits may be set.
  EXPECT_EQ(plat::printer_status("lp:office") & plat::kPrinterSelected, 0);
  ASSERT_TRUE(cups.admin("cupsenable", {"office"}));
  EXPECT_EQ(plat::printer_status("lp:office"), kPrinterReady);

  ASSERT_TRUE(cups.admin("cupsreject", {"office"}));
  EXPECT_NE(plat::printer_status("lp:office"), kPrinterReady);
  plat::PrintJob job("lp:office");
  job.open();
  job.write("page");
  job.close();
  // The code is read only after close, so the refusal must still show at the last step.
  EXPECT_EQ(plat::error_code(), plat::kWriteFault) << "the spooler refuses the job";

  ASSERT_TRUE(cups.admin("cupsaccept", {"office"}));
  EXPECT_EQ(plat::printer_status("lp:office"), kPrinterReady);
}

TEST_F(RealSpooler, PlainLpIsTheDefaultDestination) {
  EXPECT_EQ(plat::printer_status("lp:nowhere"), plat::kPrinterTimeOut);
  EXPECT_EQ(plat::printer_status("lp"), plat::kPrinterTimeOut) << "no default yet";
  ASSERT_TRUE(cups.admin("lpadmin", {"-d", "office"}));
  for (const char* setting : {"lp", "lp:", ""})
    EXPECT_EQ(plat::printer_status(setting), kPrinterReady) << setting;

  plat::PrintJob job("");
  job.open();
  job.write("default page");
  job.close();
  EXPECT_EQ(plat::error_code(), 0);
  // 12 is the length of "default page".
  EXPECT_EQ(cups.wait_for_output("office", 12), "default page");
}

}  // namespace
