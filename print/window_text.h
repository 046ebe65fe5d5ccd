// Fixed texts of the printing screens, each at its window position.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "platform/window.h"

struct WindowText {
  int row;
  int col;
  const char* text;
};

// In the window's attribute, or in attr when given.
inline void draw_texts(plat::Window& w, std::span<const WindowText> texts,
                       std::optional<uint8_t> attr = {}) {
  for (const WindowText& t : texts) {
    if (attr) w.text(t.row, t.col, t.text, *attr);
    else w.text(t.row, t.col, t.text);
  }
}
