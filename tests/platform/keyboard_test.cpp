/*
 * Drives the keyboard functions with scripted keys from a headless session instead of a terminal.
 * The functions are free functions that share state behind the scenes: the queue, the last key
 * taken, the idle procedure, the alert table and the aliases. Tests queue keys through the
 * session, take or peek them, and check what each call changes; the last test checks that a new
 * session starts with that state cleared.
 */
#include "platform/terminal/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/error.h"
#include "platform/headless/headless.h"

namespace {

namespace key = plat::key;
using plat::HeadlessSession;

// GoogleTest builds a new fixture for each test, so each body starts with its own session and none
// of the previous test's keys, alerts or aliases.
class Keyboard : public testing::Test {
 protected:
  HeadlessSession session;
};

TEST_F(Keyboard, TypedAheadKeysComeInOrderAndPeekTakesNothing) {
  session.keys({key::Up, 'a', key::Esc});
  EXPECT_TRUE(plat::key_waiting());
  EXPECT_EQ(plat::peek_key(), key::Up);
  EXPECT_EQ(plat::peek_key(), key::Up);
  EXPECT_EQ(plat::read_key(), key::Up);
  EXPECT_EQ(plat::peek_key(), 'a');
  EXPECT_EQ(plat::wait_key(), 'a');
  EXPECT_EQ(plat::read_key(), key::Esc);
  EXPECT_FALSE(plat::key_waiting());
  // With nothing queued, peek_key() and read_key() return 0 at once instead of waiting.
  EXPECT_EQ(plat::peek_key(), 0);
  EXPECT_EQ(plat::read_key(), 0);
}

TEST_F(Keyboard, LastKeyIsTheKeyTakenLast) {
  EXPECT_EQ(plat::last_key(), 0);
  session.keys({'x', key::Enter, 'y', key::Esc});
  plat::read_key();
  EXPECT_EQ(plat::last_key(), 'x');
  plat::peek_key();
  EXPECT_EQ(plat::last_key(), 'x');  // peeking takes nothing
  plat::wait_key();
  EXPECT_EQ(plat::last_key(), key::Enter);
  // Takes y and then Esc, so the last key is the final one thrown away.
  plat::discard_keys();  // an Esc typed ahead stays the last key
  EXPECT_EQ(plat::last_key(), key::Esc);
  EXPECT_EQ(session.keys_left(), 0u);
  EXPECT_EQ(plat::read_key(), 0);
  EXPECT_EQ(plat::last_key(), key::Esc);  // no key taken, nothing forgotten
  plat::discard_keys();
  EXPECT_EQ(plat::last_key(), key::Esc);
  plat::set_last_key(0);
  EXPECT_EQ(plat::last_key(), 0);
}

// The idle procedure takes no arguments, so its count has to live in a global, and a test must
// reset it before counting.
int g_idle_calls = 0;
void count_idle() { ++g_idle_calls; }

TEST_F(Keyboard, WaitRunsTheIdleProcedureAndPollsNever) {
  g_idle_calls = 0;
  plat::set_idle(count_idle);
  EXPECT_EQ(plat::idle_proc(), &count_idle);
  session.keys({'a', 'b'});
  plat::key_waiting();
  plat::peek_key();
  plat::read_key();
  EXPECT_EQ(g_idle_calls, 0);
  plat::wait_key();  // even a key already waiting: the wait begins with it
  EXPECT_EQ(g_idle_calls, 1);
  // The read took a and the wait took b, so this wait finds the queue empty; the headless session
  // throws instead of hanging. How often the idle procedure runs before that is left open, hence
  // the lower bound that follows.
  EXPECT_THROW(plat::wait_key(), plat::KeysExhausted);
  EXPECT_GE(g_idle_calls, 2);
  plat::set_idle(nullptr);
}

// Without a source no key could ever arrive, so the wait must end with an exception.
TEST_F(Keyboard, WaitWithoutAnyKeySourceEnds) {
  plat::set_key_source(nullptr);
  EXPECT_FALSE(plat::key_waiting());
  EXPECT_THROW(plat::wait_key(), plat::KeysExhausted);
}

TEST_F(Keyboard, AlertedRanges) {
  // Both ends belong to the range: F10 is alerted and the code after it is not. With one argument
  // the range is that single code.
  plat::alert(key::F1, key::f(10));
  plat::alert(key::Esc);
  plat::alert(0);  // the unused entry: alerts nothing
  struct {
    int code;
    bool alerted;
  } cases[] = {{key::F1, true},  {key::f(5), true}, {key::f(10), true}, {key::f(10) + 1, false},
               {key::Esc, true}, {key::Enter, false}, {0, false},       {'a', false}};
  for (auto c : cases) EXPECT_EQ(plat::is_alerted(c.code), c.alerted) << c.code;
  plat::clear_alerts();
  EXPECT_FALSE(plat::is_alerted(key::Esc));
  EXPECT_EQ(plat::get_alerts(), plat::AlertTable{});
}

TEST_F(Keyboard, AlertTableHoldsSixteenRangesAndComesBackWhole) {
  // Fills the table with 1000 to 1015, one code to a range.
  for (int i = 0; i < 16; ++i) plat::alert(1000 + i);
  const plat::AlertTable full = plat::get_alerts();
  // Clears any earlier error, so the code checked below comes from the seventeenth alert, which
  // must leave the table as it was.
  plat::clear_error();
  plat::alert(key::Esc);
  EXPECT_EQ(plat::error_code(), plat::kInsufficientMemory);
  EXPECT_FALSE(plat::is_alerted(key::Esc));
  EXPECT_EQ(plat::get_alerts(), full);

  plat::clear_alerts();
  plat::put_alerts(full);
  EXPECT_TRUE(plat::is_alerted(1015));
  plat::AlertTable table{};
  table[7] = {key::Tab, key::Tab};  // a gap before it is no obstacle
  plat::put_alerts(table);
  EXPECT_TRUE(plat::is_alerted(key::Tab));
  // The entries left at zero must not match code 0.
  EXPECT_FALSE(plat::is_alerted(0));
}

TEST_F(Keyboard, AliasesActWhenAKeyIsTaken) {
  plat::alias(key::f(10), key::CtrlEnter);
  plat::alias(key::KeypadStar, key::Esc);
  plat::alias(key::Down, 999);
  session.keys({key::f(10), key::KeypadStar, key::Down, key::Up});
  // Peeking already shows the translated key, while the original stays queued for wait_key() to
  // translate and take.
  EXPECT_EQ(plat::peek_key(), key::CtrlEnter);
  EXPECT_EQ(plat::wait_key(), key::CtrlEnter);
  EXPECT_EQ(plat::last_key(), key::CtrlEnter);
  EXPECT_EQ(plat::read_key(), key::Esc);
  EXPECT_EQ(plat::read_key(), 999);
  EXPECT_EQ(plat::read_key(), key::Up);
  // One step only: an alias does not chain through another.
  plat::alias(key::Esc, key::Enter);
  // KeypadStar leads to Esc and Esc now leads to Enter; following both would give Enter.
  EXPECT_EQ(plat::translate(key::KeypadStar), key::Esc);
}

TEST_F(Keyboard, AliasListIsSetRemovedAndPutBack) {
  plat::alias(key::Up, key::Left);
  plat::alias(key::Down, key::Right);
  plat::alias(key::Up, key::ShiftTab);  // a second alias for a key replaces the first
  // The replaced alias for Up keeps its place at the front, as the comparison covers order too.
  EXPECT_EQ(plat::aliases(), (plat::AliasList{{key::Up, key::ShiftTab}, {key::Down, key::Right}}));
  // A copy, so clearing the live list below leaves it whole for set_aliases().
  const plat::AliasList saved = plat::aliases();
  plat::remove_alias(key::Up);
  plat::remove_alias(key::Up);  // harmless when already gone
  EXPECT_EQ(plat::translate(key::Up), key::Up);
  plat::clear_aliases();
  EXPECT_TRUE(plat::aliases().empty());
  plat::set_aliases(saved);
  EXPECT_EQ(plat::translate(key::Up), key::ShiftTab);
  EXPECT_EQ(plat::translate(key::Down), key::Right);
}

// Uses no fixture, because the first session must be gone before the second begins; the inner
// block ends its life.
TEST(KeyboardSession, ANewSessionStartsFromNothing) {
  {
    HeadlessSession first;
    first.keys({'a', 'b'});
    plat::read_key();
    // Leaves b peeked but not taken, a key that must not reach the second session.
    plat::peek_key();
    plat::alert(key::Esc);
    plat::alias(key::Up, key::Down);
    plat::set_idle(count_idle);
  }
  HeadlessSession second;
  EXPECT_FALSE(plat::key_waiting());
  EXPECT_EQ(plat::last_key(), 0);
  EXPECT_FALSE(plat::is_alerted(key::Esc));
  EXPECT_TRUE(plat::aliases().empty());
  EXPECT_EQ(plat::idle_proc(), nullptr);
}

}  // namespace
