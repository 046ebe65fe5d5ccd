/*
 * Asks a yes/no question in a pop-up window and returns 1 for YES and 0 for NO. Both entry points
 * save the caller's keys, clear alerts and aliases, draw a window from a Layout and let ask run
 * the input loop. The caller's keys go back after ask has returned, so its own alerts and aliases
 * do not act inside the dialog.
 */
#include <string>

#include "browse/dialogs.h"
#include "core/key_state.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

namespace {

constexpr uint8_t kWindow = 0x70, kFrame = 0x74, kEmphasis = 0x7E, kLabel = 0x71,
                  kChoice = 0x7F, kHilite = 0x1F, kEscape = 0x4F;

// The positions of one dialog's texts, window-relative.
struct Layout {
  // Each window is one row and two columns larger than its frame to hold the shadow: CONFIRM's 11
  // by 45 frame stands in a 12 by 47 window.
  int rows, cols;  // the frame, without the shadow
  int choice_row, label_col, no_col, slash_col, yes_col, escape_col;
};

void draw(plat::Window& w, const Layout& l) {
  w.fill(2, 2, l.rows - 1, l.cols - 1, kWindow);
  w.frame(1, 1, l.rows, l.cols, plat::Frame::Block, kFrame);
  w.drop_shadow(1, 1, l.rows, l.cols);
  w.text(1, 14, " CONFIRM SELECTION ", kFrame);
  w.text(l.choice_row, l.label_col, "Your Choice?", kLabel);
  w.text(l.choice_row, l.slash_col, "/", kLabel);
  w.text(l.rows, l.escape_col, "[ESC] = Select 'NO' & Exit", kEscape);
}

// Runs the question in the drawn window: field 1 is the leading field,
// field 2 the choice. Esc moving back to field 1 answers NO.
int ask(plat::Window& w, const Layout& l, std::string answer) {
  w.zero_field(l.choice_row, l.no_col);
  // NO is item 1 and YES item 2, the number tested below. The field is bound to this function's
  // own copy of the answer, which has to last as long as the loop.
  int choice = w.choice_field(
      {{l.choice_row, l.no_col, "NO"}, {l.choice_row, l.yes_col, "YES"}}, plat::text_var(answer),
      kChoice, kHilite);
  // Input starts on the choice, because completing field 1 answers NO at once.
  plat::select(choice);
  for (;;) {
    plat::Accepted a = plat::accept();
    if (a.field == 1) return 0;
    if (a.field == choice) return w.item(choice) == 2 ? 1 : 0;
  }
}

std::string default_answer(OptText answer) {
  // A caller's "yes" becomes "YES", spelled like the choice text; an omitted answer means NO.
  return plat::upper(plat::left(answer.value_or("NO")));
}

}  // namespace

int CONFIRM(OptText line1, OptText line2, OptText line3, OptText answer,
            std::optional<uint8_t> row, std::optional<uint8_t> col) {
  KeySave caller;
  SAVEKEYS(caller);
  plat::clear_alerts();
  plat::clear_aliases();

  const Layout layout{11, 45, 7, 9, 31, 34, 36, 11};
  plat::Window w(row.value_or(11), col.value_or(18), 12, 47, kWindow, "CONFIRM");
  draw(w, layout);
  w.text(3, 4, plat::center(line1.value_or(""), 40));
  // An omitted line gets its default text, while an empty one passed by the caller stays blank.
  w.text(5, 4, plat::center(line2.value_or("Select Yes or No..."), 40), kEmphasis);
  w.text(9, 4, plat::center(line3.value_or("Press [ENTER] after selection."), 40));
  int result = ask(w, layout, default_answer(answer));
  RESTKEYS(caller);
  return result;
}

int CONFIRM2(OptText line1, OptText, OptText, OptText answer, std::optional<uint8_t>,
             std::optional<uint8_t>) {
  KeySave caller;
  SAVEKEYS(caller);
  plat::clear_alerts();
  plat::clear_aliases();

  // No position is given: the dialog stands in the middle of the screen.
  const Layout layout{7, 44, 5, 8, 30, 33, 35, 10};
  plat::Window w(9, 18, 8, 46, kWindow, "CONFIRM");
  draw(w, layout);
  w.text(3, 3, plat::center(line1.value_or("Are You Sure?"), 40), kEmphasis);
  int result = ask(w, layout, default_answer(answer));
  RESTKEYS(caller);
  return result;
}
