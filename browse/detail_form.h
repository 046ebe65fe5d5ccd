// The one design of the detail forms: a framed window over one record, its
// pass loop (keys, field input, the duplicate test, the write) and the
// confirmation field of delete and view. Each form is a description: where
// its window stands, which fields it has and which file it writes.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/ui/window.h"

namespace detail_form {

constexpr uint8_t kFrame = 0x17, kText = 0x13, kEntry = 0x1E, kTitle = 0x6E, kHint = 0x1A;

// The leading field is field 1 and the first entry field 2 in every form.
constexpr int kLeading = 1, kFirstEntry = 2;

// Where a form's window stands and what it is called.
struct Place {
  int row, col, rows, cols;  // the frame on screen, without its shadow
  int message_col;           // the message line, row 3, 30 columns
  int exit_col, help_col;    // "[ESC] = Exit" and "[F1] = Help" in the bottom border
  const char* help;          // the window's help topic
  const char* short_name;    // for the status trail
};

// The fields and the file of a form.
struct Fields {
  plat::KeyedFile& file;
  std::vector<int> unique_keys;  // the keys the duplicate test asks
  int checked;       // the duplicate test runs when this field is completed
  int completion;    // the hidden field that writes the record
  int confirmation;  // the field that waits for Enter in delete and view
  void (*add)(plat::Window& w);   // labels and fields 1.. in input order
  void (*show)(plat::Window& w);  // the display-only fields (nullptr: none)
};

// Runs the form on its record buffer as RecordAction says.
void run(const Place& place, const Fields& fields);

// A text entry of `width` positions on a record's text field, entered in
// upper case as the import stores names. The transfer log separates its
// fields with commas, so a text field can hold none.
template <std::size_t N>
int text_field(plat::Window& w, int r, int c, int width, FixedString<N>& s) {
  int field = w.entry_field(
      r, c, width, plat::text_var([&s] { return s.str(); }, [&s](std::string_view t) { s = t; }),
      "", kEntry, kEntry);
  w.upper_case(field);
  w.refuse(field, ",");
  return field;
}
// A number, date or time entry as wide as its picture, on a 32-bit field of
// a record. The records are packed, so the field is read and written by
// value through `get` and `set`, never by reference.
template <typename Get, typename Set>
int number_field(plat::Window& w, int r, int c, std::string_view picture, Get get, Set set) {
  return w.entry_field(
      r, c, static_cast<int>(picture.size()),
      plat::number_var([get] { return int64_t{get()}; },
                       [set](int64_t n) { set(static_cast<int32_t>(n)); }),
      picture, kEntry, kEntry);
}

}  // namespace detail_form
