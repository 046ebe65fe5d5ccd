/*
 * Feeds scripted keys to the stop box and checks the screen as it stood at the first key read, the
 * screen afterwards and the keys left over. Enter makes stop() return, while Esc leaves it through
 * a ProgramExit exception. The last test puts a handler in the box's place.
 */
#include "platform/ui/stop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/headless/headless.h"
#include "platform/base/program.h"
#include "support/scripted_keys.h"

namespace plat {
namespace {

class StopTest : public ::testing::Test {
 protected:
  // A patterned background shows whether the box restores what it covered, and what its shadow
  // does to the cells.
  StopTest() { fill(1, 1, 25, 80, 0xB0, 0x70); }
  // Runs the stop box with these keys; the screen as it stood at the first.
  ScreenModel run(std::string_view message, std::initializer_list<int> keys) {
    // Assigning alone would build the new script while the old one still exists; the reset ends
    // the old one first.
    keys_.reset();
    keys_ = std::make_unique<::ScriptedKeys>(keys);
    stop(message);
    return keys_->screens().at(0);
  }
  // The box's rows as text, blanks at both ends dropped.
  static std::string row_text(const ScreenModel& s, int row) {
    std::string t = s.text(row);
    // The border is three bytes in UTF-8, hence the + 3 below. A row with fewer than two borders
    // gives an empty text.
    std::size_t first = t.find("║"), last = t.rfind("║");
    if (first == std::string::npos || first == last) return {};
    t = t.substr(first + 3, last - first - 3);
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }

  HeadlessSession session_;
  std::unique_ptr<::ScriptedKeys> keys_;
};

TEST_F(StopTest, ShowsTheMessageAndReturnsOnEnter) {
  const ScreenModel before = screen();
  set_last_key('x');
  // If aliases acted, Down would count as Enter and close the box with two keys unread.
  alias(key::Down, key::Enter);
  ScreenModel shown = run("NextNdx: Reset val < 1!", {key::Down, 'a', key::Enter});
  EXPECT_EQ(row_text(shown, 11), "Program Stop  NextNdx: Reset val < 1!");
  EXPECT_EQ(row_text(shown, 13), "Press Esc to quit program, Enter to continue");
  EXPECT_EQ(keys_->left(), 0u);  // Down and 'a' did nothing: aliases do not act here
  EXPECT_EQ(screen().cells, before.cells);
  EXPECT_EQ(last_key(), 'x');
  EXPECT_EQ(aliases(), (AliasList{{key::Down, key::Enter}}));
}

TEST_F(StopTest, CtrlEnterReturnsToo) {
  ScreenModel shown = run("", {key::CtrlEnter});
  EXPECT_EQ(row_text(shown, 11), "Program Stop  NO REASON GIVEN");
  EXPECT_EQ(keys_->left(), 0u);
}

TEST_F(StopTest, EscAndCtrlEscEndTheProgramWithCode1) {
  for (int k : {key::Esc, key::CtrlEsc}) {
    SCOPED_TRACE(k);
    const ScreenModel before = screen();
    int ended = -1;
    try {
      run("why", {k});
    } catch (const ProgramExit& e) {
      ended = e.code;
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(screen().cells, before.cells);  // the box closed on the way out
  }
}

TEST_F(StopTest, BoxIsCentredWithAFrameAndShadowAndALongMessageIsCut) {
  ScreenModel shown = run(std::string(100, 'm'), {key::Enter});
  std::string message = row_text(shown, 11);
  // The title and its two blanks take 14 columns, so 58 of the 100 letters remain.
  EXPECT_EQ(message.size(), 72u);
  EXPECT_EQ(message.rfind("Program Stop  mmm", 0), 0u);
  // A 78-column frame from column 1 with its shadow in columns 79 and 80.
  EXPECT_EQ(shown.text(9, 1, 2), "╔═");
  EXPECT_EQ(shown.text(15, 77, 2), "═╝");
  EXPECT_EQ(shown.at(11, 5).attr, 0x4F);
  EXPECT_EQ(shown.at(12, 80).attr, 0x07);
  // Row 16 lies under the frame: the shadow starts at column 3 and changes the attribute but not
  // the character.
  EXPECT_EQ(shown.at(16, 3).attr, 0x07);
  EXPECT_EQ(shown.at(16, 3).ch, 0xB0);
  EXPECT_EQ(shown.at(16, 2).attr, 0x70);
}

TEST_F(StopTest, HandlerReplacesTheBox) {
  std::vector<std::string> got;
  // The handler refers to the local got, so it must be removed before the test ends; removing it
  // also brings the box back.
  set_stop_handler([&got](std::string_view m) { got.emplace_back(m); });
  stop("SaveKeys: Parameters cannot be omitted!");
  stop();
  set_stop_handler(nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"SaveKeys: Parameters cannot be omitted!", "NO REASON GIVEN"}));
  ScreenModel shown = run("back to the box", {key::Enter});
  EXPECT_EQ(row_text(shown, 11), "Program Stop  back to the box");
}

}  // namespace
}  // namespace plat
