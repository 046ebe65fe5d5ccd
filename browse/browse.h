// The browse: a window with a scrolling list over one key of a keyed data
// file. Only the entries on screen are held (the page table); every scroll
// positions the file by key value and record number and reads only the
// records that enter the page. A locator jumps to the first entry at or
// after a typed text; Ins, Enter, Del and the copy keys call a form.
//
// Each list is a BrowseDesc: its window and texts, its key (and range), how
// an entry is painted, its options, its form, and a few hooks where it
// departs from the common steps. browse() runs it. Every hook gets the run,
// and through it the list's own state (list_state() in browse_run.h), so
// that a list keeps nothing of one run in file-level variables.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/keyboard.h"
#include "platform/keyed/keyed_file.h"
#include "platform/ui/window.h"

// One line of the page: the record it shows, as read, and its number. The
// record image carries every component of the browse key, so the file can be
// positioned at the entry again.
struct PageEntry {
  std::array<uint8_t, 128> record{};
  int32_t recno = 0;
};

struct BrowseOptions {
  bool may_add = false;
  bool may_change = false;
  bool may_delete = false;
  bool may_view = false;
  bool tab_keys = true;
  int backup = 3;                          // records stepped back around a found one
  int copy_key = plat::key::ctrl('C');
  int repeat_key = plat::key::ctrl('M');
  bool keep_last_added = false;
  bool alt_u = true;                       // Alt-U shows the BBS statistics
};

struct BrowseRun;

struct BrowseDesc {
  std::string_view short_name;  // appended to the status trail
  std::string_view help;        // the window's help topic
  int row, col, rows, cols;     // the window, without its shadow
  plat::ListGeometry list;      // window row and column, entries, columns
  int entry_lines = 1;          // screen lines of one entry
  uint8_t list_attr = 0x70;     // the list area
  uint8_t bar_attr = 0x07;      // the selector bar, like the mark window
  BrowseOptions options;

  plat::KeyedFile* file;
  void* record;                 // the file's record buffer
  std::size_t record_size;
  int key;                      // the browse key
  void (*lowest)(BrowseRun& b);   // the record buffer to the lowest / highest
  void (*highest)(BrowseRun& b);  //   key value (the range value kept)

  // The locator (width 0: none): its window position, and the text put into
  // the key's leading field with every other key field cleared; once at the
  // start of every search.
  int locator_row = 0, locator_col = 0, locator_width = 0;
  void (*set_locator)(BrowseRun& b, std::string_view text) = nullptr;

  // A range (nullptr: the whole key): whether the record buffer lies in it,
  // and the range value put back into the buffer.
  bool (*in_range)(BrowseRun& b) = nullptr;
  void (*put_range)(BrowseRun& b) = nullptr;

  void (*draw)(BrowseRun& b);                                          // frame and fixed texts
  void (*paint)(BrowseRun& b, const PageEntry& e, int row, int col);  // one entry, at a screen place
  void (*show_count)(BrowseRun& b);                                    // every pass
  void (*form)() = nullptr;                                            // nullptr: no form

  // Hooks of the lists that depart from the common steps.
  void (*own_keys)(BrowseRun& b) = nullptr;  // set up before the browse's own keys are saved
  void (*opening)(BrowseRun& b) = nullptr;   // first pass: nothing is read before it
  bool (*key_hook)(BrowseRun& b, int key) = nullptr;  // first after the input; true: handled
  void (*new_record)(BrowseRun& b) = nullptr;  // last step of preparing an add
  void (*form_done)(BrowseRun& b, int16_t action) = nullptr;  // a form carried out its action
};

// Runs the browse until Esc, Ctrl-Esc or an empty list ends it. state is
// the list's own state for this run, which its hooks reach through the run.
void browse(const BrowseDesc& d, void* state = nullptr);
