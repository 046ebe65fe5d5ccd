// The fields of a window: adding them, showing their variables and storing
// their input.
#include <algorithm>

#include "platform/ui/field_state.h"
#include "platform/base/values.h"

namespace plat {
namespace {

// Only the two exact pictures make a date or a time; any other non-empty picture, "99/99" for one,
// makes a number. The kind settles which accessors of the variable are used later: show_variable
// and store_field go through the text pair for Text and the number pair for the other three.
EntryKind kind_of_picture(std::string_view picture) {
  if (picture.empty()) return EntryKind::Text;
  if (picture == "Z9/99/99") return EntryKind::Date;
  if (picture == "Z9:99:99") return EntryKind::Time;
  return EntryKind::Number;
}

// A text right-aligned in width (cut at the left when longer).
std::string right_aligned(const std::string& s, int width) {
  // A negative width is raised to 0 before the cast, as it would otherwise turn into a huge
  // unsigned size.
  auto w = static_cast<std::size_t>(std::max(width, 0));
  // The last characters are the ones kept: "12345" in width 3 gives "345", while "7" gives two
  // blanks and "7".
  if (s.size() >= w) return s.substr(s.size() - w);
  return std::string(w - s.size(), ' ') + s;
}

bool all_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Digits with commas as separators anywhere among them; commas alone are no
// number.
bool number_text_valid(const FieldState& f) {
  std::string t = clip(left(f.text));
  // A view into `t`, so dropping the minus below leaves `t` whole for the range check at the end,
  // which needs the sign.
  std::string_view digits = t;
  if (!digits.empty() && digits.front() == '-') {
    // A minus is accepted only if the picture has a place to show it.
    if (f.picture.find('-') == std::string::npos) return false;
    digits.remove_prefix(1);
  }
  // Turns down an empty text, a lone minus and commas alone.
  if (digits.find_first_of("0123456789") == std::string_view::npos) return false;
  for (char ch : digits)
    if ((ch < '0' || ch > '9') && ch != ',') return false;
  // The number is put through its picture as a trial: a fill character in the result means that it
  // has too many digits for the picture and could not be shown after storing.
  return format_number(deformat_number(t), f.picture).find(kOverflowFill) == std::string::npos;
}

// The comparison ignores case. Without a getter or a match the answer is 1, also when the field
// has no items, so code that indexes `items` with `item - 1` has to check for an empty list first.
int matching_item(const FieldState& f) {
  if (!f.var.get_text) return 1;
  std::string value = upper(clip(left(f.var.get_text())));
  for (std::size_t i = 0; i < f.items.size(); ++i)
    if (upper(clip(left(f.items[i].text))) == value) return static_cast<int>(i) + 1;
  return 1;
}

// The field must be filled in before this call, because it is shown from its variable at once. Its
// number is the count after adding, so the first field is 1. Each field has its own allocation,
// which keeps pointers to it valid when the vector grows.
int add_field(Window& w, FieldState f) {
  auto& fields = WindowAccess::fields(w);
  fields.push_back(std::make_unique<FieldState>(std::move(f)));
  show_variable(w, *fields.back());
  return static_cast<int>(fields.size());
}

// Calls f for field n of the top window, or for each of its fields when n
// is 0.
template <typename F>
void for_fields(int n, F f) {
  Window* w = top_with_fields();
  if (!w) return;
  if (n == 0) {
    for (auto& field : WindowAccess::fields(*w)) f(*w, *field);
  } else if (FieldState* field = field_of(*w, n)) {
    f(*w, *field);
  }
}

}  // namespace

// A top window without fields gives nullptr; windows beneath it are not searched, so update and
// display do nothing then.
Window* top_with_fields() {
  Window* w = top_window();
  return w && w->field_count() > 0 ? w : nullptr;
}

const FieldState* field_of(const Window& w, int n) {
  auto& fields = WindowAccess::fields(w);
  // Field numbers start at 1. The check comes before the subtraction, so 0, negative and too large
  // numbers give nullptr.
  if (n < 1 || n > static_cast<int>(fields.size())) return nullptr;
  return fields[static_cast<std::size_t>(n - 1)].get();
}

FieldState* field_of(Window& w, int n) {
  // Casting const away is allowed here because the window came in as non-const; the range check
  // stays in one place.
  return const_cast<FieldState*>(field_of(static_cast<const Window&>(w), n));
}

int Window::zero_field(int r, int c) {
  FieldState f;
  f.kind = FieldKind::Zero;
  f.row = r, f.col = c;
  return add_field(*this, std::move(f));
}

int Window::entry_field(int r, int c, int width, Var var, std::string_view picture, uint8_t attr,
                        uint8_t hilite) {
  FieldState f;
  f.kind = FieldKind::Entry;
  // At least one column, so that the field can be seen and typed into.
  f.row = r, f.col = c, f.width = std::max(width, 1);
  f.var = std::move(var);
  f.picture = picture;
  f.entry = kind_of_picture(picture);
  f.attr = attr, f.hilite = hilite;
  return add_field(*this, std::move(f));
}

int Window::choice_field(std::vector<Item> items, Var var, uint8_t attr, uint8_t hilite) {
  FieldState f;
  f.kind = FieldKind::Choice;
  f.items = std::move(items);
  f.var = std::move(var);
  f.attr = attr, f.hilite = hilite;
  return add_field(*this, std::move(f));
}

int Window::menu_field(std::vector<Item> items, uint8_t attr, uint8_t hilite) {
  FieldState f;
  f.kind = FieldKind::Menu;
  f.items = std::move(items);
  f.attr = attr, f.hilite = hilite;
  return add_field(*this, std::move(f));
}

int Window::list_field(int r, int c, int height, int width, uint8_t hilite, int entry_lines) {
  FieldState f;
  f.kind = FieldKind::List;
  f.row = r, f.col = c;
  // All of the height counts as holding entries until set_list_lines says otherwise.
  f.height = f.lines = std::max(height, 1);
  f.width = std::max(width, 1);
  f.entry_lines = std::max(entry_lines, 1);
  f.hilite = hilite;
  return add_field(*this, std::move(f));
}

int Window::wait_field(int r, int c) {
  FieldState f;
  f.kind = FieldKind::Wait;
  f.row = r, f.col = c;
  return add_field(*this, std::move(f));
}

void Window::field_help(int field, std::string_view topic) {
  if (FieldState* f = field_of(*this, field)) f->help = clip(topic);
}

void Window::upper_case(int field) {
  if (FieldState* f = field_of(*this, field)) f->upper = true;
}

void Window::refuse(int field, std::string_view chars) {
  if (FieldState* f = field_of(*this, field)) f->refused = chars;
}

void Window::value_box(int field, int r, int c, int width) {
  FieldState* f = field_of(*this, field);
  // Only a choice field gets a box; a wrong number or another kind is ignored.
  if (!f || f->kind != FieldKind::Choice) return;
  f->box_row = r, f->box_col = c, f->box_width = std::max(width, 0);
  draw_field(*this, *f, false);
}

void Window::set_list_lines(int field, int lines) {
  FieldState* f = field_of(*this, field);
  // 0 is allowed here, for a list that holds nothing.
  if (f && f->kind == FieldKind::List) f->lines = std::clamp(lines, 0, f->height);
}

ListGeometry Window::list_geometry(int field) const {
  const FieldState* f = field_of(*this, field);
  if (!f || f->kind != FieldKind::List) return {0, 0, 0, 0};
  // Both positions are 1-based, hence the minus 1: a list at row 2 of a window at screen row 5
  // starts at screen row 6.
  return {row_ + f->row - 1, col_ + f->col - 1, f->height, f->width};
}

int Window::item(int field) const {
  const FieldState* f = field_of(*this, field);
  if (!f || (f->kind != FieldKind::Choice && f->kind != FieldKind::Menu && f->kind != FieldKind::List))
    return 0;
  return f->item;
}

void Window::set_item(int field, int n) {
  FieldState* f = field_of(*this, field);
  if (!f) return;
  if (f->kind == FieldKind::List) {
    // The bar is bounded by the height, not by `lines`, and nothing is drawn, since draw_field
    // leaves lists alone.
    f->item = std::clamp(n, 1, f->height);
  } else if ((f->kind == FieldKind::Choice || f->kind == FieldKind::Menu) && !f->items.empty()) {
    // The check for items above is needed: std::clamp must not be called with an upper bound below
    // its lower one.
    f->item = std::clamp(n, 1, static_cast<int>(f->items.size()));
    // A choice's variable follows its highlight, so that entering the field
    // finds the item again.
    if (f->kind == FieldKind::Choice && f->var.set_text) f->var.set_text(f->items[f->item - 1].text);
    draw_field(*this, *f, false);
  }
}

int Window::field_count() const { return static_cast<int>(fields_.size()); }

void draw_field(Window& win, const FieldState& f, bool active) {
  switch (f.kind) {
    case FieldKind::Entry: {
      // Typed text stands at the left, the variable's own form as its picture gives it. A number 5
      // in width 3 shows as two blanks and "5" at rest, but as "5" and two blanks while input
      // waits in it or its edit is not yet stored.
      bool as_typed = active || f.edited();
      std::string_view typed = f.text;
      // Bounded by the text's size, because remove_prefix past the end is undefined.
      typed.remove_prefix(std::min(f.first_shown, typed.size()));
      win.text(f.row, f.col, as_typed ? pad(typed, f.width) : f.shown, active ? f.hilite : f.attr);
      break;
    }
    case FieldKind::Choice:
    case FieldKind::Menu:
      for (std::size_t i = 0; i < f.items.size(); ++i) {
        const Item& it = f.items[i];
        // `item` is 1-based while `i` counts from 0.
        win.text(it.row, it.col, it.text, static_cast<int>(i) + 1 == f.item ? f.hilite : f.attr);
      }
      if (f.box_width > 0 && !f.items.empty())
        win.text(f.box_row, f.box_col, pad(f.items[f.item - 1].text, f.box_width), f.attr);
      break;
    case FieldKind::Zero:
    case FieldKind::List:
    case FieldKind::Wait:
      break;
  }
}

// A blank text passes for each kind, so that a user can empty a field; store_field then stores 0
// or an empty text.
bool entry_valid(const FieldState& f) {
  // An entry left as it was shown keeps its variable, also a value that its
  // picture cannot show (a number filled with '*').
  if (!f.edited() || all_blank(f.text)) return true;
  switch (f.entry) {
    case EntryKind::Text: return f.text.find_first_of(f.refused) == std::string::npos;
    case EntryKind::Number: return number_text_valid(f);
    // A result of 0 stands for no date, so a text that converts to 0 is not accepted; times work
    // the same way.
    case EntryKind::Date: return deformat_date(f.text) != 0;
    case EntryKind::Time: return deformat_time(f.text) != 0;
  }
  return false;
}

// Typing not yet stored is lost here, as `text` is made anew. Variables without a getter show as
// an empty text or as the number 0.
void show_variable(Window& w, FieldState& f) {
  if (f.kind == FieldKind::Choice) {
    f.item = matching_item(f);
  } else if (f.kind == FieldKind::Entry) {
    if (f.entry == EntryKind::Text) {
      std::string value = f.var.get_text ? f.var.get_text() : std::string();
      f.shown = pad(value, f.width);
      // Trailing blanks are dropped, so padding does not count as part of the text being edited.
      f.fresh = clip(f.shown);
    } else {
      int64_t n = f.var.get_number ? f.var.get_number() : 0;
      std::string s = f.entry == EntryKind::Date   ? format_date(static_cast<int32_t>(n))
                      : f.entry == EntryKind::Time ? format_time(static_cast<int32_t>(n))
                                                   : format_number(n, f.picture);
      f.shown = right_aligned(s, f.width);
      // The blanks that right-align the number are for display only; editing starts from the bare
      // digits.
      f.fresh = clip(left(f.shown));
    }
    // Equal texts mean that the field is no longer edited.
    f.text = f.fresh;
    f.first_shown = 0;
  }
  draw_field(w, f, false);
}

// A choice is stored each time, edited or not. An entry whose text is not valid is left alone: the
// variable keeps its value and the field keeps what was typed.
void store_field(Window& w, FieldState& f) {
  if (f.kind == FieldKind::Choice) {
    if (f.var.set_text && !f.items.empty()) f.var.set_text(f.items[f.item - 1].text);
    draw_field(w, f, false);
    return;
  }
  if (f.kind != FieldKind::Entry || !f.edited() || !entry_valid(f)) return;
  if (f.entry == EntryKind::Text) {
    if (f.var.set_text) f.var.set_text(clip(f.text));
  } else if (f.var.set_number) {
    // A blank has to be caught before the conversions, since entry_valid lets it through for
    // numbers, dates and times alike.
    bool blank = all_blank(f.text);
    f.var.set_number(blank                        ? 0
                     : f.entry == EntryKind::Date ? deformat_date(f.text)
                     : f.entry == EntryKind::Time ? deformat_time(f.text)
                                                  : deformat_number(f.text));
  }
  // Shows what the variable now holds, which a setter may have changed, and ends the edited state:
  // "1,5" typed into a number comes back in its picture's form.
  show_variable(w, f);
}

// Field 0 means each field of the top window. update carries input to the variables, display goes
// the other way and drops input not yet stored.
void update(int field) { for_fields(field, store_field); }
void display(int field) { for_fields(field, show_variable); }

}  // namespace plat
