// Windows and their fields. A window is opened at a screen row and column
// with a size and an attribute; it keeps what it covers (cells and cursor)
// and puts it back when it closes, at the latest when it is destroyed.
// Windows stack; field operations act on the top window.
// Positions inside a window count from its top-left corner (1, 1); drawing
// is clipped to the window, so that closing it restores everything drawn.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/screen.h"

namespace plat {

enum class Frame { Single, Double, Block };

// A key code that no key produces: keys aliased to it do nothing in field
// input (they are neither alerted nor used by any field).
constexpr int kInertKey = 999;

// A program variable that a field shows and stores. Text fields use the text
// pair, number, date and time fields the number pair.
struct Var {
  std::function<std::string()> get_text;
  std::function<void(std::string_view)> set_text;
  std::function<int64_t()> get_number;
  std::function<void(int64_t)> set_number;
};
Var text_var(std::string& s);
Var number_var(int32_t& n);
Var number_var(int64_t& n);
// Fixed-width or packed storage: the field reads and writes through the
// callbacks only.
Var text_var(std::function<std::string()> get, std::function<void(std::string_view)> set);
Var number_var(std::function<int64_t()> get, std::function<void(int64_t)> set);

// One item of a menu or choice field, at a window position.
struct Item {
  int row;
  int col;
  std::string text;
};

// Where a list field lies: the screen row and column of its first line, its
// height in entries and its width in columns.
struct ListGeometry {
  int row;
  int col;
  int height;
  int width;
  bool operator==(const ListGeometry&) const = default;
};

struct FieldState;  // a field's kind, place and input state (field_state.h)

class Window {
 public:
  // help: the topic F1 shows while this window is on top ("" for none).
  Window(int row, int col, int rows, int cols, uint8_t attr, std::string_view help = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Puts back what the window covers and the cursor as it was when the
  // window opened; later calls do nothing. Windows close in the reverse
  // order of opening; a window closed out of turn still restores its cells.
  void close();
  bool is_open() const { return open_; }

  int row() const { return row_; }
  int col() const { return col_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  uint8_t attr() const { return attr_; }
  const std::string& help() const { return help_; }

  // Drawing, window-relative. A window does not paint itself when it opens:
  // what it leaves undrawn keeps the colours already on the screen.
  void text(int r, int c, std::string_view s);  // in the window's attribute
  void text(int r, int c, std::string_view s, uint8_t attr);
  void fill(int r1, int c1, int r2, int c2, uint8_t attr, uint8_t ch = ' ');
  void recolour(int r1, int c1, int r2, int c2, uint8_t attr);
  // The outline of a frame; box() also fills its inside with attr. Block
  // frames have full blocks at the sides and corners, upper half blocks
  // along the top and lower half blocks along the bottom.
  void frame(int r1, int c1, int r2, int c2, Frame style, uint8_t attr);
  void box(int r1, int c1, int r2, int c2, Frame style, uint8_t attr);
  // A line across a frame at row r from column c1 to c2 with tees at both
  // ends that join a frame of style `box_style`.
  void separator(int r, int c1, int c2, Frame line, Frame box_style, uint8_t attr);
  // The same downwards, at column c from row r1 to r2.
  void vseparator(int c, int r1, int r2, Frame line, Frame box_style, uint8_t attr);
  // The drop shadow of the frame r1..r2, c1..c2: two columns to its right
  // (rows r1+1..r2+1) and one row below it (columns c1+2..c2+2), recoloured
  // to 0x07 with the characters beneath kept.
  void drop_shadow(int r1, int c1, int r2, int c2);
  void blank(int r1, int c1, int r2, int c2);  // in the window's attribute
  // Scrolls up (lines > 0) or down, blanking in the window's attribute.
  void scroll(int r1, int c1, int r2, int c2, int lines);
  void set_cursor(int r, int c);  // also switches the cursor on

  // Fields, numbered 1.. in the order they are added (the input order).
  // Each returns the new field's number and shows the variable at once.
  // A field that is never reached by input but only shown (a counter, a
  // title) is drawn with text() and is not a field.
  int zero_field(int r, int c);
  // A text entry of `width` positions. picture "" is plain text; a number
  // picture (Z, 9, ','), "Z9/99/99" for a date or "Z9:99:99" for a time
  // makes a number field whose variable holds the number, Date or Time value.
  // A text field narrower than its variable shows the variable's first
  // `width` characters; unless edited, the field leaves the variable as it
  // is, and an edited field stores exactly its text. In the same way an
  // unedited number field completes and keeps a value that its picture
  // shows as '*'.
  int entry_field(int r, int c, int width, Var var, std::string_view picture, uint8_t attr,
                  uint8_t hilite);
  // A row of labelled items; Left and Right (and Up and Down) move the
  // highlight, Enter chooses and stores the item's label in var. Entering the
  // field highlights the item whose label matches var (ignoring case and
  // blanks), else the first.
  int choice_field(std::vector<Item> items, Var var, uint8_t attr, uint8_t hilite);
  // A menu: Up and Down (and Left and Right) move the highlight, Enter
  // chooses. The highlight stays where it is between accepts.
  int menu_field(std::vector<Item> items, uint8_t attr, uint8_t hilite);
  // A list of `height` entries of `width` columns from window position r, c,
  // each entry `entry_lines` lines high, whose bar Up and Down move within
  // the page; every other key, and Up on the top entry or Down on the bottom
  // one, is handed back. The bar shows (in hilite) only while input waits in
  // the list; the lines themselves are painted by the caller.
  int list_field(int r, int c, int height, int width, uint8_t hilite, int entry_lines = 1);
  // Waits for any key and hands it back (Esc included).
  int wait_field(int r, int c);
  // A field's own help topic (the window's is used when none).
  void field_help(int field, std::string_view topic);
  // Text entry fields: letters a..z typed into the field are entered as
  // A..Z.
  void upper_case(int field);
  // Text entry fields: characters the field cannot hold. Typed, each is
  // refused with a beep, as a number field refuses a letter; a text edited
  // while it still holds one is refused as an invalid entry is, until the
  // character is taken out.
  void refuse(int field, std::string_view chars);
  // Choice fields: a box at r, c of `width` columns that shows the label of
  // the highlighted item, in the field's attribute.
  void value_box(int field, int r, int c, int width);
  // List fields: how many entries the page holds (at first: all of them).
  // The bottom entry is the last one held; with none, input in the list
  // hands back at once with key code 0.
  void set_list_lines(int field, int lines);
  ListGeometry list_geometry(int field) const;

  // Menu and choice fields: the highlighted item, 1-based; setting it moves
  // the highlight. List fields: the bar's line (entry).
  int item(int field) const;
  void set_item(int field, int n);
  int field_count() const;

 private:
  friend struct WindowAccess;
  int row_, col_, rows_, cols_;
  uint8_t attr_;
  std::string help_;
  bool open_ = true;
  std::vector<Cell> saved_;
  int saved_cursor_row_, saved_cursor_col_;
  bool saved_cursor_visible_;
  std::vector<std::unique_ptr<FieldState>> fields_;
  int selected_ = 1;   // the field the next accept starts on
  int current_ = 1;    // the field the last accept reported
  bool completing_ = false;
};

// The top window, or nullptr.
Window* top_window();

// The accept step on the top window: input until a field is completed or an
// alerted key is pressed.
// - A zero-width field is passed at once: it is reported with the last key
//   code, and the next accept starts on the field after it.
// - Esc (not alerted) moves back one field; the accept returns only when the
//   field reached is zero-width (reported with key Esc), or when Esc is
//   pressed on the first field. A wait field hands Esc back instead.
// - An alerted key returns at once, its field's input kept on screen but not
//   stored; the next accept starts on the same field, except after Tab,
//   where it starts on the following one.
// - After a completed field the next accept starts on the following field;
//   after the last one, on the last one again.
// - F1 (not alerted) shows the help topic of the field or the window.
// - Not alerted: Tab and Ctrl-Enter complete an entry, choice or menu as
//   Enter does, Shift-Tab moves back as Esc does (on the first field it
//   does nothing).
struct Accepted {
  int field;    // the field completed or the one where the key was pressed
  int key;      // the key that ended it (after aliases); 0 in a completion run
  bool changed; // the input changed a value in this accept (also when an
                // alerted key left the edit unstored)
};
Accepted accept();
// The field the next accept starts on; ends a completion run.
void select(int field);
// The field the last accept reported.
int current_field();
// Copies one field's input (0: all fields) to its variable, and back: the
// variable shown once more in the field (entries redraw their text, choices
// highlight the matching item).
void update(int field = 0);
void display(int field = 0);
// The following accepts complete the fields one by one, from the selected
// field to the last, each reported with key code 0; a select ends the run,
// and so does a field that cannot complete (an invalid date) or a wait field,
// where input then waits as usual.
void request_completion();
// True while a run is under way with fields still due.
bool completion_pending();

}  // namespace plat
