/*
 * Windows are rectangles of the screen that save the cells and the cursor they cover when
 * constructed and put them back when closed. Open windows stand on one shared stack in order of
 * opening, and its last entry is the top window that field input and help work on. Drawing takes
 * 1-based positions within the window, clips them to its size and passes them on to the screen
 * model in screen coordinates. Since each window restores what it found, overlapping windows must
 * be closed newest first.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/ui/field_state.h"
#include "platform/ui/fresh_state.h"

namespace plat {
namespace {

// The stack does not own its windows: the constructor adds a window and close takes it out. As a
// local static it is created on first use.
std::vector<Window*>& stack() {
  static std::vector<Window*> windows;
  return windows;
}

// Code page 437 shapes of one frame style.
struct FrameChars {
  uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
  uint8_t line;  // a separator drawn in this style
};
constexpr FrameChars kSingle{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9, 0xC4};
constexpr FrameChars kDouble{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC, 0xCD};
constexpr FrameChars kBlock{0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDC};

// Block leaves the switch and shares the final return, which also serves a value outside the enum.
const FrameChars& chars_of(Frame style) {
  switch (style) {
    case Frame::Single: return kSingle;
    case Frame::Double: return kDouble;
    case Frame::Block: break;
  }
  return kBlock;
}

// The tees at the two ends of a separator: [line][box] for horizontal ends
// (left, right) and vertical ends (top, bottom).
struct Tees {
  uint8_t first, last;
};
// The separator's own style and the style of the box it meets both count: a double line in a
// single box gets 0xC6 and 0xB5. If either is Block, solid cells are used.
Tees horizontal_tees(Frame line, Frame box) {
  if (box == Frame::Block || line == Frame::Block) return {0xDB, 0xDB};
  bool single_line = line == Frame::Single, single_box = box == Frame::Single;
  if (single_line && single_box) return {0xC3, 0xB4};   // ├ ┤
  if (single_line) return {0xC7, 0xB6};                 // ╟ ╢
  if (single_box) return {0xC6, 0xB5};                  // ╞ ╡
  return {0xCC, 0xB9};                                  // ╠ ╣
}
Tees vertical_tees(Frame line, Frame box) {
  if (box == Frame::Block || line == Frame::Block) return {0xDB, 0xDB};
  bool single_line = line == Frame::Single, single_box = box == Frame::Single;
  if (single_line && single_box) return {0xC2, 0xC1};   // ┬ ┴
  if (single_line) return {0xD1, 0xCF};                 // ╤ ╧
  if (single_box) return {0xD2, 0xD0};                  // ╥ ╨
  return {0xCB, 0xCA};                                  // ╦ ╩
}

// Clips a window-relative rectangle to a window of rows x cols; false when
// nothing of it is left.
bool clip_rect(int rows, int cols, int& r1, int& c1, int& r2, int& c2) {
  // The bounds are changed in place, even when the result is false. In a window of 10 rows, rows 0
  // to 12 become 1 to 10, while rows 11 to 12 become 11 to 10 and count as nothing.
  r1 = std::max(r1, 1);
  c1 = std::max(c1, 1);
  r2 = std::min(r2, rows);
  c2 = std::min(c2, cols);
  return r1 <= r2 && c1 <= c2;
}

}  // namespace

Var text_var(std::string& s) {
  // The string is captured by reference, so it must outlive the Var and the field that holds it;
  // the same goes for the two number overloads that take a reference.
  return text_var([&s] { return s; }, [&s](std::string_view v) { s = std::string(v); });
}
Var number_var(int32_t& n) {
  // The value is widened for reading and narrowed for storing, so only numbers in the int32_t
  // range come back unchanged.
  return number_var([&n] { return int64_t{n}; }, [&n](int64_t v) { n = static_cast<int32_t>(v); });
}
Var number_var(int64_t& n) {
  return number_var([&n] { return n; }, [&n](int64_t v) { n = v; });
}
Var text_var(std::function<std::string()> get, std::function<void(std::string_view)> set) {
  // Only the text pair is set. Field code tests an accessor before calling it, so a variable of
  // the wrong sort for its field shows as empty and stores nothing.
  return Var{std::move(get), std::move(set), {}, {}};
}
Var number_var(std::function<int64_t()> get, std::function<void(int64_t)> set) {
  return Var{{}, {}, std::move(get), std::move(set)};
}

Window::Window(int row, int col, int rows, int cols, uint8_t attr, std::string_view help)
    : row_(row), col_(col), rows_(std::max(rows, 0)), cols_(std::max(cols, 0)), attr_(attr),
      help_(help) {
  const ScreenModel& s = screen();
  saved_cursor_row_ = s.cursor_row;
  saved_cursor_col_ = s.cursor_col;
  saved_cursor_visible_ = s.cursor_visible;
  // The cast comes first so that the product is worked out in std::size_t, not in int.
  saved_.reserve(static_cast<std::size_t>(rows_) * cols_);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      int sr = row_ + r, sc = col_ + c;
      bool on_screen = sr >= 1 && sr <= kScreenRows && sc >= 1 && sc <= kScreenCols;
      // Cells off the screen get a placeholder, which keeps the saved cells in step with the r *
      // cols_ + c index that close uses.
      saved_.push_back(on_screen ? s.at(sr, sc) : Cell{});
    }
  stack().push_back(this);
}

Window::~Window() { close(); }

void Window::close() {
  // The destructor calls this too, so a window closed by hand must not restore its cells a second
  // time over newer output.
  if (!open_) return;
  open_ = false;
  ScreenModel& s = screen();
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      int sr = row_ + r, sc = col_ + c;
      // The same bounds as at opening; the placeholders for cells off the screen are never written
      // back.
      if (sr >= 1 && sr <= kScreenRows && sc >= 1 && sc <= kScreenCols)
        s.at(sr, sc) = saved_[static_cast<std::size_t>(r) * cols_ + c];
    }
  s.cursor_row = saved_cursor_row_;
  s.cursor_col = saved_cursor_col_;
  s.cursor_visible = saved_cursor_visible_;
  auto& windows = stack();
  // Removes this window wherever it stands in the stack, and does nothing if reset_windows has
  // already emptied it.
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

Window* top_window() { return stack().empty() ? nullptr : stack().back(); }

// Window-relative drawing is clipped to the window, then handed to the
// screen model in screen coordinates.
void Window::text(int r, int c, std::string_view s) { text(r, c, s, attr_); }

void Window::text(int r, int c, std::string_view s, uint8_t attr) {
  if (r < 1 || r > rows_) return;
  // Works out which columns of the text are visible. With "ABCDE" at column -1 of a 10-column
  // window, first is 1 and last is 3, so the text from offset 2, "CDE", is drawn at column 1. An
  // empty text makes last smaller than first and draws nothing.
  int first = std::max(c, 1), last = std::min(c + static_cast<int>(s.size()) - 1, cols_);
  if (first > last) return;
  put_text(row_ + r - 1, col_ + first - 1,
           s.substr(static_cast<std::size_t>(first - c), static_cast<std::size_t>(last - first + 1)),
           attr);
}

void Window::fill(int r1, int c1, int r2, int c2, uint8_t attr, uint8_t ch) {
  if (clip_rect(rows_, cols_, r1, c1, r2, c2))
    plat::fill(row_ + r1 - 1, col_ + c1 - 1, row_ + r2 - 1, col_ + c2 - 1, ch, attr);
}

void Window::recolour(int r1, int c1, int r2, int c2, uint8_t attr) {
  if (clip_rect(rows_, cols_, r1, c1, r2, c2))
    plat::recolour(row_ + r1 - 1, col_ + c1 - 1, row_ + r2 - 1, col_ + c2 - 1, attr);
}

// Edges narrower than three cells have no middle: their fill gets a start beyond its end, which
// clip_rect turns down. The corners are drawn last and so win where a frame is only one row or
// column wide.
void Window::frame(int r1, int c1, int r2, int c2, Frame style, uint8_t attr) {
  if (r1 > r2 || c1 > c2) return;
  const FrameChars& f = chars_of(style);
  fill(r1, c1 + 1, r1, c2 - 1, attr, f.top);
  fill(r2, c1 + 1, r2, c2 - 1, attr, f.bottom);
  fill(r1 + 1, c1, r2 - 1, c1, attr, f.side);
  fill(r1 + 1, c2, r2 - 1, c2, attr, f.side);
  fill(r1, c1, r1, c1, attr, f.top_left);
  fill(r1, c2, r1, c2, attr, f.top_right);
  fill(r2, c1, r2, c1, attr, f.bottom_left);
  fill(r2, c2, r2, c2, attr, f.bottom_right);
}

// The inside is cleared first, one cell in from each edge, then the frame goes around it.
void Window::box(int r1, int c1, int r2, int c2, Frame style, uint8_t attr) {
  fill(r1 + 1, c1 + 1, r2 - 1, c2 - 1, attr);
  frame(r1, c1, r2, c2, style, attr);
}

// c1 and c2 are meant to be the columns of the box's sides, whose characters the tees replace.
void Window::separator(int r, int c1, int c2, Frame line, Frame box_style, uint8_t attr) {
  if (c1 > c2) return;
  Tees tees = horizontal_tees(line, box_style);
  fill(r, c1 + 1, r, c2 - 1, attr, chars_of(line).line);
  fill(r, c1, r, c1, attr, tees.first);
  fill(r, c2, r, c2, attr, tees.last);
}

void Window::vseparator(int c, int r1, int r2, Frame line, Frame box_style, uint8_t attr) {
  if (r1 > r2) return;
  Tees tees = vertical_tees(line, box_style);
  // Takes `side`, the upright shape; `line` is the horizontal one.
  fill(r1 + 1, c, r2 - 1, c, attr, chars_of(line).side);
  fill(r1, c, r1, c, attr, tees.first);
  fill(r2, c, r2, c, attr, tees.last);
}

void Window::drop_shadow(int r1, int c1, int r2, int c2) {
  constexpr uint8_t kShadow = 0x07;
  // A strip two columns wide to the right of the box, then the row below it, each set off from the
  // box's start. For a box from 1,1 to 7,50 that is columns 51 to 52 of rows 2 to 8, and columns 3
  // to 52 of row 8. The window must be one row and two columns larger than the box, or the shadow
  // is clipped away.
  recolour(r1 + 1, c2 + 1, r2 + 1, c2 + 2, kShadow);
  recolour(r2 + 1, c1 + 2, r2 + 1, c2 + 2, kShadow);
}

void Window::blank(int r1, int c1, int r2, int c2) { fill(r1, c1, r2, c2, attr_); }

void Window::scroll(int r1, int c1, int r2, int c2, int lines) {
  // Only the part inside the window moves, so cells around it keep their place.
  if (clip_rect(rows_, cols_, r1, c1, r2, c2))
    plat::scroll(row_ + r1 - 1, col_ + c1 - 1, row_ + r2 - 1, col_ + c2 - 1, lines, attr_);
}

// Unlike drawing, this is not clipped to the window; the position is only turned into screen
// coordinates.
void Window::set_cursor(int r, int c) { plat::set_cursor(row_ + r - 1, col_ + c - 1); }

// A window forgotten here still restores its cells when it closes.
void reset_windows() { stack().clear(); }

}  // namespace plat
