/*
 * Calls the drawing, cursor and refresh functions directly and reads the result back from the 80 x
 * 25 screen model. Rows and columns count from 1, and rectangles are given as top, left, bottom,
 * right, edges included. The functions work on shared state, so each test runs within a session of
 * its own. The two display tests install a local object by address and must remove it before it
 * goes out of scope.
 */
#include "platform/terminal/screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/headless/headless.h"

namespace {

using plat::HeadlessSession;

class Screen : public testing::Test {
 protected:
  HeadlessSession session;
};

TEST_F(Screen, StartsBlankInLightGreyOnBlack) {
  EXPECT_EQ(session.row(1), std::string(80, ' '));
  EXPECT_EQ(session.attr(25, 80), 0x07);
  EXPECT_FALSE(plat::screen().cursor_visible);
}

TEST_F(Screen, TextIsClippedAtTheEdges) {
  plat::put_text(1, 78, "ABCDE", 0x1E);
  EXPECT_EQ(session.row(1, 76), "  ABC");
  EXPECT_EQ(session.row(2, 1, 2), "  ");  // nothing wrapped to the next row
  // A falls on column -1 and B on 0, so C is the first letter seen and column 4 stays blank.
  plat::put_text(3, -1, "ABCDE", 0x1E);
  EXPECT_EQ(session.row(3, 1, 4), "CDE ");
  EXPECT_EQ(session.attr(3, 1), 0x1E);
  // A copy, not a reference: the model must still equal it after three writes that lie wholly
  // outside rows 1 to 25.
  const auto before = plat::screen().cells;
  plat::put_text(0, 1, "X", 0x70);
  plat::put_text(26, 1, "X", 0x70);
  plat::fill(26, 1, 30, 80, 'X', 0x70);
  EXPECT_EQ(plat::screen().cells, before);
}

TEST_F(Screen, TextWithoutAttributeKeepsTheColours) {
  plat::fill(5, 1, 5, 80, ' ', 0x5E);
  plat::put_text(5, 10, "keep");
  EXPECT_EQ(session.row(5, 10, 4), "keep");
  EXPECT_EQ(session.attr(5, 10), 0x5E);
  EXPECT_EQ(session.attr(5, 13), 0x5E);
}

TEST_F(Screen, FillAndRecolourCoverTheirRectangleOnly) {
  plat::fill(2, 3, 4, 6, 0xB0, 0x70);
  EXPECT_EQ(session.row(1, 3, 4), "    ");
  // Columns 2 and 7 are read too, to catch a fill that is too wide. Code 0xB0 reads back as a
  // UTF-8 shade here, but as the raw code from ch().
  EXPECT_EQ(session.row(2, 2, 6), " ░░░░ ");
  EXPECT_EQ(session.row(4, 3, 5), "░░░░ ");
  EXPECT_EQ(session.row(5, 3, 4), "    ");
  plat::recolour(3, 4, 3, 5, 0x07);
  EXPECT_EQ(session.ch(3, 4), 0xB0);
  EXPECT_EQ(session.attr(3, 4), 0x07);
  EXPECT_EQ(session.attr(3, 3), 0x70);
  EXPECT_EQ(session.attr(3, 6), 0x70);
  plat::fill(24, 79, 30, 90, '#', 0x1F);  // clipped, not refused
  EXPECT_EQ(session.row(25, 78), " ##");
}

// Rows 1..5 read "A".."E" in columns 2..4, with '|' in columns 1 and 5.
class Scroll : public Screen {
 protected:
  void SetUp() override {
    for (int r = 1; r <= 5; ++r) plat::put_text(r, 1, std::string("|") + std::string(3, 'A' + r - 1) + "|", 0x07);
  }
  std::string column() const {
    std::string s;
    for (int r = 1; r <= 5; ++r) s += static_cast<char>(session.ch(r, 3));
    return s;
  }
};

TEST_F(Scroll, UpAndDownWithinTheRectangle) {
  // A positive count moves rows up: C, D and E go to rows 1 to 3 with their attribute, and the two
  // rows freed below are blanked in 0x1F.
  plat::scroll(1, 2, 5, 4, 2, 0x1F);
  EXPECT_EQ(column(), "CDE  ");
  EXPECT_EQ(session.attr(5, 2), 0x1F);
  EXPECT_EQ(session.attr(3, 2), 0x07);
  for (int r = 1; r <= 5; ++r) {
    EXPECT_EQ(session.ch(r, 1), '|');
    EXPECT_EQ(session.ch(r, 5), '|');
  }
  plat::scroll(1, 2, 5, 4, -1, 0x07);
  EXPECT_EQ(column(), " CDE ");
}

TEST_F(Scroll, MoreLinesThanTheRectangleBlanksIt) {
  plat::scroll(2, 2, 4, 4, 7, 0x07);
  EXPECT_EQ(column(), "A   E");
  plat::scroll(1, 2, 5, 4, -9, 0x07);
  EXPECT_EQ(column(), "     ");
}

TEST_F(Screen, CursorPositionIsClampedAndShown) {
  plat::set_cursor(30, 0);
  EXPECT_EQ(plat::screen().cursor_row, 25);
  EXPECT_EQ(plat::screen().cursor_col, 1);
  EXPECT_TRUE(plat::screen().cursor_visible);
  plat::cursor_off();
  EXPECT_FALSE(plat::screen().cursor_visible);
  plat::cursor_on();
  EXPECT_TRUE(plat::screen().cursor_visible);
}

struct CountingDisplay : plat::Display {
  int flushes = 0;
  int invalidates = 0;
  void flush(const plat::ScreenModel&) override { ++flushes; }
  void invalidate() override { ++invalidates; }
};

TEST_F(Screen, RefreshSendsEveryTimeThrottledAtMostThirtyTimesASecond) {
  CountingDisplay display;
  plat::set_display(&display);
  EXPECT_EQ(display.invalidates, 1);  // a new display is sent everything
  plat::refresh();
  plat::refresh();
  EXPECT_EQ(display.flushes, 2);

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100000; ++i) plat::refresh_throttled();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start).count();
  // One send per 33 ms, plus one at the start: a loop of 100 ms may send 3 + 1 = 4 times. The 2
  // taken off are the refreshes above.
  EXPECT_LE(display.flushes - 2, ms / 33 + 1);

  // Once the interval has passed since the last send, the next call sends.
  const auto sent = std::chrono::steady_clock::now();
  // Timed from before this send, so the span checked below cannot come out shorter than the real
  // one. The five seconds only keep a missing send from looping for ever.
  plat::refresh();
  const int before = display.flushes;
  while (display.flushes == before && std::chrono::steady_clock::now() - sent < std::chrono::seconds(5))
    plat::refresh_throttled();
  EXPECT_EQ(display.flushes, before + 1);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(33));
  plat::set_display(nullptr);
}

TEST_F(Screen, HoldSendsTheModelAndKeepsItInViewForTheTimeGiven) {
  CountingDisplay display;  // the display's own hold: it waits
  plat::set_display(&display);
  plat::put_text(1, 1, "LAST", 0x1F);
  const auto start = std::chrono::steady_clock::now();
  plat::hold(5);
  // Five units must last at least 50 ms, ten for each.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(display.flushes, 1);
  plat::set_display(nullptr);
}

}  // namespace
