// A screen and keyboard with no terminal, for tests: keys come from a script
// and the model is read back cell by cell. A wait for a key after the script
// is used up throws KeysExhausted (keyboard.h).
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

namespace plat {

// Keys from a list: a poll takes the next one, a wait with none left throws
// KeysExhausted.
class ScriptedKeys : public KeySource {
 public:
  int next_key(int timeout_ms) override;
  std::deque<int> script;
};

// A display that shows nothing, and so has nothing to hold in view.
class NullDisplay : public Display {
 public:
  void flush(const ScreenModel&) override {}
  void invalidate() override {}
  void hold(int) override {}
};

class HeadlessSession {
 public:
  // Puts the platform back as at program start (screen, keyboard tables,
  // last key, idle procedure, insert mode, windows, help file, error state,
  // sound trace, bell, stop handler), on opening and again on closing.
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

 private:
  ScriptedKeys keys_;
  NullDisplay display_;
};

}  // namespace plat
