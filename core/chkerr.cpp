/*
 * Turns an error left by the last operation into the end of the program. CHKERR reads the
 * platform's error text, returns if it is blank, and otherwise hands it to the reporting function,
 * if one is set, or shows it in a red window until a key is pressed. Both ways end in GODOS(1).
 */
#include "core/chkerr.h"

#include <string>

#include "core/system.h"
#include "platform/base/error.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

namespace {

// "STOP!" in block letters, 34 columns wide.
constexpr const char* kStopBanner[] = {
    "\xDB\xDF\xDF\xDF\xDF\xDF  \xDF\xDF\xDB\xDB\xDF\xDF  \xDB\xDF\xDF\xDF\xDF\xDB  \xDB\xDF\xDF\xDF\xDF\xDB  \xDB\xDB",
    "\xDB         \xDB\xDB    \xDB    \xDB  \xDB    \xDB  \xDB\xDB",
    "\xDF\xDF\xDF\xDF\xDF\xDB    \xDB\xDB    \xDB    \xDB  \xDB\xDF\xDF\xDF\xDF\xDF  \xDB\xDB",
    "     \xDB    \xDB\xDB    \xDB    \xDB  \xDB         ",
    "\xDF\xDF\xDF\xDF\xDF\xDF    \xDF\xDF    \xDF\xDF\xDF\xDF\xDF\xDF  \xDF       \xDF\xDF",
};

struct Piece {
  int row;
  int col;
  const char* text;
};

constexpr Piece kMessage[] = {
    {11, 4, "An unexpected error has occurred."}, {11, 39, "Write"},
    {12, 4, "down the information"}, {12, 25, "contained"}, {12, 35, "in"}, {12, 38, "the"},
    {13, 4, "box below and"}, {13, 18, "call"}, {13, 23, "your support"}, {13, 36, "person"},
    {14, 4, "as soon"}, {14, 12, "as possible."},
};

void (*g_report)(std::string_view text, std::string_view tag) = nullptr;

}  // namespace

void set_error_report(void (*report)(std::string_view text, std::string_view tag)) { g_report = report; }

void CHKERR(std::string_view tag) {
  // The text is copied before the window is opened, so nothing done while drawing can change what
  // is shown.
  std::string text = plat::error_text();
  if (plat::clip(text).empty()) return;
  if (g_report) {
    g_report(text, tag);
    // GODOS must not return here, or the window would be drawn after the report.
    GODOS(1);
  }

  plat::Window w(2, 18, 23, 48, 0x47);
  w.box(1, 1, 22, 46, plat::Frame::Double, 0x47);
  w.drop_shadow(1, 1, 22, 46);
  w.fill(3, 5, 9, 42, 0x30);
  for (int i = 0; i < 5; ++i) w.text(4 + i, 7, kStopBanner[i], 0x30);
  for (const Piece& p : kMessage) w.text(p.row, p.col, p.text, 0x4E);
  w.box(16, 7, 19, 40, plat::Frame::Single, 0x70);
  // Thirty columns from 9 end at 38, inside the box whose right side is column 40.
  w.text(17, 9, plat::pad(text, 30), 0x71);
  w.text(18, 9, plat::pad(tag, 30), 0x71);
  w.text(21, 9, "Press any key to exit to DOS");
  w.text(21, 37, "...");

  for (int i = 0; i < 3; ++i) plat::beep();
  plat::wait_key();
  GODOS(1);
}
