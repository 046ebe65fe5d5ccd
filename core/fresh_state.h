// Putting back the core's state that lives for the whole run, as at program
// start, for a test's fixture (as plat::HeadlessSession does for the
// platform). Each procedure lives beside the state it resets.
#pragma once

void reset_records();    // the record buffers cleared, the shared texts and flags (records.cpp)
void reset_key_state();  // no saved key tables (key_state.cpp)

inline void reset_core() {
  reset_records();
  reset_key_state();
}
