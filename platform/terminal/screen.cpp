/*
 * Holds the one global screen model and a pointer to the display that shows it. Drawing calls
 * change cells or the cursor in memory only; nothing becomes visible until refresh passes the
 * model to the display's flush, directly or through hold or refresh_throttled. The drawing helpers
 * clip rows and columns first, because ScreenModel::at does no bounds check. The display is not
 * owned, so it must be unset before it is destroyed.
 */
#include "platform/terminal/screen.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/terminal/code_page.h"

namespace plat {
namespace {

ScreenModel g_screen;
Display* g_display = nullptr;
std::chrono::steady_clock::time_point g_last_refresh;

// The cells of row r from column c1 to c2, clipped to the screen; calls
// f(cell, index from c1) for each one on the screen.
template <typename F>
void for_row(int r, int c1, int c2, F f) {
  if (r < 1 || r > kScreenRows) return;
  // The index counts from the unclipped c1, so text starting left of the screen loses its head:
  // "abcd" at column -1 shows c in column 1 and d in column 2.
  for (int c = std::max(c1, 1); c <= std::min(c2, kScreenCols); ++c) f(g_screen.at(r, c), c - c1);
}

template <typename F>
void for_rect(int r1, int c1, int r2, int c2, F f) {
  for (int r = std::max(r1, 1); r <= std::min(r2, kScreenRows); ++r)
    for_row(r, c1, c2, [&](Cell& cell, int) { f(cell); });
}

}  // namespace

std::string ScreenModel::text(int row, int col, int width) const {
  std::string out;
  if (row < 1 || row > kScreenRows) return out;
  for (int c = std::max(col, 1); c < col + width && c <= kScreenCols; ++c)
    append_utf8(out, cp437_to_unicode(at(row, c).ch));
  return out;
}

ScreenModel& screen() { return g_screen; }

void set_display(Display* display) {
  g_display = display;
  // A newly attached display must not rely on what it sent earlier, so its next flush sends the
  // whole model.
  if (g_display) g_display->invalidate();
}

void refresh() {
  // Stamped on every refresh, even without a display, so a direct refresh also postpones the next
  // throttled one.
  g_last_refresh = std::chrono::steady_clock::now();
  if (g_display) g_display->flush(g_screen);
}

void Display::hold(int hundredths) {
  std::this_thread::sleep_for(std::chrono::milliseconds(10 * hundredths));
}

void hold(int hundredths) {
  refresh();
  if (g_display) g_display->hold(hundredths);
}

void refresh_throttled() {
  constexpr auto kInterval = std::chrono::milliseconds(33);
  if (std::chrono::steady_clock::now() - g_last_refresh >= kInterval) refresh();
}

void put_text(int row, int col, std::string_view text, uint8_t attr) {
  for_row(row, col, col + static_cast<int>(text.size()) - 1, [&](Cell& cell, int i) {
    cell = {static_cast<uint8_t>(text[i]), attr};
  });
}

void put_text(int row, int col, std::string_view text) {
  for_row(row, col, col + static_cast<int>(text.size()) - 1,
          [&](Cell& cell, int i) { cell.ch = static_cast<uint8_t>(text[i]); });
}

void fill(int r1, int c1, int r2, int c2, uint8_t ch, uint8_t attr) {
  for_rect(r1, c1, r2, c2, [&](Cell& cell) { cell = {ch, attr}; });
}

void recolour(int r1, int c1, int r2, int c2, uint8_t attr) {
  for_rect(r1, c1, r2, c2, [&](Cell& cell) { cell.attr = attr; });
}

void scroll(int r1, int c1, int r2, int c2, int lines, uint8_t attr) {
  r1 = std::max(r1, 1);
  r2 = std::min(r2, kScreenRows);
  c1 = std::max(c1, 1);
  c2 = std::min(c2, kScreenCols);
  if (r1 > r2 || c1 > c2 || lines == 0) return;
  const int height = r2 - r1 + 1;
  // A shift of the full height or more moves no row and blanks the whole area.
  const int shift = std::clamp(lines, -height, height);
  const int width = c2 - c1 + 1;
  auto move_row = [&](int to, int from) {
    std::copy_n(&g_screen.at(from, c1), width, &g_screen.at(to, c1));
  };
  // Rows are copied in the direction that reads each source before it is overwritten. Scrolling
  // rows 5 to 10 up by 2 copies 7 to 10 onto 5 to 8 from the top, then blanks 9 and 10; scrolling
  // down starts from the bottom row.
  if (shift > 0) {
    for (int r = r1; r + shift <= r2; ++r) move_row(r, r + shift);
    fill(r2 - shift + 1, c1, r2, c2, ' ', attr);
  } else {
    for (int r = r2; r + shift >= r1; --r) move_row(r, r + shift);
    fill(r1, c1, r1 - shift - 1, c2, ' ', attr);
  }
}

void cursor_on() { g_screen.cursor_visible = true; }
void cursor_off() { g_screen.cursor_visible = false; }

void set_cursor(int row, int col) {
  g_screen.cursor_row = std::clamp(row, 1, kScreenRows);
  g_screen.cursor_col = std::clamp(col, 1, kScreenCols);
  g_screen.cursor_visible = true;
}

}  // namespace plat
