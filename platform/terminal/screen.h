// The 80x25 screen model: each cell a code page 437 byte and a PC text
// attribute (background in the high four bits, foreground in the low four,
// 0x80 blinking). All drawing goes to the model; refresh() hands the model to
// the display backend, which sends only what changed.
// Rows and columns are 1-based.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct ScreenModel {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int cursor_row = 1;
  int cursor_col = 1;
  bool cursor_visible = false;

  Cell& at(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  // The characters of a row (or part of one) as UTF-8.
  std::string text(int row, int col = 1, int width = kScreenCols) const;
};

ScreenModel& screen();

// What shows the model: the terminal or, in tests, nothing (headless).
class Display {
 public:
  virtual ~Display() = default;
  // Sends the cells and cursor that differ from what was sent last.
  virtual void flush(const ScreenModel& model) = 0;
  // Forgets what was sent, so that the next flush sends everything.
  virtual void invalidate() = 0;
  // Keeps what was sent in view for a while (hundredths of a second) before
  // the program goes on: the terminal waits; a display nobody looks at need
  // not.
  virtual void hold(int hundredths);
};
void set_display(Display* display);  // nullptr: no display

// Sends the model to the display now.
void refresh();
// Sends the model and keeps it in view for a while: for a last frame that
// must be seen, such as final counts, while a sound lasts (the speaker does
// not wait for its tones).
void hold(int hundredths);
// Sends the model at most about 30 times a second; for progress counters.
void refresh_throttled();

// Absolute drawing on the model, clipped to the screen.
void put_text(int row, int col, std::string_view text, uint8_t attr);
void put_text(int row, int col, std::string_view text);  // keeps attributes
void fill(int r1, int c1, int r2, int c2, uint8_t ch, uint8_t attr);
void recolour(int r1, int c1, int r2, int c2, uint8_t attr);
// Scrolls rows r1..r2 of columns c1..c2 up (lines > 0) or down (lines < 0),
// blanking the rows that come free in attr.
void scroll(int r1, int c1, int r2, int c2, int lines, uint8_t attr);

void cursor_on();
void cursor_off();
void set_cursor(int row, int col);  // also switches the cursor on

}  // namespace plat
