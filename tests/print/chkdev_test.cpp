/*
 * Exercises CHKDEV_, which checks a named printer and, when it is not ready, keeps a warning
 * window up until the check succeeds (1) or the user cancels (0). The printer is chosen through
 * the TALLY_PRINTER variable: a plain file path counts as ready, a directory as not ready. Keys
 * come from a script, and a copy of the screen is kept for each key handed out, so an index into
 * screens() tells what was visible just before that key took effect. The plain tests at the start
 * check name lookup and status decoding without a window.
 */
#include "print/chkdev.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/headless/headless.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/printer/printer.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"
#include "support/fresh_core.h"
#include "support/scoped_env.h"
#include "support/screen_block.h"
#include "support/screen_fixture.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The warning window stands at row 2, column 3; its choices on screen row 18.
constexpr int kChoiceRow = 18, kTryAgainCol = 8, kCancelCol = 27;
constexpr uint8_t kBackground = 0x70;

// The 39 columns are the exact length of the sentence, so whatever surrounds it on row 7 does not
// affect the comparison.
bool shows_warning(const plat::ScreenModel& s) {
  return s.text(7, 6, 39) == "There is no response from your printer.";
}

// Keys that let the test act on the printer just before a key is handed out.
class KeysThen : public ScriptedKeys {
 public:
  KeysThen(std::initializer_list<int> keys, std::function<void(std::size_t)> before)
      : ScriptedKeys(keys), before_(std::move(before)) {}
  // A zero timeout is a mere poll and must not trigger the action, or it would run at moments when
  // no key is handed out. The count passed on is the number of screens kept so far, so it is 0
  // before the first key and 2 before the third.
  int next_key(int timeout_ms) override {
    if (timeout_ms != 0) before_(screens().size());
    return ScriptedKeys::next_key(timeout_ms);
  }

 private:
  std::function<void(std::size_t)> before_;
};

class ChkdevTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the session's screen and the working directory
  // already exist. The directory is made by relative path and later named through dir.path(); both
  // must mean the same place.
  ChkdevTest() {
    plat::fill(1, 1, 25, 80, ' ', kBackground);  // so that the shadow shows
    mkdir("not-a-printer", 0755);  // a directory cannot be printed to
    env.set("TALLY_PRINTER", dir.path() + "/printer.txt");
  }
  void printer_not_ready() { env.set("TALLY_PRINTER", dir.path() + "/not-a-printer"); }

  WorkDir dir;
  ScopedEnv env;
  plat::HeadlessSession session;
  FreshCore core;
};

TEST(PrinterNumber, TheDeviceNameTable) {
  struct Case {
    const char* device;
    int printer;
  } cases[] = {
      {"PRN", 0},  {"prn", 0},  {"LPT1", 0}, {"lpt1", 0}, {"LPT2", 1}, {"lpt2", 1},
      {"Lpt3", 2}, {"LPT4", 3}, {"PRN                           ", 0},
      {"LPT1.TXT", 0},  // the first four characters count
      {"LPT5", -1}, {"CON", -1}, {"", -1}, {" PRN", -1},
  };
  // Lookup ignores case and anything past the fourth character, so "LPT1.TXT" and a blank-padded
  // "PRN" both give 0. Leading blanks are not skipped, which is why " PRN" gives -1, the same as
  // an unknown name.
  for (const Case& c : cases) EXPECT_EQ(printer_number(c.device), c.printer) << c.device;
}

TEST(LptStat, OnlyPrinterZeroHasAPrinter) {
  WorkDir dir;
  ScopedEnv env;
  env.set("TALLY_PRINTER", dir.path() + "/printer.txt");
  EXPECT_EQ(LPT_STAT(0), 1);
  for (uint8_t n : {1, 2, 3}) EXPECT_EQ(LPT_STAT(n), 0) << int{n};
  EXPECT_EQ(printer_setting(0), dir.path() + "/printer.txt");
  env.unset("TALLY_PRINTER");
  EXPECT_EQ(printer_setting(0), "") << "unset: the spooler's default destination";
  // An empty setting and no setting differ: printer 0 without the variable yields an empty string,
  // while a port without a printer yields nullopt.
  EXPECT_EQ(printer_setting(1), std::nullopt);
}

