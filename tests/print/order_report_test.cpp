/*
 * Checks the printed order page and the way RPRINTORDER delivers it. The page is built by
 * order_page from the global Order, which golden_order fills with fixed values, so the output can
 * be compared byte for byte with a stored page. The delivery tests then send that page to a plain
 * file, a directory, a device that fails on writing and a real spooler, and look at the windows
 * shown, the bytes received and RecordAction.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "platform/base/values.h"
#include "print/order_form.h"
#include "support/fresh_core.h"
#include "support/program_exit.h"
#include "support/cups_server.h"
#include "support/scoped_env.h"
#include "support/screen_fixture.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The order of the golden page: every value at its printed width or
// shorter, and entries that look like options or shell words.
void golden_order() {
  Order = OrderValues{};
  Order.name = "Pat Example";
  Order.address1 = "1234 Sample Street, Building 7B";
  Order.address2 = "-n $(echo Apartment) 4";
  Order.city = "Exampleton";
  Order.state = "hs";
  Order.zip = "00000-1111";
  Order.phone = "--help 555-0100";
  Order.date = plat::date_value(1994, 3, 27);
  Order.cpu = "386SX";
  Order.disk = "5.25\"";
  Order.quantity = 3;
  // The amounts settle over several passes, so a single one could leave outdated totals on the
  // page.
  for (int i = 0; i < 3; ++i) compute_order();
}

TEST(OrderPage, MatchesTheGoldenPage) {
  golden_order();
  const std::string page = order_page();
  EXPECT_EQ(page, fixture_bytes("print/order_page.golden"));
  // Every line ends in line feed and carriage return, and fits the paper.
  std::size_t start = 0;
  // Moves past both end characters with end + 2. The length checked against 80 leaves them out.
  for (std::size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 2) {
    EXPECT_EQ(page.substr(end, 2), "\n\r");
    EXPECT_LE(end - start, 80u);
  }
  // The scan stops exactly at the end of the page, so there is no text after the last line end.
  EXPECT_EQ(start, page.size());
}

TEST(OrderPage, ValuesAreCutToTheirPrintedWidths) {
  golden_order();
  Order.name = std::string(40, 'N');
  Order.state = "ABCDEFGHIJKLMNOPQRST";
  const std::string page = order_page();
  EXPECT_NE(page.find(std::string(31, 'N') + " "), std::string::npos);
  // The check above would also match the end of an uncut run of 40, since that too has 31 letters
  // before a blank. Finding no run of 32 proves the cut.
  EXPECT_EQ(page.find(std::string(32, 'N')), std::string::npos);
  EXPECT_NE(page.find("ABCDEFGHIJ  ZIP: 00000-1111"), std::string::npos);
}

TEST(OrderPage, TheShippedPlainTextCopyHasEveryLabel) {
  std::ifstream in(TALLY_SOURCE_DIR "/help/TALLY.FRM");
  std::ostringstream copy;
  copy << in.rdbuf();
  // A file that cannot be opened gives an empty copy; stopping here reports that once instead of
  // failing for each label.
  ASSERT_FALSE(copy.str().empty());
  for (const char* label :
       {"Please Send Disk Size:", "Price:", "Quantity:", "Subtotal:", "+ Tax:", "TOTAL ENCLOSED:",
        "Please ship my order to the following address:", "Name:", "Address Line 1:",
        "Address Line 2:", "City:", "ST/Country:", "ZIP:", "Telephone #:", "Order Date:",
        "Your CPU:", "Mail this order form, along with your check or money order, to:"})
    EXPECT_NE(copy.str().find(label), std::string::npos) << label;
  golden_order();
  const std::string page = order_page();
  for (std::string_view line : {kOrderTitle, std::string_view("Tally Order Desk")}) {
    EXPECT_NE(copy.str().find(line), std::string::npos) << line;
    EXPECT_NE(page.find(line), std::string::npos) << line;
  }
}

class PrintOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    golden_order();
    // Starts from a value other than None, so that the change made by RPRINTORDER can be seen.
    RecordAction = RecordActions::Change;
  }
  WorkDir dir;
  ScopedEnv env;
  plat::HeadlessSession session;
  FreshCore core;
};

TEST_F(PrintOrderTest, AReadyPrinterGetsThePage) {
  env.set("TALLY_PRINTER", dir.path() + "/printer.txt");
  ScriptedKeys keys;
  RPRINTORDER();
  EXPECT_TRUE(keys.screens().empty()) << "no window";
  EXPECT_EQ(WorkDir::read("printer.txt"), fixture_bytes("print/order_page.golden"));
  EXPECT_EQ(RecordAction, RecordActions::None);
}

TEST_F(PrintOrderTest, ACancelledCheckPrintsNothing) {
  mkdir("a-directory", 0755);
  env.set("TALLY_PRINTER", dir.path() + "/a-directory");
  ScriptedKeys keys{key::Right, key::Enter};
  RPRINTORDER();
  EXPECT_EQ(keys.screens().size(), 2u);
  // Cancelling also sets the action to None, just as a finished print does.
  EXPECT_EQ(RecordAction, RecordActions::None);
}

TEST_F(PrintOrderTest, AFailedPrintJobEndsInTheErrorWindow) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  env.set("TALLY_PRINTER", "/dev/full");  // opens at once, fails every write
  // The device passes the readiness check, so no warning comes up and the single key answers the
  // error window.
  ScriptedKeys keys{'x'};
  int code = exit_code_of([&] { RPRINTORDER(); });
  EXPECT_EQ(code, 1);
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_EQ(s.text(18, 26, 30), plat::pad("WRITE FAULT", 30));
  EXPECT_EQ(s.text(19, 26, 30), std::string(30, ' ')) << "no location tag";
}

TEST_F(PrintOrderTest, ThroughARealSpooler) {
  CupsServer cups;
  if (!cups.started()) GTEST_SKIP() << "no print spooler can be started here: " << cups.why();
  ASSERT_TRUE(cups.add_printer("orders"));
  env.set("TALLY_PRINTER", "lp:orders");
  ScriptedKeys keys;
  RPRINTORDER();
  EXPECT_TRUE(keys.screens().empty()) << "no window";
  const std::string golden = fixture_bytes("print/order_page.golden");
  // The spooler delivers the job in its own time, so the test waits for the expected number of
  // bytes rather than reading at once.
  EXPECT_EQ(cups.wait_for_output("orders", golden.size()), golden);

  // A destination that takes no jobs reads as not ready.
  ASSERT_TRUE(cups.admin("cupsreject", {"orders"}));
  // Right and Enter pick the cancelling choice of the warning window, hence the two screens.
  ScriptedKeys cancel{key::Right, key::Enter};
  RPRINTORDER();
  EXPECT_EQ(cancel.screens().size(), 2u) << "the warning window";
}

}  // namespace
