// A text of exactly N single-byte characters, blank-padded, no terminator:
// the STRING field of a record. A longer text is cut, a shorter one padded.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace plat {

template <std::size_t N>
struct FixedString {
  char data[N];

  FixedString& operator=(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    if (n > 0) std::memcpy(data, s.data(), n);
    std::memset(data + n, ' ', N - n);
    return *this;
  }
  void clear() { std::memset(data, ' ', N); }
  // All N characters, trailing blanks included.
  std::string_view view() const { return {data, N}; }
  // The text without its trailing blanks.
  std::string str() const {
    std::size_t n = N;
    while (n > 0 && data[n - 1] == ' ') --n;
    return std::string(data, n);
  }
  static constexpr std::size_t size() { return N; }
  bool operator==(std::string_view s) const { return str() == s; }
};

}  // namespace plat
