/*
 * Checks the small dialogs by the keys they take, the screens they draw and the keyboard state
 * they leave behind. Keys are queued before a dialog is called, since the call returns only once
 * it has its answer. ScriptedKeys also keeps the screen as it stood at each key, which is how a
 * window that is already closed can be compared. Alerts, aliases and the idle procedure are shared
 * keyboard state, so several tests look at them again after the call.
 */
#include "browse/dialogs.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"

namespace {

namespace key = plat::key;

// CONFIRM's window at its default place, row 11, column 18.
constexpr int kTop = 11, kLeft = 18;

// CONFIRM answers 0 for NO and 1 for YES. A lone Enter takes the choice that stands highlighted at
// the start, so the 0 shows that this is NO.
TEST(Confirm, OneLineGivenShowsTheDefaultLinesCentredAndStartsOnNo) {
  plat::HeadlessSession s;
  ScriptedKeys keys{key::Enter};
  EXPECT_EQ(CONFIRM("Add a new record?"), 0);

  const plat::ScreenModel& seen = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(seen, kTop, kLeft, R"(
█▀▀▀▀▀▀▀▀▀▀▀▀ CONFIRM SELECTION ▀▀▀▀▀▀▀▀▀▀▀▀█
█                                           █
█             Add a new record?             █
█                                           █
█            Select Yes or No...            █
█                                           █
█       Your Choice?          NO / YES      █
█                                           █
█       Press [ENTER] after selection.      █
█                                           █
█▄▄▄▄▄▄▄▄▄[ESC] = Select 'NO' & Exit▄▄▄▄▄▄▄▄█)"));
  // Frame 0x74 on the grey panel; the prompt line 0x7E, "Your Choice?" 0x71,
  // NO highlighted (0x1F) and YES in 0x7F, the Esc hint 0x4F.
  EXPECT_TRUE(ScreenAttrs(seen, kTop, kLeft,
                          {{'f', 0x74}, {' ', 0x70}, {'p', 0x7E}, {'c', 0x71}, {'h', 0x1F},
                           {'y', 0x7F}, {'e', 0x4F}}, R"(
fffffffffffffffffffffffffffffffffffffffffffff
f                                           f
f                                           f
f                                           f
f  pppppppppppppppppppppppppppppppppppppppp f
f                                           f
f       cccccccccccc          hh c yyy      f
f                                           f
f                                           f
f                                           f
ffffffffffeeeeeeeeeeeeeeeeeeeeeeeeeefffffffff)"));
  // The window is gone again.
  EXPECT_EQ(plat::screen().at(kTop, kLeft).attr, 0x07);
}

// The default answer is read without regard to case or leading blanks, so " yes" starts on YES.
// Esc gives 0 wherever the highlight stands.
TEST(Confirm, Answers) {
  struct Case {
    const char* name;
    std::optional<std::string_view> answer;
    std::initializer_list<int> keys;
    int expected;
  } cases[] = {
      {"Enter on the default NO", {}, {key::Enter}, 0},
      {"Right then Enter", {}, {key::Right, key::Enter}, 1},
      {"default YES with a leading blank, lower case", " yes", {key::Enter}, 1},
      {"Esc on YES still answers NO", "YES", {key::Esc}, 0},
      {"Esc after moving", {}, {key::Right, key::Esc}, 0},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps keys and screen of one case out of the next.
    plat::HeadlessSession s;
    s.keys(c.keys);
    EXPECT_EQ(CONFIRM("Delete?", {}, {}, c.answer), c.expected) << c.name;
  }
}

// A caller's alert on Tab and its alias from F10 to Ctrl-Enter must both still hold after the
// dialog has returned.
TEST(Confirm, KeepsTheCallersKeys) {
  plat::HeadlessSession s;
  plat::alert(key::Tab);
  plat::alias(key::f(10), key::CtrlEnter);
  s.keys({key::Enter});
  CONFIRM2();
  EXPECT_TRUE(plat::is_alerted(key::Tab));
  EXPECT_EQ(plat::translate(key::f(10)), key::CtrlEnter);
}

// Two keys are queued and one is taken: the 'y' that can still be read shows that the dialog did
// not empty the queue.
TEST(Norecs, BeepsOnceAndTakesOneKey) {
  plat::HeadlessSession s;
  s.keys({'x', 'y'});
  NORECS();
  EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{150, 16}}));
  EXPECT_EQ(s.keys_left(), 1u);
  EXPECT_EQ(plat::read_key(), 'y');
}

TEST(Pausemsg, ShowsTheMessageCentredOnRow25WithoutTheIdleProcedure) {
  plat::HeadlessSession s;
  // Static, so that the lambda can count without a capture and still serve as a plain procedure.
  static int idle_calls = 0;
  plat::set_idle([] { ++idle_calls; });
  ScriptedKeys keys{key::Enter};
  PAUSEMSG_("Hello");
  const plat::ScreenModel& seen = keys.screens().at(0);
  EXPECT_EQ(seen.text(25, 1, 80), plat::center("Hello", 80));
  EXPECT_EQ(seen.at(25, 1).attr, 0xB4);
  EXPECT_TRUE(plat::sound_trace().empty());
  EXPECT_EQ(idle_calls, 0);
  EXPECT_NE(plat::idle_proc(), nullptr) << "the status line procedure is back";
}

// A role holds one key at a time. A new key takes the place of the old one, an argument left out
// keeps the role as it is, and 0 takes its key away.
TEST(Extrakeys, ReplacesTheKeyOfEachRole) {
  plat::HeadlessSession s;
  EXTRAKEYS_(key::f(10), key::f(2), key::KeypadStar);
  EXPECT_EQ(plat::translate(key::f(10)), key::CtrlEnter);
  EXPECT_EQ(plat::translate(key::f(2)), key::CtrlEsc);
  EXPECT_EQ(plat::translate(key::KeypadStar), key::Esc);

  EXTRAKEYS_(key::f(9));
  // F9 has taken the first role, so F10 means itself again, while F2 keeps the second role that
  // the call left out.
  EXPECT_EQ(plat::translate(key::f(10)), key::f(10));
  EXPECT_EQ(plat::translate(key::f(9)), key::CtrlEnter);
  EXPECT_EQ(plat::translate(key::f(2)), key::CtrlEsc);

  EXTRAKEYS_({}, 0);
  EXPECT_EQ(plat::translate(key::f(2)), key::f(2));
  EXPECT_EQ(plat::translate(key::KeypadStar), key::Esc);
  EXTRAKEYS_(0, 0, 0);
}

}  // namespace