TEST(LptStat, OutOfPaperOrOffIsNotReady) {
  // Paper out (bit 5) with the printer selected and not busy, as a port and
  // as a spooler report it; and a printer switched off line.
  EXPECT_EQ(plat::status_of_port_register(0x18), kReadyStatus);
  // 0x38 is the ready value 0x18 with bit 5 (0x20) added; 0x08 is 0x18 with bit 4 (0x10) taken
  // away.
  EXPECT_NE(plat::status_of_port_register(0x38), kReadyStatus);
  EXPECT_NE(plat::status_of_port_register(0x08), kReadyStatus);
  const std::string report =
      "printer p is idle.  enabled since today\n\tAlerts: media-empty-error\n"
      "p accepting requests since today\n";
  // The queue is idle and accepting, so the base is the ready status; the alert line alone adds
  // the paper bit.
  EXPECT_EQ(plat::spooler_status(report, "p"), kReadyStatus | plat::kPrinterOutOfPaper);
  // Not implied by the line above: it shows that the paper bit is not already part of
  // kReadyStatus, where adding it would change nothing.
  EXPECT_NE(plat::spooler_status(report, "p"), kReadyStatus);
}

TEST_F(ChkdevTest, AReadyPrinterShowsNoWindow) {
  ScriptedKeys keys;
  EXPECT_EQ(CHKDEV_("PRN"), 1);
  EXPECT_TRUE(keys.screens().empty()) << "no key was asked for";
  EXPECT_EQ(CHKDEV_("lpt1"), 1);
}

