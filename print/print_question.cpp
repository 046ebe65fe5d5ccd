/*
 * Asks in a window whether to print an order form and starts the printing only when YES is chosen.
 * The window is drawn once, then a loop takes one key at a time: the first switch deals with the
 * key itself, the second with the field it was accepted in. Ctrl-Esc leaves at once, Esc leaves
 * from the entry field, and handling the answer field ends the routine whichever choice was made.
 */
#include <string>

#include "core/records.h"
#include "core/status_trail.h"
#include "core/system.h"
#include "platform/terminal/keyboard.h"
#include "platform/ui/window.h"
#include "print/order_form.h"
#include "print/window_texts_and_keys.h"

namespace {

constexpr uint8_t kWindow = 0x31, kTitle = 0x6E, kYes = 0x3F, kQuestion = 0x3E, kKeys = 0x3A,
                  kChoice = 0x3F, kHilite = 0x70;

enum Field { kEntryPoint = 1, kAnswer = 2 };
constexpr int kYesItem = 2;  // the second choice

constexpr WindowText kLines[] = {
    {3, 4, "Answer"},
    {3, 15, "to print an order"},
    {6, 4, "Be sure printer is on and ready."},
    {7, 4, "Printer must be on LPT1."},
    {9, 4, "Cannot print here? The file"},
    {10, 4, "TALLY.FRM that comes with Tally"},
    {11, 4, "is a plain-text copy of this"},
    {12, 4, "form: print it from any program,"},
    {13, 4, "fill it in and mail it instead."},
};

void draw_question(plat::Window& w) {
  w.box(1, 1, 17, 38, plat::Frame::Single, kWindow);
  w.drop_shadow(1, 1, 17, 38);
  w.text(1, 11, " Print Order Form ", kTitle);
  draw_texts(w, kLines);
  // Fills the gap in row 3 in its own attribute: "Answer" ends in column 9 and the next text
  // starts in 15, so YES takes 11 to 13.
  w.text(3, 11, "YES", kYes);
  w.text(4, 4, "form for " + std::string(kEditionName) + ".");
  w.text(15, 7, "Print Order Form?", kQuestion);
  w.text(17, 7, "[ESC] = Exit   [F1] = Help", kKeys);
}

}  // namespace

void MPRINTORDER() {
  namespace key = plat::key;
  StatusTrail trail("mPrintOrder");
  plat::Window w(2, 1, 18, 40, kWindow, "mPrntOrd");
  plat::cursor_off();
  draw_question(w);
  std::string answer = "NO";
  w.zero_field(15, 26);
  // The order of this list fixes the item numbers: NO is 1 and YES is 2, which kYesItem must
  // match.
  w.choice_field({{15, 26, "NO"}, {15, 30, "YES"}}, plat::text_var(answer), kChoice, kHilite);

  for (;;) {
    set_up_keys({key::CtrlEnter, key::CtrlEsc, key::Tab, key::ShiftTab});

    const plat::Accepted a = plat::accept();
    const int current = plat::current_field();
    switch (a.key) {
      case key::CtrlEsc:
        return;
      case key::ShiftTab:
        if (current != kEntryPoint) {
          plat::update(current);
          plat::select(current - 1);
        }
        break;
      default:
        // False means Ctrl-Enter: the completion it requested handles the fields in later passes,
        // so this one must not.
        if (!tab_or_completion(a.key)) continue;
    }

    switch (a.field) {
      case kEntryPoint:
        if (a.key == key::Esc) return;
        CLRKCD();
        break;
      case kAnswer:
        if (w.item(kAnswer) == kYesItem) {
          RPRINTORDER();
          RecordAction = RecordActions::None;
        }
        return;
    }
  }
}
