/*
 * Checks that windows draw inside their own area of a headless screen and put back what they
 * covered when they close. Each test starts from a patterned screen, draws through window
 * coordinates that count from 1, and reads the result in screen coordinates. Several tests copy
 * the screen model first and compare it with the state after closing or clipping. Open windows
 * form a stack shared by the whole program, so tests with more than one window close the newest
 * first.
 */
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/headless/headless.h"

namespace plat {
namespace {

// A headless screen where every cell differs from its neighbours, so that a
// restore that is off by one cell shows.
class WindowTest : public ::testing::Test {
 protected:
  // The session member is constructed before this body runs, so the pattern goes onto the new
  // session's screen. Neighbouring characters differ by 1 along a row and by 7 down a column,
  // modulo 26.
  WindowTest() {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        screen().at(r, c) = {static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                             static_cast<uint8_t>((r * 13 + c) & 0x7F)};
    // A known position with the cursor hidden gives the restore test something to compare with.
    set_cursor(4, 9);
    cursor_off();
  }
  HeadlessSession session_;
};

TEST_F(WindowTest, CloseRestoresCellsAndCursorExactly) {
  const ScreenModel before = screen();
  {
    // Partly off the screen at the bottom right.
    Window w(20, 70, 10, 15, 0x1F);
    // The box ends at screen row 20 + 5 = 25 and column 70 + 10 = 80, while the window itself
    // reaches further.
    w.box(1, 1, 6, 11, Frame::Double, 0x1F);
    w.text(2, 2, "hello");
    w.set_cursor(3, 3);
    EXPECT_TRUE(screen().cursor_visible);
    // Window row 3 is screen row 20 + 3 - 1 = 22, and window column 3 is 70 + 3 - 1 = 72.
    EXPECT_EQ(screen().cursor_row, 22);
    EXPECT_EQ(screen().cursor_col, 72);
  }
  EXPECT_EQ(screen().cells, before.cells);
  EXPECT_EQ(screen().cursor_row, 4);
  EXPECT_EQ(screen().cursor_col, 9);
  EXPECT_FALSE(screen().cursor_visible);
}

TEST_F(WindowTest, ProcedureLeftByExceptionStillRestores) {
  const ScreenModel before = screen();
  auto procedure = [] {
    Window outer(1, 1, 25, 80, 0x70);
    outer.fill(1, 1, 24, 80, 0x70, 0xB0);
    Window inner(5, 5, 5, 20, 0x31);
    inner.box(1, 1, 4, 18, Frame::Single, 0x31);
    // Unwinding destroys inner before outer, so each window puts back its cells in the reverse
    // order of opening.
    throw std::runtime_error("left early");
  };
  EXPECT_THROW(procedure(), std::runtime_error);
  EXPECT_EQ(screen().cells, before.cells);
  EXPECT_EQ(top_window(), nullptr);
}

TEST_F(WindowTest, WindowsStackAndCloseOnce) {
  const ScreenModel before = screen();
  Window a(2, 2, 10, 10, 0x17);
  a.fill(1, 1, 10, 10, 0x17, 'a');
  {
    Window b(5, 5, 10, 10, 0x47);
    b.fill(1, 1, 10, 10, 0x47, 'b');
    EXPECT_EQ(top_window(), &b);
    b.close();
    EXPECT_FALSE(b.is_open());
    EXPECT_EQ(top_window(), &a);
    // Cell 5,5 lay under both windows and shows a's fill again; 14,14 is outside a, which ends at
    // row 11, so the pattern returns there.
    EXPECT_EQ(session_.ch(5, 5), 'a');
    EXPECT_EQ(session_.ch(14, 14), before.at(14, 14).ch);
    a.fill(1, 1, 10, 10, 0x17, 'c');  // the second close (by the destructor) must not undo this
  }
  EXPECT_EQ(session_.ch(5, 5), 'c');
  a.close();
  EXPECT_EQ(screen().cells, before.cells);
}

TEST_F(WindowTest, DrawingIsClippedToTheWindow) {
  const ScreenModel before = screen();
  Window w(3, 3, 2, 5, 0x1E);
  // Columns 4 and 5 are the last two of the window, so the text has room for just two characters;
  // an unclipped c would land on the screen cell 3,8 checked below.
  w.text(1, 4, "abcdef");
  w.text(0, 1, "x");
  w.text(3, 1, "x");
  w.fill(0, 0, 9, 9, 0x20, '*');
  EXPECT_EQ(session_.row(3, 3, 5), "*****");
  EXPECT_EQ(screen().at(3, 8), before.at(3, 8));
  EXPECT_EQ(screen().at(2, 3), before.at(2, 3));
  EXPECT_EQ(screen().at(5, 3), before.at(5, 3));
}

TEST_F(WindowTest, FramesOfEachStyle) {
  const ScreenModel before = screen();
  Window w(1, 1, 25, 80, 0x07);
  w.frame(1, 1, 3, 5, Frame::Single, 0x31);
  EXPECT_EQ(session_.row(1, 1, 5), "┌───┐");
  // A frame draws its border alone, whereas box, used next, also blanks the inside.
  EXPECT_EQ(session_.row(2, 1, 5), "│" + before.text(2, 2, 3) + "│");  // inside untouched
  EXPECT_EQ(session_.row(3, 1, 5), "└───┘");
  EXPECT_EQ(session_.attr(1, 1), 0x31);

  w.box(5, 1, 7, 5, Frame::Double, 0x17);
  EXPECT_EQ(session_.row(5, 1, 5), "╔═══╗");
  EXPECT_EQ(session_.row(6, 1, 5), "║   ║");
  EXPECT_EQ(session_.row(7, 1, 5), "╚═══╝");
  EXPECT_EQ(session_.attr(6, 3), 0x17);

  w.frame(9, 1, 11, 5, Frame::Block, 0x74);
  EXPECT_EQ(session_.row(9, 1, 5), "█▀▀▀█");
  EXPECT_EQ(session_.row(10, 1, 1), "█");
  EXPECT_EQ(session_.row(10, 5, 1), "█");
  EXPECT_EQ(session_.row(11, 1, 5), "█▄▄▄█");
}

TEST_F(WindowTest, SeparatorsJoinTheirFrame) {
  struct Case {
    Frame line, box;
    const char* horizontal;
    const char* vertical_ends;
  };
  const Case cases[] = {
      {Frame::Single, Frame::Single, "├──┤", "┬┴"},
      {Frame::Single, Frame::Double, "╟──╢", "╤╧"},
      {Frame::Double, Frame::Double, "╠══╣", "╦╩"},
      {Frame::Double, Frame::Single, "╞══╡", "╥╨"},
  };
  // The junction characters depend on two styles: that of the separator and that of the frame it
  // meets.
  Window w(1, 1, 25, 80, 0x07);
  for (const auto& c : cases) {
    w.separator(1, 1, 4, c.line, c.box, 0x17);
    EXPECT_EQ(session_.row(1, 1, 4), c.horizontal);
    // The first number is the column here and the row in separator; the other two are the ends of
    // the line.
    w.vseparator(10, 1, 4, c.line, c.box, 0x17);
    EXPECT_EQ(session_.row(1, 10, 1) + session_.row(4, 10, 1), c.vertical_ends);
    EXPECT_EQ(session_.row(2, 10, 1), c.line == Frame::Single ? "│" : "║");
  }
}

TEST_F(WindowTest, DropShadowRecoloursExactCellsAndKeepsCharacters) {
  // The main menu's geometry: frame rows 1-10, columns 1-26 of a window at
  // row 7, column 50; the shadow is columns 27-28 of rows 2-11 and row 11
  // from column 3.
  const ScreenModel before = screen();
  // The window is one row and two columns larger than the frame, which leaves room for the shadow
  // inside it.
  Window w(7, 50, 11, 28, 0x31);
  w.drop_shadow(1, 1, 10, 26);
  for (int r = 1; r <= 11; ++r)
    for (int c = 1; c <= 28; ++c) {
      bool shadow = (c >= 27 && r >= 2) || (r == 11 && c >= 3);
      // Window row 1 is screen row 7 and window column 1 is screen column 50, hence the offsets 6
      // and 49.
      const Cell& cell = screen().at(6 + r, 49 + c);
      SCOPED_TRACE(::testing::Message() << "window row " << r << ", column " << c);
      EXPECT_EQ(cell.ch, before.at(6 + r, 49 + c).ch);
      // Opening a window draws nothing, so cells outside the shadow keep their old colours and not
      // the window's 0x31.
      EXPECT_EQ(cell.attr, shadow ? 0x07 : before.at(6 + r, 49 + c).attr);
    }
}

TEST_F(WindowTest, BlankAndScrollUseTheWindowAttribute) {
  Window w(10, 10, 4, 6, 0x5E);
  w.text(1, 1, "line1 ");
  w.text(2, 1, "line2 ");
  w.text(3, 1, "line3 ");
  // A positive count moves the lines up and blanks the row freed at the bottom; a negative one
  // moves them down and blanks the top.
  w.scroll(1, 1, 3, 6, 1);
  EXPECT_EQ(session_.row(10, 10, 6), "line2 ");
  EXPECT_EQ(session_.row(11, 10, 6), "line3 ");
  EXPECT_EQ(session_.row(12, 10, 6), "      ");
  EXPECT_EQ(session_.attr(12, 12), 0x5E);
  w.scroll(1, 1, 3, 6, -1);
  EXPECT_EQ(session_.row(10, 10, 6), "      ");
  // Screen row 11 held line3 before this scroll; line2 has come down from row 10.
  EXPECT_EQ(session_.row(11, 10, 6), "line2 ");
  w.blank(4, 1, 4, 6);
  EXPECT_EQ(session_.row(13, 10, 6), "      ");
  // Screen cell 13,15 is window row 4, column 6, the far corner of the blanked area.
  EXPECT_EQ(session_.attr(13, 15), 0x5E);
}

}  // namespace
}  // namespace plat
