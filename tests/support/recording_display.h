// A display that keeps the last screen sent to it, for reading what a
// procedure showed just before it closed its window, and notes every hold
// instead of waiting.
#pragma once
#include <vector>

#include "platform/terminal/screen.h"

class RecordingDisplay : public plat::Display {
 public:
  RecordingDisplay() { plat::set_display(this); }
  ~RecordingDisplay() override { plat::set_display(nullptr); }
  void flush(const plat::ScreenModel& model) override {
    last = model;
    ++flushes;
  }
  void invalidate() override {}
  void hold(int hundredths) override { holds.push_back({hundredths, last, flushes}); }

  struct Hold {
    int hundredths;
    plat::ScreenModel screen;  // what was in view
    int flushes;               // how many flushes came before it
  };
  plat::ScreenModel last;
  int flushes = 0;
  std::vector<Hold> holds;
};
