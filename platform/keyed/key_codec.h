// Key values as byte strings whose byte order (memcmp, shorter first on a
// tie) is the key order: an index over them needs no collation of its own.
//
// STRING components compare over their full width, trailing blanks
// included, with a..z taken as A..Z; numbers compare as numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::key_codec {

// A byte as text keys compare it: a..z taken as A..Z.
inline unsigned char folded(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// A blank-padded text of width bytes. The encoding is shorter than the width
// for the usual texts: a run of blanks becomes its length, and the trailing
// blanks one end mark, placed so that the order of the padded texts is kept.
void append_string(std::string& out, const char* text, std::size_t width);
// A whole number of any width: a byte that tells its sign and length, then
// the fewest bytes that hold it, so that 80,000 takes 4 bytes and 0 one.
void append_integer(std::string& out, int64_t value);
void append_unsigned(std::string& out, uint64_t value, int bytes);  // big-endian, fixed width
void append_real(std::string& out, double value);

}  // namespace plat::key_codec
