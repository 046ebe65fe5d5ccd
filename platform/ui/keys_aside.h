// Puts the program's key aliases and last key aside while a service window
// of the platform (help, the stop box) reads keys of its own, and back when
// it closes: its keys then act as themselves and leave no trace.
#pragma once
#include <utility>

#include "platform/terminal/keyboard.h"

namespace plat {

class KeysAside {
 public:
  KeysAside() : aliases_(aliases()), last_(last_key()) { clear_aliases(); }
  ~KeysAside() {
    set_aliases(std::move(aliases_));
    set_last_key(last_);
  }
  KeysAside(const KeysAside&) = delete;
  KeysAside& operator=(const KeysAside&) = delete;

 private:
  AliasList aliases_;
  int last_;
};

}  // namespace plat
