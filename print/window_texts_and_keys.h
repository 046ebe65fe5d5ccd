// What the printing screens share: fixed texts at their window positions,
// and the keys their loops take alike.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "core/system.h"
#include "platform/terminal/keyboard.h"
#include "platform/ui/window.h"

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

// A pass's keys: no aliases, only the given keys alerted, and the last key
// forgotten, as the screen's entry point reports it: a key of another
// screen must not act here.
inline void set_up_keys(std::initializer_list<int> alerted) {
  plat::clear_alerts();
  plat::clear_aliases();
  for (int k : alerted) plat::alert(k);
  CLRKCD();
}

// Tab stores the current field, and its handling follows (true); Ctrl-Enter
// stores every field and completes the screen from the current field on in
// the passes that follow, so this pass ends (false). Other keys: true.
inline bool tab_or_completion(int key) {
  if (key == plat::key::Tab) plat::update(plat::current_field());
  if (key != plat::key::CtrlEnter) return true;
  plat::update();
  plat::select(plat::current_field());
  plat::request_completion();
  return false;
}
