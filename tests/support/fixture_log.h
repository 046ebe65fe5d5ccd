// A transfer log for tests, the same for the same seed: uploads and
// downloads with a dozen BBSs over the years, some in lower case, some with
// fields longer than stored, repeated transfers, and lines of the other
// kinds (S, H, L, E and blank lines).
#pragma once
#include <cstdint>
#include <string>

std::string fixture_log(int lines, uint32_t seed = 1);
