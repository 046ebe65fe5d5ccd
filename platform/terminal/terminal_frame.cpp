#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/terminal/code_page.h"
#include "platform/terminal/terminal_impl.h"

namespace plat::terminal {

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone; nothing more to show
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Switches the terminal from the attribute it writes in to `attr`, sending
// only the colours that change while the modes stay.
void Terminal::switch_to(uint8_t attr) {
  if (attr == shown_attr_) return;
  auto& to = looks_[attr];
  if (!to) to = make_look(attr);
  const Look* from = shown_attr_ < 0 ? nullptr : &*looks_[shown_attr_];
  if (!from || from->modes != to->modes) {
    out_ += to->modes + to->fg + to->bg;
  } else {
    if (from->fg != to->fg) out_ += to->fg;
    if (from->bg != to->bg) out_ += to->bg;
  }
  shown_attr_ = attr;
}

const std::string& Terminal::move_to(int r, int c) {
  std::string& s = moves_[(r - 1) * kScreenCols + (c - 1)];
  if (s.empty()) s = param(caps_->cup, r - 1, c - 1);
  return s;
}

void Terminal::send() {
  write_all(out_.data(), out_.size());
  out_.clear();
}

void Terminal::flush(const ScreenModel& model) {
  if (too_small_) return;
  const Caps& c = *caps_;
  // Writing the bottom-right cell of the terminal scrolls it on terminals
  // that wrap at once; switch wrapping off around it, or leave it out.
  const bool corner_scrolls = c.am && !c.xenl && rows_ == kScreenRows && cols_ == kScreenCols;
  int at_row = -1, at_col = -1;  // where the terminal's cursor is, if known
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = model.at(r, col);
      if (valid_ && cell == sent_.at(r, col)) continue;
      const bool corner = corner_scrolls && r == kScreenRows && col == kScreenCols;
      if (corner && c.rmam.empty()) continue;
      if (r != at_row || col != at_col) out_ += move_to(r, col);
      switch_to(cell.attr);
      if (corner) out_ += c.rmam;
      append_utf8(out_, cp437_to_unicode(cell.ch));
      if (corner) out_ += c.smam;
      at_row = col < kScreenCols ? r : -1;
      at_col = col + 1;
    }
  }
  const bool cursor_moved = model.cursor_row != sent_.cursor_row || model.cursor_col != sent_.cursor_col;
  if (model.cursor_visible && (!out_.empty() || cursor_moved || !cursor_shown_ || !valid_))
    out_ += move_to(model.cursor_row, model.cursor_col);
  if (model.cursor_visible != cursor_shown_ || !valid_) {
    out_ += model.cursor_visible ? c.cnorm : c.civis;
    cursor_shown_ = model.cursor_visible;
  }
  sent_ = model;
  valid_ = true;
  send();
}

// Clears the whole terminal in the screen's black and sends everything
// again, or, on a terminal too small for it, says so.
void Terminal::repaint() {
  too_small_ = rows_ < kScreenRows || cols_ < kScreenCols;
  invalidate();
  shown_attr_ = -1;
  switch_to(0x07);
  out_ += caps_->clear;
  if (!too_small_) {
    flush(screen());
    return;
  }
  const std::string message[2] = {
      "Please make the terminal at least " + std::to_string(kScreenCols) + " x " +
          std::to_string(kScreenRows),
      "(it is " + std::to_string(cols_) + " x " + std::to_string(rows_) + ")"};
  for (int i = 0; i < 2; ++i) {
    const int width = std::min<int>(message[i].size(), cols_);
    out_ += param(caps_->cup, std::max(rows_ / 2 - 1 + i, 0), (cols_ - width) / 2);
    out_.append(message[i], 0, width);
  }
  out_ += caps_->civis;
  cursor_shown_ = false;
  send();
}

}  // namespace plat::terminal
