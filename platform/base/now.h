// What the system says at this moment: the date, the time of day and the
// free memory, for the status line and the forms. Reading them is kept apart
// from the values that format and read dates and times (values.h).
#pragma once
#include <cstdint>

namespace plat {

// Today's Date value, the time of day as a Time value, free memory in bytes
// (capped at 9,999,999, the most the status line can show).
int32_t today();
int32_t clock_time();
int64_t free_memory();

}  // namespace plat
