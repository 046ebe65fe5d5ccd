// The counters of the progress windows (the import's and the export's).
#pragma once
#include <cstdint>
#include <string>

// A count right-aligned in six positions and blanks after it, ten
// characters in all: a larger count grows to the right, up to ten digits.
std::string counter_text(int64_t value);
