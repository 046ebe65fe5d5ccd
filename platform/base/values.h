// Values: Date and Time values, display templates and the text helpers.
//
// Date value: days, in which 1 January 1801 is 4 (day 1 is 29 December 1800);
// valid dates run from 1801 to 2099; 0 means no date.
// Time value: hundredths of a second since midnight plus one; 1 is 00:00:00,
// 8,640,000 is 23:59:59.99; 0 means no time. Durations use the same form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Date value of a calendar date, 0 when it is no valid date (1801..2099).
int32_t date_value(int year, int month, int day);
// Calendar date of a Date value; false for 0 or a value outside 1801..2099.
bool date_parts(int32_t date, int& year, int& month, int& day);
// Time value of h:m:s.c, 0 when it is no valid time of day.
int32_t time_value(int hours, int minutes, int seconds, int hundredths = 0);

// "mm/dd/yy" (template Z9/99/99; blanks around the parts and one-digit parts
// are accepted; yy means 19yy) to a Date value; 0 when the text is no valid
// date, also when a part has more than two digits ("1/05/2005"): such a
// date would be shown and written back as another one.
int32_t deformat_date(std::string_view text);
// Date value shown through Z9/99/99: " 1/05/91". 0 (or an out-of-range value)
// shows as 8 blanks.
std::string format_date(int32_t date);
// "hh:mm:ss" (template Z9:99:99; "hh:mm" means hh:mm:00) to a Time value;
// 0 when no valid time.
int32_t deformat_time(std::string_view text);
// Time value shown through Z9:99:99: " 9:05:03" (whole seconds). 0 (or an
// out-of-range value) shows as 8 blanks.
std::string format_time(int32_t time);

// A number shown through a template of Z (digit, blank while a leading
// zero), 9 (digit always shown) and ',' (thousands separator, blanked while
// among the leading zeros); a negative number's sign stands just before the
// first digit shown, in a position left blank (a '-' in the template makes
// room for it). Any other character (such as '.' in "ZZ9.99" for a value in
// hundredths) is shown as it is. A number wider than the template, or a
// negative one without room for its sign, fills every position with '*':
// nothing is written outside the template, and a wrong figure never looks
// right.
constexpr char kOverflowFill = '*';
std::string format_number(int64_t value, std::string_view picture);
// Decimal text (blanks, thousands separators and a sign allowed) to a
// number; 0 for text that holds no number.
int64_t deformat_number(std::string_view text);

// Text helpers, all on single-byte (code page 437) text.
std::string clip(std::string_view s);                // trailing blanks removed
std::string left(std::string_view s);                // leading blanks moved to the end
std::string upper(std::string_view s);               // a..z to A..Z, nothing else
std::string sub(std::string_view s, int start, int length);  // 1-based
// Position (1-based) of the first `needle` in `s` at or after `start`, 0 if none.
int instring(std::string_view needle, std::string_view s, int start = 1);
// Leading and trailing blanks dropped, then centred in width (an odd blank
// goes to the right), blank-padded, cut to width.
std::string center(std::string_view s, int width);
std::string pad(std::string_view s, int width);      // blank-padded or cut

}  // namespace plat
