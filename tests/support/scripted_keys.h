// A key source for screen tests: hands out a script of keys and keeps the
// screen as it stood each time a key was taken, so a test can look at what
// the user saw before each keystroke.
//
// Keys given to the constructor are typed ahead: a poll of the keyboard sees
// them at once. on_wait() keys come only when the program waits for a key;
// after_polls() keys come once the keyboard has been polled n times more.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

class ScriptedKeys : public plat::KeySource {
 public:
  ScriptedKeys(std::initializer_list<int> keys = {});
  ~ScriptedKeys() override;

  ScriptedKeys& on_wait(int key);
  ScriptedKeys& after_polls(int polls, int key);

  int next_key(int timeout_ms) override;

  // The screen when key i was handed out.
  const std::vector<plat::ScreenModel>& screens() const { return screens_; }
  std::size_t left() const { return keys_.size() - next_; }

 private:
  struct Press {
    int key;
    bool on_wait;
    int after_polls;
  };
  std::vector<Press> keys_;
  std::size_t next_ = 0;
  int polls_ = 0;
  std::vector<plat::ScreenModel> screens_;
};
