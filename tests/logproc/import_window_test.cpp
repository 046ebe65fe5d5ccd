// The import window's last frame: the final counts are shown before the
// window closes, and held in view while the end sound lasts.
#include "logproc/import.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "logproc/counter_text.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/values.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/recording_display.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

std::string log_of(int count) {
  std::string log;
  for (int i = 0; i < count; ++i)
    log += "U,B" + std::to_string(i % 7) + ",01/05/91,09:05:03,F" + std::to_string(i) +
           ".ZIP,1,00:00:01,1,0,Z\r\n";
  return log;
}

// Record: and New Transfer's: as a screen shows them (window at row 7,
// column 44).
std::string counter(const plat::ScreenModel& s, int row) {
  return plat::clip(plat::left(s.text(7 + row - 1, 44 + 22, 6)));
}

class ImportWindowTest : public ::testing::Test {
 protected:
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  RecordingDisplay display;
};

TEST_F(ImportWindowTest, TheFinalCountsAreHeldInViewWhileTheEndSoundLasts) {
  // Enough lines for the counters to be drawn many times.
  WorkDir::write("TRANSFER.LOG", log_of(20000));
  {
    ScriptedKeys none;
    DataFiles files;
    PROCESSLOG();
  }
  ASSERT_EQ(display.holds.size(), 1u);
  const RecordingDisplay::Hold& hold = display.holds[0];
  EXPECT_EQ(hold.hundredths, 28) << "4000/10, 0/8, 4000/10";
  EXPECT_EQ(hold.flushes, display.flushes) << "nothing is shown after the hold";
  EXPECT_EQ(hold.screen.text(9, 50, 10), "Processing") << "the window is still open";
  EXPECT_EQ(counter(hold.screen, 8), "20000");
  EXPECT_EQ(counter(hold.screen, 10), "20000");
}

TEST_F(ImportWindowTest, AStoppedImportHoldsItsCountsToo) {
  WorkDir::write("TRANSFER.LOG", log_of(5000));
  {
    ScriptedKeys keys;
    keys.after_polls(3, plat::key::Esc);
    DataFiles files;
    PROCESSLOG();
  }
  ASSERT_EQ(display.holds.size(), 1u);
  const plat::ScreenModel& held = display.holds[0].screen;
  const std::string read = counter(held, 8);
  EXPECT_LT(std::stoi(read), 5000);
  EXPECT_EQ(counter(held, 10), read) << "every line read is shown";
  DataFiles files;
  EXPECT_EQ(std::to_string(XferFile.records()), read);
}

TEST_F(ImportWindowTest, WithoutALogNothingIsHeld) {
  DataFiles files;
  PROCESSLOG();
  EXPECT_TRUE(display.holds.empty());
}

// A counter keeps its ten places within the frame at any count.
TEST(CounterText, SixPlacesRightAlignedAndTenInAll) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "     0    "}, {123456, "123456    "}, {1234567, "1234567   "}, {2147483647, "2147483647"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(counter_text(value), text) << value;
}

}  // namespace
