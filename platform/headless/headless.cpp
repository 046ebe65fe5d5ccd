#include "platform/headless/headless.h"

#include "platform/base/error.h"
#include "platform/ui/fresh_state.h"
#include "platform/terminal/speaker.h"
#include "platform/ui/stop.h"

namespace plat {

int ScriptedKeys::next_key(int timeout_ms) {
  if (script.empty()) {
    if (timeout_ms != 0) throw KeysExhausted{};
    return 0;
  }
  int code = script.front();
  script.pop_front();
  return code;
}

namespace {

// Everything an earlier session (or test) can have left behind: the screen
// and cursor, the keyboard tables, insert mode, open windows, the help
// file, the error state, the sound trace, the bell and the stop handler.
void reset_platform() {
  screen() = ScreenModel{};
  reset_keyboard();
  reset_insert_mode();
  reset_windows();
  reset_help();
  clear_error();
  sound_trace().clear();
  set_bell(nullptr);
  set_stop_handler(nullptr);
}

}  // namespace

HeadlessSession::HeadlessSession() {
  reset_platform();
  set_display(&display_);
  set_key_source(&keys_);
}

HeadlessSession::~HeadlessSession() {
  set_key_source(nullptr);
  set_display(nullptr);
  reset_platform();
}

void HeadlessSession::keys(std::initializer_list<int> codes) {
  keys_.script.insert(keys_.script.end(), codes);
}

void HeadlessSession::type(std::string_view text) {
  for (char c : text) keys_.script.push_back(static_cast<uint8_t>(c));
}

std::size_t HeadlessSession::keys_left() const { return keys_.script.size(); }

std::string HeadlessSession::row(int r, int c, int width) const {
  return screen().text(r, c, width);
}

uint8_t HeadlessSession::ch(int r, int c) const { return screen().at(r, c).ch; }
uint8_t HeadlessSession::attr(int r, int c) const { return screen().at(r, c).attr; }

}  // namespace plat
