#include "logproc/counter_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Drawn for every line of an import, so without a formatted print.
std::string counter_text(int64_t value) {
  char text[10];
  std::memset(text, ' ', sizeof text);
  char digits[20];
  const auto len = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  std::memcpy(text + (len < 6 ? 6 - len : 0), digits, std::min(len, sizeof text));
  return std::string(text, sizeof text);
}
