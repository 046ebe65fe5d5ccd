/*
 * Drives the main menu with scripted keys and checks the screens captured along the way. Each test
 * queues its keys, runs FWMAINMENU until Enter on the fifth item ends it, and only then looks at
 * the captures. Screen n is the one shown before key n is taken, counting from 0, so the effect of
 * key n is seen in screen n + 1.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "app/tally.h"
#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/transfers.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The menu window stands at row 7, column 50; item n's row and column.
constexpr int kItemRow[] = {0, 9, 10, 11, 12, 14};
// Entry 0 is a filler, so that items are numbered from 1 as highlighted() returns them.
constexpr int kItemCol[] = {0, 57, 57, 52, 55, 57};

// Looks at the first cell of each item only, and gives 0 when none has the highlight's attribute.
int highlighted(const plat::ScreenModel& s) {
  for (int i = 1; i <= 5; ++i)
    if (s.at(kItemRow[i], kItemCol[i]).attr == 0x70) return i;
  return 0;
}

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StatusText = "";
    plat::set_idle(IDLE0001);
  }
  // The idle hook is global, so it is cleared here and does not outlast the test.
  void TearDown() override { plat::set_idle(nullptr); }
  plat::HeadlessSession session;
  FreshCore core;
};

TEST_F(MainMenuTest, DrawsTheWindowAndStartsOnTheFirstItem) {
  // Four Downs go from item 1 to item 5, where Enter quits; without that the call would not
  // return.
  ScriptedKeys keys{key::Down, key::Down, key::Down, key::Down, key::Enter};
  FWMAINMENU();
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(s, 7, 50, R"(
┌─────── Main Menu ──────┐
│                        │
│      File Activity     │
│      BBS Activity      │
│ Export To TRANSFER.LOG │
│    Print Order Form    │
│                        │
│      Quit Program      │
│                        │
└──────┤[F1] = Help├─────┘)"));
  // The first item highlighted (h), with the shadow.
  const std::map<char, uint8_t> legend = {{'f', 0x31}, {'h', 0x70}, {'i', 0x3F}, {'k', 0x3A}, {'n', 0x07},
                                          {'t', 0x6E}};
  // Two columns wider and one row taller than the text block above, to take in the shadow.
  EXPECT_TRUE(ScreenAttrs(s, 7, 50, legend, R"(
fffffffftttttttttttfffffffnn
ffffffffffffffffffffffffffnn
fffffffhhhhhhhhhhhhhffffffnn
fffffffiiiiiiiiiiiifffffffnn
ffiiiiiiiiiiiiiiiiiiiiiiffnn
fffffiiiiiiiiiiiiiiiifffffnn
ffffffffffffffffffffffffffnn
fffffffiiiiiiiiiiiifffffffnn
ffffffffffffffffffffffffffnn
ffffffffkkkkkkkkkkkfffffffnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnn)"));
  EXPECT_EQ(highlighted(s), 1);
  EXPECT_EQ(s.text(25, 1, 11), "\u00BBfwMainMenu");
}

TEST_F(MainMenuTest, EscAnyNumberOfTimesKeepsTheMenuAndItsHighlight) {
  ScriptedKeys keys{key::Down, key::Esc, key::Esc, key::Esc, key::Esc,
                    key::Down, key::Down, key::Down, key::Enter};
  FWMAINMENU();
  const auto& seen = keys.screens();
  ASSERT_EQ(seen.size(), 9u);
  // Key 0 moved to item 2 and keys 1 to 4 are Esc, so screens 2 to 5 each follow one Esc.
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(highlighted(seen[i]), 2) << "before key " << i;
  EXPECT_EQ(highlighted(seen[8]), 5);
  EXPECT_EQ(StatusText.str(), "") << "Quit puts the status text back";
}

TEST_F(MainMenuTest, AltUShowsTheStatisticsAndKeepsRecordActionAndTheHighlight) {
  WorkDir dir;
  DataFiles files;
  store_bbs("GOLDENCITY10");
  // Set before the menu runs, so that a change made on the way through the statistics would show
  // afterwards.
  RecordAction = 4;
  ScriptedKeys keys{key::Down, key::alt('U'), key::Esc, key::Down, key::Down, key::Down, key::Enter};
  FWMAINMENU();
  EXPECT_EQ(keys.screens().at(2).text(6, 34, 16), " BBS Statistics ");
  EXPECT_EQ(keys.screens().at(2).text(25, 1, 22), "\u00BBfwMainMenu\u00BBtBBS_Stats");
  EXPECT_EQ(RecordAction, 4);
  EXPECT_EQ(highlighted(keys.screens().at(3)), 2);
}

TEST_F(MainMenuTest, TabRunsTheHighlightedItemAndTheTrailComesBack) {
  ScriptedKeys keys{key::Down, key::Down, key::Tab, key::Esc, key::Down, key::Down, key::Enter};
  FWMAINMENU();
  const auto& seen = keys.screens();
  ASSERT_GE(seen.size(), 5u);
  // Tab on "Export To TRANSFER.LOG" opened the export's warning window.
  EXPECT_EQ(seen[3].text(7, 44, 24), " Export To TRANSFER.LOG ");
  // The trail grows by one name while the window is open.
  EXPECT_EQ(seen[3].text(25, 1, 19), "\u00BBfwMainMenu\u00BBmExport");
  // Esc closed it; the menu is back with its trail.
  EXPECT_EQ(seen[4].text(25, 1, 12), "\u00BBfwMainMenu ");
  // Still item 3, from which the two remaining Downs reach Quit.
  EXPECT_EQ(highlighted(seen[4]), 3);
}

}  // namespace
