// Key components at their lowest or highest values, for positioning a file
// at the start or the end of a key.
#pragma once
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/base/fixed_string.h"

template <std::size_t N>
void key_extreme(plat::FixedString<N>& s, bool high) {
  std::memset(s.data, high ? 0xFF : 0x00, N);
}
constexpr int32_t key_extreme(bool high) { return high ? INT32_MAX : INT32_MIN; }
