/*
 * Runs the program's keyboard and screen without a terminal: a session puts its own key source and
 * display in place while it lives, and tests read the shared screen model.
 */
#include "platform/headless.h"

#include "platform/speaker.h"

namespace plat {

int ScriptedKeys::next_key(int timeout_ms) {
  if (script.empty()) {
    // No more keys can come, so a wait would never end; a poll (timeout 0) gets 0.
    if (timeout_ms != 0) throw KeysExhausted{};
    return 0;
  }
  int code = script.front();
  script.pop_front();
  return code;
}

HeadlessSession::HeadlessSession() {
  screen() = ScreenModel{};
  reset_keyboard();
  sound_trace().clear();
  set_display(&display_);
  set_key_source(&keys_);
}

HeadlessSession::~HeadlessSession() {
  // Both pointers lead to members of this session, so they go before the members do.
  set_key_source(nullptr);
  set_display(nullptr);
}

void HeadlessSession::keys(std::initializer_list<int> codes) {
  keys_.script.insert(keys_.script.end(), codes);
}

void HeadlessSession::type(std::string_view text) {
  // Through uint8_t a byte 0xE9 is key 233, not -23 where char is signed.
  for (char c : text) keys_.script.push_back(static_cast<uint8_t>(c));
}

std::size_t HeadlessSession::keys_left() const { return keys_.script.size(); }

std::string HeadlessSession::row(int r, int c, int width) const {
  return screen().text(r, c, width);
}

uint8_t HeadlessSession::ch(int r, int c) const { return screen().at(r, c).ch; }
uint8_t HeadlessSession::attr(int r, int c) const { return screen().at(r, c).attr; }

}  // namespace plat
