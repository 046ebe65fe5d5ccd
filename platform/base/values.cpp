#include "platform/base/values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace plat {
namespace {

constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;
constexpr int kLastTime = 24 * 360000;  // 23:59:59.99 plus one

// Days from 1 January 1970 to a proleptic Gregorian date. Computed at
// compile time for the offset below, so that Date values come out right
// also when asked for while static objects are being initialised.
constexpr int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

constexpr int64_t kDayOffset = days_from_civil(kFirstYear, 1, 1) - 4;

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Up to three whole numbers, kept without allocating: the import parses two
// dates and times per log line.
struct Numbers {
  int values[3];
  std::size_t count = 0;
  std::size_t size() const { return count; }
  int operator[](std::size_t i) const { return values[i]; }
};

// The whole numbers of "a<sep>b<sep>c", each of 1 to max_digits digits and
// possibly surrounded by blanks; nothing when the text is not of that form.
std::optional<Numbers> split_numbers(std::string_view text, char sep, std::size_t max_digits) {
  Numbers parts;
  for (;;) {
    std::size_t end = std::min(text.find(sep), text.size());
    std::string_view part = trim(text.substr(0, end));
    if (part.empty() || part.size() > max_digits) return std::nullopt;
    int value = 0;
    for (char ch : part) {
      if (ch < '0' || ch > '9') return std::nullopt;
      value = value * 10 + (ch - '0');
    }
    if (parts.count == 3) return std::nullopt;
    parts.values[parts.count++] = value;
    if (end == text.size()) return parts;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

int32_t date_value(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month))
    return 0;
  return static_cast<int32_t>(days_from_civil(year, month, day) - kDayOffset);
}

bool date_parts(int32_t date, int& year, int& month, int& day) {
  if (date < 4 || date > date_value(kLastYear, 12, 31)) return false;
  civil_from_days(date + kDayOffset, year, month, day);
  return true;
}

int32_t time_value(int hours, int minutes, int seconds, int hundredths) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0 || hundredths > 99)
    return 0;
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths + 1;
}

int32_t deformat_date(std::string_view text) {
  // Two digits at most in every part: a longer year is not the layout, and
  // taking it would store a date that the layout writes back as another.
  auto parts = split_numbers(text, '/', 2);
  if (!parts || parts->size() != 3) return 0;
  return date_value(1900 + (*parts)[2], (*parts)[0], (*parts)[1]);
}

// "Z9<sep>99<sep>99": the template of dates and times, without the cost of
// a formatted print (the export writes three of them per line).
std::string z9_99_99(int a, int b, int c, char sep) {
  auto digit = [](int n) { return static_cast<char>('0' + n); };
  return {a < 10 ? ' ' : digit(a / 10), digit(a % 10), sep, digit(b / 10), digit(b % 10),
          sep, digit(c / 10), digit(c % 10)};
}

std::string format_date(int32_t date) {
  int y, m, d;
  if (!date_parts(date, y, m, d)) return std::string(8, ' ');
  return z9_99_99(m, d, y % 100, '/');
}

int32_t deformat_time(std::string_view text) {
  auto parts = split_numbers(text, ':', 2);
  if (!parts || parts->size() < 2 || parts->size() > 3) return 0;
  return time_value((*parts)[0], (*parts)[1], parts->size() == 3 ? (*parts)[2] : 0);
}

std::string format_time(int32_t time) {
  if (time < 1 || time > kLastTime) return std::string(8, ' ');
  int t = (time - 1) / 100;
  return z9_99_99(t / 3600, t / 60 % 60, t % 60, ':');
}

std::string format_number(int64_t value, std::string_view picture) {
  bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
  std::string digits = std::to_string(magnitude);
  std::size_t positions = std::count_if(picture.begin(), picture.end(),
                                        [](char c) { return c == 'Z' || c == '9'; });
  std::string out(picture.size(), kOverflowFill);
  if (digits.size() > positions) return out;

  // Digits fill the digit positions from the right; leading zeros pad them.
  digits.insert(0, positions - digits.size(), '0');
  std::size_t next = 0;
  bool started = false;  // a significant digit (or a '9') has been shown
  for (std::size_t i = 0; i < picture.size(); ++i) {
    char p = picture[i];
    if (p == 'Z' || p == '9') {
      char digit = digits[next++];
      started = started || digit != '0' || p == '9';
      out[i] = started ? digit : ' ';
    } else if (p == ',' || p == '-') {
      out[i] = started && p == ',' ? ',' : ' ';
    } else {
      out[i] = p;  // a literal such as '.' or ':' is always shown
    }
  }
  if (negative) {
    std::size_t first = out.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos) return std::string(picture.size(), kOverflowFill);
    out[first - 1] = '-';
  }
  return out;
}

int64_t deformat_number(std::string_view text) {
  text = trim(text);
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int64_t value = 0;
  bool any = false;
  for (char ch : text) {
    if (ch == ',' || ch == ' ') continue;
    if (ch < '0' || ch > '9') return 0;
    if (value > (INT64_MAX - 9) / 10) return 0;
    value = value * 10 + (ch - '0');
    any = true;
  }
  if (!any) return 0;
  return negative ? -value : value;
}

std::string clip(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string left(std::string_view s) {
  std::size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  return std::string(s.substr(lead)) + std::string(lead, ' ');
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

std::string sub(std::string_view s, int start, int length) {
  if (start < 1) {
    length += start - 1;
    start = 1;
  }
  if (length <= 0 || static_cast<std::size_t>(start) > s.size()) return {};
  return std::string(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

int instring(std::string_view needle, std::string_view s, int start) {
  if (needle.empty() || start < 1 || static_cast<std::size_t>(start) > s.size()) return 0;
  std::size_t at = s.find(needle, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string center(std::string_view s, int width) {
  if (width <= 0) return {};
  std::string_view t = trim(s);
  if (t.size() >= static_cast<std::size_t>(width)) return std::string(t.substr(0, width));
  std::size_t before = (width - t.size()) / 2;
  std::string out(before, ' ');
  out += t;
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

std::string pad(std::string_view s, int width) {
  if (width <= 0) return {};
  std::string out(s.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

}  // namespace plat
