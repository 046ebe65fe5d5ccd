// The working state of one browse run and its steps, shared by the engine
// (browse_engine.cpp, page_steps.cpp) and the lists whose hooks need them.
#pragma once
#include <string>

#include "browse/browse.h"
#include "core/key_state.h"
#include "platform/base/mem_table.h"

enum BrowseField { kLeading = 1, kBeforeList = 2, kList = 3 };

struct BrowseRun {
  BrowseRun(const BrowseDesc& desc, plat::Window& window, void* list_state)
      : d(desc), w(window), state(list_state) {}

  const BrowseDesc& d;
  plat::Window& w;
  void* state;                      // the list's own, given to browse()
  plat::ListGeometry list;          // the list's screen row and column, once its field is made
  int line = 1;                     // the selector line, 1..rows
  int32_t target = 0;               // record the next page display selects
  bool found = false;               // set by the fills when they read a record
  bool records = true;              // false: the list was found empty
  bool first_pass = true;
  std::string locator;              // the typed text
  bool typing = false;              // a locator search is under way
  PageEntry copy;                   // the copy template
  bool have_copy = false;
  int16_t saved_action = 0;         // RecordAction at entry
  plat::MemTable<PageEntry> page;
  KeySave caller_keys, own_keys;

  int rows() const { return list.height; }
};

// The list's own state that browse() was given; its hooks know its type.
template <class State>
State& list_state(const BrowseRun& b) {
  return *static_cast<State*>(b.state);
}

// Page steps (page_steps.cpp).
void fill_next(BrowseRun& b);
void fill_previous(BrowseRun& b);
void set_next(BrowseRun& b);
void set_previous(BrowseRun& b);
void first_page(BrowseRun& b);
void last_page(BrowseRun& b);
void next_page(BrowseRun& b);
void previous_page(BrowseRun& b);
void same_page(BrowseRun& b);
void find_record(BrowseRun& b);
void show_page(BrowseRun& b);
// Down on the bottom line and Up on the top line: one more entry scrolls in.
void line_down(BrowseRun& b);
void line_up(BrowseRun& b);
// Positions at the locator text and fills the page around the entry found;
// false when a key typed ahead cut it short.
bool locator_search(BrowseRun& b);
// Reads the selected entry's record into the buffer; false when it is gone.
bool get_selected(BrowseRun& b);
// A printable key or Backspace is typed ahead. The page steps give up their
// work for it while the locator-typing flag is set.
bool locator_key_waiting();

// The one-line window (0x07) over the selected line that keeps it marked
// while a called procedure has the screen; closing it restores the line.
struct MarkWindow {
  explicit MarkWindow(const BrowseRun& b);
  plat::Window w;
};
