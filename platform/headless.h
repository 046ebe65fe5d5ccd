// A screen and keyboard with no terminal, for tests: keys come from a script
// and the model is read back cell by cell.
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace plat {

// Thrown by a wait for a key when the script has no keys left.
struct KeysExhausted {};

class HeadlessSession {
 public:
  // Resets the screen model, keyboard tables, last key and sound trace.
  HeadlessSession();
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  void keys(std::initializer_list<int> codes);
  void type(std::string_view text);  // printable characters
  std::size_t keys_left() const;

  // Row text as UTF-8, and one cell.
  std::string row(int r, int c = 1, int width = kScreenCols) const;
  uint8_t ch(int r, int c) const;
  uint8_t attr(int r, int c) const;
};

}  // namespace plat
