#include "platform/keyed/key_codec.h"

#include <bit>
#include <cstring>

namespace plat::key_codec {
namespace {

// A padded text is read as tokens: k blanks followed by one other byte d, and
// at the end the rest of the blanks. Against the other text, the first
// differing token decides: the earlier non-blank byte meets a blank, so a
// token with d above the blank sorts higher the fewer blanks precede it, one
// with d below the blank lower, and the end sits between the two kinds.
// Each token begins with a byte that tells its kind and its length:
constexpr unsigned char kBelowBlank = 0x01;          // 0x01 d: no blank, d < ' '
constexpr unsigned char kBlanksThenBelowBlank = 0x02;// 0x02 k d: k blanks, d < ' '
constexpr unsigned char kEnd = 0x03;                 // only blanks remain
constexpr unsigned char kBlanksThenAbove = 0x20;     // 0x20 (255-k) d: k blanks, d > ' '
// and a byte above the blank with no blank before it stands for itself.

}  // namespace

void append_string(std::string& out, const char* text, std::size_t width) {
  // Written in place: at most three bytes a position and the end byte.
  const std::size_t start = out.size();
  out.resize(start + 3 * width + 1);
  char* p = out.data() + start;
  std::size_t blanks = 0;
  for (std::size_t i = 0; i < width; ++i) {
    unsigned char d = folded(static_cast<unsigned char>(text[i]));
    if (d == ' ') {
      ++blanks;
      continue;
    }
    auto k = static_cast<unsigned char>(blanks);
    if (d > ' ') {
      if (blanks != 0) {
        *p++ = static_cast<char>(kBlanksThenAbove);
        *p++ = static_cast<char>(255 - k);
      }
    } else if (blanks == 0) {
      *p++ = static_cast<char>(kBelowBlank);
    } else {
      *p++ = static_cast<char>(kBlanksThenBelowBlank);
      *p++ = static_cast<char>(k);
    }
    *p++ = static_cast<char>(d);
    blanks = 0;
  }
  *p++ = static_cast<char>(kEnd);
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void append_unsigned(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void append_integer(std::string& out, int64_t value) {
  // A number n >= 0 of k bytes is 0x80 + k and its bytes; a negative one is
  // 0x7F - k and the bytes of ~n, the number of its own below -1, inverted:
  // more bytes mean farther from zero on either side.
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? ~static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const int bytes = (std::bit_width(magnitude) + 7) / 8;
  out += static_cast<char>(negative ? 0x7F - bytes : 0x80 + bytes);
  append_unsigned(out, negative ? ~magnitude : magnitude, bytes);
}

void append_real(std::string& out, double value) {
  if (value == 0) value = 0;  // -0 and 0 are one value
  auto bits = std::bit_cast<uint64_t>(value);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
  append_unsigned(out, bits, 8);
}

}  // namespace plat::key_codec
