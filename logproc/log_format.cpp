// The transfer-log line: classification, the reader and the writer.
#include "logproc/log_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <limits>

#include "platform/files/text_file.h"
#include "platform/base/values.h"

namespace {

constexpr std::size_t kLine = plat::kLineBuffer;
constexpr std::size_t kProtocolWidth = decltype(XferFileRecord::SPROTOCOL)::size();

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view clip_view(std::string_view s) {
  std::size_t end = s.find_last_not_of(' ');
  return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// A decimal field of the log as a 32-bit number. Leading blanks are skipped,
// one sign is accepted, then the leading digits are taken and whatever
// follows them is ignored ("12K" is 12); text without a leading digit is 0.
// A number beyond the 32-bit range is held at the nearest end of that range,
// so that an absurd size stays absurdly large rather than wrapping round.
int32_t log_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min(value, kLimit - 1));
}

}  // namespace

int REC_ID(std::string_view line) {
  // A line shorter than two characters reads as the blank-padded buffer.
  char first = line.empty() ? ' ' : upper_char(line[0]);
  char second = line.size() < 2 ? ' ' : upper_char(line[1]);
  if ((first == 'U' || first == 'D') && second == ',') return 1;
  if ((first == 'Z' || first == 'S' || first == 'R') && second == ' ') return 3;
  if (first == 'H' && second == ' ') return 2;
  return 0;  // "E ", "L " and everything else
}

bool take_transfer_line(std::string_view buffer, XferFileRecord& rec) {
  // The line buffer, upper-cased in place: this runs once for every line of
  // a log, so it allocates nothing (one spare byte makes the loop vectorise).
  std::array<char, kLine + 1> line;
  std::size_t length = std::min(buffer.size(), kLine);
  std::copy_n(buffer.data(), length, line.data());
  std::fill(line.begin() + length, line.end(), ' ');
  for (char& c : line) c = upper_char(c);
  const std::string_view view(line.data(), kLine);

  // The comma walk: field n starts one past the n-th comma and runs up to the
  // next one. Without a ninth comma there is no protocol field, and the line
  // is no transfer the program can store.
  std::array<std::size_t, 10> first{};
  std::size_t start = 0;
  for (std::size_t n = 1; n <= 9; ++n) {
    std::size_t comma = view.find(',', start);
    if (comma == std::string_view::npos) return false;
    first[n] = comma + 1;
    start = first[n];
  }
  auto field = [&](std::size_t n) {
    return clip_view(view.substr(first[n], first[n + 1] - 1 - first[n]));
  };

  rec.S1XFERTYPE = view.substr(0, 1);
  rec.SBBS_ID = field(1);
  rec.ILXFERDATE = plat::deformat_date(field(2));
  rec.ILXFERTIME = plat::deformat_time(field(3));
  rec.S12FNAME = field(4);
  rec.ILFSIZE = log_number(field(5));
  rec.ILXDURATION = plat::deformat_time(field(6));
  rec.ILXFERCPS = log_number(field(7));
  rec.ILXFERERRORS = log_number(field(8));
  // The protocol is the next 15 characters whatever they hold, a further
  // comma included; a ninth comma in the last position leaves it blank.
  rec.SPROTOCOL = view.substr(std::min(first[9], kLine), kProtocolWidth);
  return true;
}

std::string transfer_line(const XferFileRecord& rec) {
  // Numbers are written in full with their sign: within nine (size) or six
  // positions this is the stripped layout, and a wider or negative value
  // reads back as the same value instead of turning into something else.
  std::string line;
  line.reserve(96);
  auto text = [&](std::string_view field) {
    std::size_t n = field.size();
    while (n > 0 && field[n - 1] == ' ') --n;
    line.append(field.data(), n);
  };
  auto number = [&](int32_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
  };
  text(rec.S1XFERTYPE.view());
  line += ',';
  text(rec.SBBS_ID.view());
  line += ',';
  line += plat::format_date(rec.ILXFERDATE);
  line += ',';
  line += plat::format_time(rec.ILXFERTIME);
  line += ',';
  text(rec.S12FNAME.view());
  line += ',';
  number(rec.ILFSIZE);
  line += ',';
  line += plat::format_time(rec.ILXDURATION);
  line += ',';
  number(rec.ILXFERCPS);
  line += ',';
  number(rec.ILXFERERRORS);
  line += ',';
  text(rec.SPROTOCOL.view());
  return line;
}

bool reads_back(std::string_view line, const XferFileRecord& rec) {
  if (REC_ID(line) != 1 || line.size() > kLine || line.find_first_of("\r\n") != std::string_view::npos)
    return false;
  XferFileRecord back = rec;
  if (!take_transfer_line(line, back)) return false;
  XferFileRecord expected = rec;
  expected.S1XFERTYPE = plat::upper(rec.S1XFERTYPE.str());
  expected.SBBS_ID = plat::upper(rec.SBBS_ID.str());
  expected.S12FNAME = plat::upper(rec.S12FNAME.str());
  expected.SPROTOCOL = plat::upper(rec.SPROTOCOL.str());
  auto whole_second = [](int32_t t) { return t > 0 ? (t - 1) / 100 * 100 + 1 : t; };
  expected.ILXFERTIME = whole_second(rec.ILXFERTIME);
  expected.ILXDURATION = whole_second(rec.ILXDURATION);
  return std::memcmp(&back, &expected, sizeof back) == 0;
}