TEST_F(ChkdevTest, TheWarningWindow) {
  printer_not_ready();
  // Right moves from Try Again to the cancelling choice and Enter takes it, which gives the result
  // 0.
  ScriptedKeys keys{key::Right, key::Enter};
  EXPECT_EQ(CHKDEV_("PRN"), 0);
  const plat::ScreenModel& s = keys.screens().at(0);
  expect_rows(s, 2, 3, 77, "print/chkdev_window.txt");
  // The background (w) around the banner's rise and the shadow, Try Again highlighted (w too),
  // the KEYS legend (l).
  const std::map<char, uint8_t> legend = {{'k', 0x0A}, {'l', 0x20}, {'m', 0x47}, {'n', 0x07}, {'t', 0x4E},
                                          {'w', 0x70}};
  // The block starts one row above and one column left of the window, to take in the untouched
  // background. Its first column is screen column 2, so on row 18 the highlight after "wmmmmm"
  // begins at 2 + 6 = 8, which is kTryAgainCol.
  EXPECT_TRUE(ScreenAttrs(s, 1, 2, legend, R"(
wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
wwwwwwwwwwwwwmmttttttttttttttttttttttttttttttttttttttttttmmwwwwwwwwwwwwwwwwwwww
wmmmmmmmmmmmmmmttttttttttttttttttttttttttttttttttttttttttmmmmmmmmmmmmmmmmmmmwww
wmmmmmmmmmmmmmmttttttttttttttttttttttttttttttttttttttttttmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmmmmmmmmttttttttttttttttttttmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmwwwwwwwwwwwwwwwmmmmmmmmmmmmmmmmmmmmmmlllllllllllllllllllllllllllllmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmkkkkkkkkkkkkkmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmnnw
wwwnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnw)"));
  // This cell held the first letter of the warning while the window was up, so getting the fill
  // colour back shows that the covered screen was restored.
  EXPECT_EQ(plat::screen().at(7, 6).attr, kBackground) << "the window is gone";
}

TEST_F(ChkdevTest, TryAgainChecksAgainAtOnce) {
  printer_not_ready();
  // The printer comes on just before the third Try Again.
  KeysThen keys({key::Enter, key::Enter, key::Enter}, [&](std::size_t taken) {
    // Two keys taken means that two checks have failed and the third window is up. Once the
    // directory is gone the path can be created as a file, so the check after the third Enter
    // succeeds.
    if (taken == 2) rmdir("not-a-printer");
  });
  EXPECT_EQ(CHKDEV_("PRN"), 1);
  ASSERT_EQ(keys.screens().size(), 3u) << "the window three times";
  for (const plat::ScreenModel& s : keys.screens()) EXPECT_TRUE(shows_warning(s));
}

TEST_F(ChkdevTest, EscUpAndDownDoNothingAndStayInForce) {
  printer_not_ready();
  ScriptedKeys keys{key::Esc, key::Up, key::Down, key::Right, key::Esc, key::Enter};
  EXPECT_EQ(CHKDEV_("PRN"), 0);
  const auto& seen = keys.screens();
  ASSERT_EQ(seen.size(), 6u) << "one window took every key";
  // Screen i is taken before key i is handed out, so screens 1, 2 and 3 show the effect of Esc, Up
  // and Down: the highlight has not moved. Screen 4 follows Right, and screen 5 follows the second
  // Esc.
  for (int i : {1, 2, 3}) EXPECT_EQ(seen[i].at(kChoiceRow, kTryAgainCol).attr, 0x70) << i;
  EXPECT_EQ(seen[4].at(kChoiceRow, kCancelCol).attr, 0x70);
  EXPECT_EQ(seen[5].at(kChoiceRow, kCancelCol).attr, 0x70);
  // CHKDEV_ has returned by now, yet the three keys still translate to the inert key: the settings
  // outlast the window.
  for (int k : {key::Esc, key::Up, key::Down}) EXPECT_EQ(plat::translate(k), plat::kInertKey);
}

TEST_F(ChkdevTest, CancelReportAfterTryAgain) {
  printer_not_ready();
  ScriptedKeys keys{key::Enter, key::Right, key::Enter};
  EXPECT_EQ(CHKDEV_("PRN"), 0);
  ASSERT_EQ(keys.screens().size(), 3u);
  EXPECT_EQ(keys.screens()[1].at(kChoiceRow, kTryAgainCol).attr, 0x70)
      << "a new window starts on Try Again";
}

TEST_F(ChkdevTest, F1ShowsTheHelpTopic) {
  printer_not_ready();
  plat::set_help_file(TALLY_SOURCE_DIR "/help/TALLY.HLP");
  // The first Esc closes the help, where it is not inert; Right and Enter then go to the warning
  // window below.
  ScriptedKeys keys{key::f(1), key::Esc, key::Right, key::Enter};
  EXPECT_EQ(CHKDEV_("PRN"), 0);
  EXPECT_TRUE(screen_shows(keys.screens().at(1), "The printer does not answer"));
}

TEST_F(ChkdevTest, OtherPortsHaveNoPrinterAndUnknownNamesNoPort) {
  ScriptedKeys keys{key::Right, key::Enter};
  EXPECT_EQ(CHKDEV_("LPT2"), 0);
  EXPECT_EQ(keys.screens().size(), 2u);
  EXPECT_EQ(CHKDEV_("CON"), 0);
  // The count is still the two screens from LPT2. Both names give 0, but a valid port without a
  // printer asks the user first.
  EXPECT_EQ(keys.screens().size(), 2u) << "no window for a name with no port";
}

TEST_F(ChkdevTest, AnotherScreensKeysAreCleared) {
  plat::alert(key::Tab);
  plat::alias(key::f(10), key::CtrlEnter);
  ScriptedKeys keys;
  // The printer is ready here, so the key settings are cleared even when no window opens.
  EXPECT_EQ(CHKDEV_("PRN"), 1);
  EXPECT_FALSE(plat::is_alerted(key::Tab));
  EXPECT_EQ(plat::translate(key::f(10)), key::f(10));
}

}  // namespace
