// The key decoder on any bytes: every code it gives is one the program
// knows, nothing is left pending once the Esc delay has run out, and how the
// bytes are split into reads does not change the keys. The first byte
// chooses the Backspace convention and the size of the pieces.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/key_decoder.h"
#include "support/key_codes.h"

namespace {

// The keys of the bytes fed in pieces of `piece` bytes, then the delay.
std::vector<int> decode(std::string_view bytes, bool bs_is_backspace, std::size_t piece,
                        bool& pending) {
  plat::KeyDecoder decoder(bs_is_backspace);
  std::vector<int> keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.feed(bytes.substr(at, piece), keys);
  decoder.expire(keys);
  pending = decoder.pending();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto check = [&](bool holds, const char* what) { fuzz_check(holds, what, data, size); };
  const bool bs_is_backspace = data[0] & 1;
  const std::size_t piece = 1 + ((data[0] >> 1) & 15);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  bool pending = false;
  const std::vector<int> whole = decode(bytes, bs_is_backspace, bytes.size() + 1, pending);
  check(!pending, "nothing pending after the delay");
  for (int code : whole) check(is_key_code(code), "every code is a key the program knows");
  check(decode(bytes, bs_is_backspace, piece, pending) == whole, "pieces give the same keys");
  check(decode(bytes, bs_is_backspace, 1, pending) == whole, "single bytes give the same keys");
  return 0;
}
