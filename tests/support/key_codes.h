// Whether a code is one the key decoder may hand out: a key of the program
// (keyboard.h) or the repaint request.
#pragma once
#include <algorithm>
#include <iterator>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"

inline bool is_key_code(int code) {
  namespace key = plat::key;
  static const int named[] = {key::Esc,     key::Enter,    key::Backspace,     key::Tab,
                              key::KeypadStar, key::Up,    key::PgUp,          key::Down,
                              key::PgDn,    key::Ins,      key::Del,           key::ShiftTab,
                              key::CtrlEsc, key::CtrlEnter, key::CtrlBackspace, key::CtrlPgUp,
                              key::CtrlPgDn, key::Left,    key::Right,         key::Home,
                              key::End,     plat::kRepaintRequest};
  if (std::find(std::begin(named), std::end(named), code) != std::end(named)) return true;
  return (code >= 32 && code <= 254) || (code >= key::CtrlA && code <= key::ctrl('Z')) ||
         (code >= key::AltA && code <= key::alt('Z')) || (code >= key::F1 && code <= key::f(10));
}
