// A display that keeps the last screen sent to it, for reading what a
// procedure showed just before it closed its window.
#pragma once
#include "platform/screen.h"

class RecordingDisplay : public plat::Display {
 public:
  RecordingDisplay() { plat::set_display(this); }
  ~RecordingDisplay() override { plat::set_display(nullptr); }
  void flush(const plat::ScreenModel& model) override {
    last = model;
    ++flushes;
  }
  void invalidate() override {}

  plat::ScreenModel last;
  int flushes = 0;
};
