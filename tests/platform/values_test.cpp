/*
 * Checks the conversions between dates, times of day and numbers on one side and their texts on
 * the other, together with small string helpers and the readings of the clock. Dates and times are
 * plain integers in which 0 stands for no value, so a text that cannot be read and a blank one
 * give the same result. Tables of cases run through one loop, where SCOPED_TRACE names the case
 * that failed. The tests share no state apart from one date computed during static initialisation.
 */
#include "platform/base/values.h"

#include <gtest/gtest.h>

#include "platform/base/now.h"

namespace plat {
namespace {

struct DateCase {
  int y, m, d;
  int32_t value;  // 0: not a date
};

TEST(DateValue, FixedPointsAndInvalidDates) {
  // Day numbers start at 4 for 1 January 1801, so 31 December 1801 is 4 + 364 = 368. 1900 has no
  // 29 February, while 2000 has one at 72746, directly followed by 1 March at 72747.
  const DateCase cases[] = {
      {1801, 1, 1, 4},        {1801, 1, 2, 5},       {1801, 12, 31, 368},
      {1900, 2, 29, 0},       {2000, 2, 29, 72746},  {2000, 3, 1, 72747},
      {1800, 12, 31, 0},      {2100, 1, 1, 0},       {1991, 2, 30, 0},
      {1991, 13, 1, 0},       {1991, 0, 1, 0},       {1991, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.y << '-' << c.m << '-' << c.d);
    EXPECT_EQ(date_value(c.y, c.m, c.d), c.value);
  }
  // 31 December 2099 is the last day; the day after it is no date.
  int32_t last = date_value(2099, 12, 31);
  ASSERT_GT(last, 0);
  int y, m, d;
  ASSERT_TRUE(date_parts(last, y, m, d));
  // Folding the parts into one number, 2099 * 10000 + 12 * 100 + 31, lets a single comparison
  // check all three.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20991231);
  EXPECT_FALSE(date_parts(last + 1, y, m, d));
  // 3 is the number just below the first valid day, 4.
  EXPECT_FALSE(date_parts(3, y, m, d));
  EXPECT_FALSE(date_parts(0, y, m, d));
}

TEST(DateValue, EveryDayRoundTrips) {
  int32_t first = date_value(1801, 1, 1), last = date_value(2099, 12, 31);
  int y, m, d;
  // The range holds more than 109,000 days, so the ASSERTs end the test at the first wrong day
  // instead of reporting each one.
  for (int32_t v = first; v <= last; ++v) {
    ASSERT_TRUE(date_parts(v, y, m, d));
    ASSERT_EQ(date_value(y, m, d), v);
  }
}

// Asked for while this file's static objects are initialised, before any
// test runs.
const int32_t kDateAtStart = date_value(1991, 1, 5);

TEST(DateValue, RightAlsoDuringStaticInitialisation) {
  // C++ leaves the order of initialisation between source files open, so a conversion that leaned
  // on a static object of another file could have given a different value at start.
  EXPECT_EQ(kDateAtStart, date_value(1991, 1, 5));
  EXPECT_EQ(format_date(kDateAtStart), " 1/05/91");
}

TEST(DateText, BothWays) {
  struct Case {
    const char* text;
    int y, m, d;  // y 0: the text is no date
  };
  const Case cases[] = {
      {" 1/05/91", 1991, 1, 5}, {"01/05/91", 1991, 1, 5}, {"12/31/99", 1999, 12, 31},
      {"1/5/91", 1991, 1, 5},   {"2/29/00", 0, 0, 0},     {"2/29/96", 1996, 2, 29},
      {"", 0, 0, 0},            {"        ", 0, 0, 0},    {"13/01/91", 0, 0, 0},
      {"1/05", 0, 0, 0},        {"1/05/91/1", 0, 0, 0},   {"a1/05/91", 0, 0, 0},
      {"1/05/910", 0, 0, 0},    {"1//91", 0, 0, 0},
      // A year of more than two digits is not the layout: written back
      // through it, 2005 would read as 1905.
      {"1/5/2025", 0, 0, 0},    {"01/05/2005", 0, 0, 0},  {"01/05/1991", 0, 0, 0},
      {"1/5/0091", 0, 0, 0},    {"001/05/91", 0, 0, 0},   {"1/005/91", 0, 0, 0},
      {" 1/ 5/ 0", 1900, 1, 5},
  };
  // Two-digit years belong to the 1900s, which is why 2/29/00 is no date: 1900 was not a leap
  // year. A blank may stand in for a leading zero in each part.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(deformat_date(c.text), c.y ? date_value(c.y, c.m, c.d) : 0);
  }
  EXPECT_EQ(format_date(date_value(1991, 1, 5)), " 1/05/91");
  EXPECT_EQ(format_date(date_value(1991, 11, 25)), "11/25/91");
  EXPECT_EQ(format_date(date_value(2005, 3, 9)), " 3/09/05");
  // A number that is no date shows as eight blanks, the width of a date, and reading those blanks
  // gives 0 again.
  EXPECT_EQ(format_date(0), "        ");
  EXPECT_EQ(format_date(-7), "        ");
  EXPECT_EQ(format_date(date_value(2099, 12, 31) + 1), "        ");
}

TEST(TimeValue, FixedPointsAndInvalidTimes) {
  EXPECT_EQ(time_value(0, 0, 0), 1);
  // A time is the count of hundredths since midnight plus 1, which keeps 0 free for no time. The
  // last one is 23 * 360000 + 59 * 6000 + 59 * 100 + 99 + 1 = 8,640,000.
  EXPECT_EQ(time_value(23, 59, 59, 99), 8'640'000);
  EXPECT_EQ(time_value(9, 5, 3), 9 * 360000 + 5 * 6000 + 3 * 100 + 1);
  EXPECT_EQ(time_value(24, 0, 0), 0);
  EXPECT_EQ(time_value(12, 60, 0), 0);
  EXPECT_EQ(time_value(12, 0, 60), 0);
  EXPECT_EQ(time_value(12, 0, 0, 100), 0);
  EXPECT_EQ(time_value(-1, 0, 0), 0);
}

TEST(TimeText, BothWays) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Seconds may be left out, as in 9:05, but hours alone are no time.
  const Case cases[] = {
      {"00:00:00", 1},           {" 0:00:00", 1},       {"23:59:59", time_value(23, 59, 59)},
      {" 9:05:03", time_value(9, 5, 3)}, {"9:05", time_value(9, 5, 0)},
      {"24:00:00", 0},           {"12:60:00", 0},       {"12:00:60", 0},
      {"", 0},                   {"        ", 0},       {"12", 0},
      {"1:2:3:4", 0},            {"1a:00:00", 0},       {"123:00:00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(deformat_time(c.text), c.value);
  }
  EXPECT_EQ(format_time(1), " 0:00:00");
  EXPECT_EQ(format_time(time_value(9, 5, 3, 99)), " 9:05:03");  // whole seconds
  EXPECT_EQ(format_time(8'640'000), "23:59:59");
  EXPECT_EQ(format_time(0), "        ");
  EXPECT_EQ(format_time(8'640'001), "        ");
}

TEST(NumberTemplate, Table) {
  struct Case {
    int64_t value;
    const char* picture;
    const char* shown;
  };
  // Z shows a leading zero as a blank and 9 shows it as a digit; a comma before the first digit
  // turns blank too. The value counts units of the last place, so 1600 through ZZ9.99 is 16.00. A
  // minus sign may take an unused leading position: -5 fits ZZ9, but -100 needs all three places
  // for digits and gives stars across the whole width.
  const Case cases[] = {
      {0, "ZZZ,ZZ9", "      0"},        {999, "ZZZ,ZZ9", "    999"},
      {1000, "ZZZ,ZZ9", "  1,000"},     {999999, "ZZZ,ZZ9", "999,999"},
      {1000000, "ZZZ,ZZ9", "*******"},  {12345, "ZZ,ZZ9", "12,345"},
      {100000, "ZZ,ZZ9", "******"},     {7, "ZZ,ZZ9", "     7"},
      {0, "9", "0"},                    {5, "9", "5"},
      {10, "9", "*"},                   {0, "Z", " "},
      {2, "999", "002"},                {1234567, "ZZZZ,ZZ9", "1234,567"},
      {999999999, "ZZZ,ZZZ,ZZ9", "999,999,999"},
      {1000000000, "ZZZ,ZZZ,ZZ9", "***********"},
      {1600, "ZZ9.99", " 16.00"},       {5, "ZZ9.99", "  0.05"},
      {-5, "-ZZ9", "  -5"},             {-1234, "-Z,ZZ9", "-1,234"},
      {-5, "ZZ9", " -5"},               {-1000, "-ZZ9", "****"},
      {-100, "ZZ9", "***"},             {-12345, "ZZZ,ZZ9", "-12,345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " through " << c.picture);
    EXPECT_EQ(format_number(c.value, c.picture), c.shown);
  }
}

TEST(NumberText, Deformat) {
  EXPECT_EQ(deformat_number("  1,234"), 1234);
  EXPECT_EQ(deformat_number("-12"), -12);
  EXPECT_EQ(deformat_number("   "), 0);
  EXPECT_EQ(deformat_number("12a"), 0);
  EXPECT_EQ(deformat_number("-"), 0);
  // Too many digits for 64 bits give 0 like any other unreadable text, so a caller cannot tell
  // these cases from a real zero.
  EXPECT_EQ(deformat_number("99999999999999999999999"), 0);
}

TEST(TextHelpers, Table) {
  EXPECT_EQ(clip("ab  "), "ab");
  EXPECT_EQ(clip("  "), "");
  EXPECT_EQ(left("  ab"), "ab  ");
  // The literal is split because the A would otherwise be read as a further hex digit of the
  // escape.
  EXPECT_EQ(upper("abz{\x84" "AZ"), "ABZ{\x84" "AZ");  // only a..z change
  EXPECT_EQ(sub("abcdef", 2, 3), "bcd");
  EXPECT_EQ(sub("abcdef", 5, 10), "ef");
  EXPECT_EQ(sub("abcdef", 7, 1), "");
  // Positions count from 1. Two characters from position 0 cover positions 0 and 1, and just the
  // second of them exists.
  EXPECT_EQ(sub("abcdef", 0, 2), "a");
  EXPECT_EQ(instring("cd", "abcdcd"), 3);
  // The search starts at position 4, but the result still counts from the start of the text.
  EXPECT_EQ(instring("cd", "abcdcd", 4), 5);
  EXPECT_EQ(instring("x", "abc"), 0);
  EXPECT_EQ(instring("", "abc"), 0);
  EXPECT_EQ(center("ab", 6), "  ab  ");
  // With three blanks to share out, the odd one goes to the right. Blanks already around the text
  // are dropped before centring, as the next case shows.
  EXPECT_EQ(center("abc", 6), " abc  ");
  EXPECT_EQ(center("  ab   ", 4), " ab ");
  EXPECT_EQ(center("abcdef", 4), "abcd");
  EXPECT_EQ(pad("ab", 4), "ab  ");
  EXPECT_EQ(pad("abcdef", 4), "abcd");
}

TEST(Clock, TodayAndTimeAreValid) {
  int y, m, d;
  EXPECT_TRUE(date_parts(today(), y, m, d));
  int32_t t = clock_time();
  // The real clock gives a different value on each run, so the test can check no more than the
  // valid range.
  EXPECT_GE(t, 1);
  EXPECT_LE(t, 8'640'000);
  int64_t mem = free_memory();
  EXPECT_GE(mem, 0);
  EXPECT_LE(mem, 9'999'999);
}

}  // namespace
}  // namespace plat
