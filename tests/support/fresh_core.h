// The core's state as at program start while a fixture lives: put back on
// opening and again on closing, so that no test sees what an earlier one
// left in the record buffers, the status trail or the saved key tables.
#pragma once
#include "core/fresh_state.h"

struct FreshCore {
  FreshCore() { reset_core(); }
  ~FreshCore() { reset_core(); }
  FreshCore(const FreshCore&) = delete;
  FreshCore& operator=(const FreshCore&) = delete;
};
