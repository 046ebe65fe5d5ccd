/*
 * Registers itself as the platform's key source while it lives and plays its list once, front to
 * back.
 */
#include "support/scripted_keys.h"

#include "platform/headless/headless.h"

ScriptedKeys::ScriptedKeys(std::initializer_list<int> keys) {
  for (int k : keys) keys_.push_back({k, false, 0});
  plat::set_key_source(this);
}

ScriptedKeys::~ScriptedKeys() { plat::set_key_source(nullptr); }

ScriptedKeys& ScriptedKeys::on_wait(int key) {
  keys_.push_back({key, true, 0});
  return *this;
}

ScriptedKeys& ScriptedKeys::after_polls(int polls, int key) {
  keys_.push_back({key, false, polls});
  return *this;
}

int ScriptedKeys::next_key(int timeout_ms) {
  const bool waiting = timeout_ms != 0;
  if (next_ == keys_.size()) {
    if (waiting) throw plat::KeysExhausted{};
    return 0;
  }
  const Press& p = keys_[next_];
  if (!waiting && p.on_wait) return 0;
  // With after_polls 2, two polls return 0 and the third takes the key; a waiting call takes it at
  // once.
  if (!waiting && polls_ < p.after_polls) {
    ++polls_;
    return 0;
  }
  // The next key counts its polls from zero.
  polls_ = 0;
  screens_.push_back(plat::screen());
  ++next_;
  return p.key;
}
