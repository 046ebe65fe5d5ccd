// The state of one field of a window, shared by the field drawing
// (fields.cpp) and the accept step (accept.cpp). Not for use above platform/.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace plat {

enum class FieldKind { Zero, Entry, Choice, Menu, List, Wait };
enum class EntryKind { Text, Number, Date, Time };

struct FieldState {
  FieldKind kind = FieldKind::Zero;
  int row = 1, col = 1;  // window position (entry, list, zero and wait fields)
  int width = 0;
  uint8_t attr = 0x07, hilite = 0x70;
  std::string help;
  Var var;

  // Entry fields. `text` is what the field holds now; `fresh` is the text
  // made from the variable when it was last shown, so the field counts as
  // edited while the two differ; `shown` is the variable through its picture.
  EntryKind entry = EntryKind::Text;
  std::string picture;
  std::string text, fresh, shown;
  bool upper = false;
  std::string refused;  // characters a text entry cannot hold
  // The first character shown of a text longer than the field: a number
  // typed with its separators, which take no digit's place.
  std::size_t first_shown = 0;

  // Menu and choice fields; `item` is the highlighted one (1-based).
  std::vector<Item> items;
  int item = 1;
  int box_row = 0, box_col = 0, box_width = 0;  // value box (width 0: none)

  // List fields: `item` is the bar's entry, `lines` the entries held.
  int height = 0, entry_lines = 1, lines = 0;

  bool edited() const { return text != fresh; }
};

// The parts of a window that field input works on.
struct WindowAccess {
  static std::vector<std::unique_ptr<FieldState>>& fields(Window& w) { return w.fields_; }
  static const std::vector<std::unique_ptr<FieldState>>& fields(const Window& w) {
    return w.fields_;
  }
  static int& selected(Window& w) { return w.selected_; }
  static int& current(Window& w) { return w.current_; }
  static bool& completing(Window& w) { return w.completing_; }
};

// The top window when it has fields, else nullptr.
Window* top_with_fields();
// The field `n` of a window, nullptr when there is none.
FieldState* field_of(Window& w, int n);
const FieldState* field_of(const Window& w, int n);

// Drawing and storing of one field (fields.cpp), for the accept step.
// `active`: input waits in the field.
void draw_field(Window& w, const FieldState& f, bool active);
// Whether the entry's text is a value its kind accepts (blank is: no value;
// an unedited text is: it stores nothing).
bool entry_valid(const FieldState& f);
// Stores an entry's text (when edited and valid) or a choice's highlighted
// label in the variable, then shows the variable again.
void store_field(Window& w, FieldState& f);
// Shows the variable in the field: the entry's text made anew, the choice's
// matching item highlighted.
void show_variable(Window& w, FieldState& f);

}  // namespace plat
