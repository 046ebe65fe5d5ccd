// The page steps: filling the page table from the file around a position,
// and painting it. Every step reads only the records that enter the page.
#include <cstring>

#include "browse/browse_run.h"
#include "core/chkerr.h"
#include "platform/base/error.h"
#include "platform/terminal/screen.h"

namespace {

void fill_entry(const BrowseRun& b, PageEntry& e) {
  std::memcpy(e.record.data(), b.d.record, b.d.record_size);
  e.recno = b.d.file->pointer();
}

void restore_key(BrowseRun& b, const PageEntry& e) {
  std::memcpy(b.d.record, e.record.data(), b.d.record_size);
  if (b.d.put_range) b.d.put_range(b);
}

// After a sequential read: true when a record was read. A record that went
// (33: another program deleted it meanwhile) is a miss; any other error
// ends the program through the error window.
bool read_ok() {
  if (plat::error_code() == plat::kRecordNotAvailable) return false;
  CHKERR();
  return true;
}

// The record read lies outside the range: the range value goes back into
// the buffer and the read counts as a miss.
bool outside_range(BrowseRun& b) {
  if (!b.d.in_range || b.d.in_range(b)) return false;
  b.d.put_range(b);
  return true;
}

// The page area on screen: every line of every entry.
void blank_list(const BrowseRun& b) {
  plat::fill(b.list.row, b.list.col, b.list.row + b.rows() * b.d.entry_lines - 1,
             b.list.col + b.list.width - 1, ' ', b.d.list_attr);
}

// Positions the file at an entry's key value and record number.
void position_at(BrowseRun& b, const PageEntry& e) {
  restore_key(b, e);
  b.d.file->set(b.d.key, e.recno);
}

void position_at_end(BrowseRun& b, bool high) {
  (high ? b.d.highest : b.d.lowest)(b);
  b.d.file->set(b.d.key, high ? INT32_MAX : 0);
}

// Steps back over the back-up count of entries before the record just read,
// without leaving the range: the next read returns the first of them.
void back_up(BrowseRun& b) {
  if (!b.d.in_range) {
    b.d.file->skip(-b.d.options.backup);
    return;
  }
  for (int i = 0; i < b.d.options.backup && !b.d.file->at_start(); ++i) {
    b.d.file->previous();
    if (!read_ok()) break;
    if (outside_range(b)) break;  // the next read is the range's first
  }
}

}  // namespace

bool locator_key_waiting() {
  int k = plat::peek_key();
  return (k >= 32 && k <= 254) || k == plat::key::Backspace;
}

void fill_next(BrowseRun& b) {
  b.found = false;
  if (b.d.file->at_end()) return;
  b.d.file->next();
  if (!read_ok() || outside_range(b)) return;
  b.found = true;
  PageEntry e;
  fill_entry(b, e);
  b.page.insert(e);
  CHKERR();
  if (b.page.count() > static_cast<std::size_t>(b.rows())) {
    b.page.get(1, e);
    b.page.erase_read();
    CHKERR();
  }
}

void fill_previous(BrowseRun& b) {
  b.found = false;
  if (b.d.file->at_start()) return;
  b.d.file->previous();
  if (!read_ok() || outside_range(b)) return;
  b.found = true;
  PageEntry e;
  fill_entry(b, e);
  b.page.insert(e, 1);
  CHKERR();
  if (b.page.count() > static_cast<std::size_t>(b.rows())) {
    b.page.get(b.page.count(), e);
    b.page.erase_read();
    CHKERR();
  }
}

void set_next(BrowseRun& b) {
  PageEntry e;
  b.page.get(b.page.count(), e);
  CHKERR();
  position_at(b, e);
  b.d.file->next();  // the positioned entry itself
  read_ok();
}

void set_previous(BrowseRun& b) {
  PageEntry e;
  b.page.get(1, e);
  CHKERR();
  position_at(b, e);
  b.d.file->previous();
  read_ok();
}

void first_page(BrowseRun& b) {
  blank_list(b);
  b.page.clear();
  position_at_end(b, false);
  for (int i = 1; i <= b.rows(); ++i) {
    fill_next(b);
    if (!b.found) break;
  }
  b.line = 1;
  show_page(b);
}

void last_page(BrowseRun& b) {
  int keep = b.line;
  blank_list(b);
  b.page.clear();
  position_at_end(b, true);
  for (int i = b.rows(); i >= 1; --i) {
    if (b.typing && locator_key_waiting()) break;
    fill_previous(b);
    if (!b.found) break;
  }
  b.line = keep;
  show_page(b);
}

void next_page(BrowseRun& b) {
  const bool was_empty = b.page.count() == 0;
  for (int i = 1; i <= b.rows(); ++i) {
    if (b.typing && locator_key_waiting()) return;
    fill_next(b);
    if (!b.found) {
      if (was_empty) {
        last_page(b);
        return;
      }
      b.line = static_cast<int>(b.page.count());
      break;
    }
  }
  show_page(b);
}

void previous_page(BrowseRun& b) {
  for (int i = 1; i <= b.rows(); ++i) {
    fill_previous(b);
    if (!b.found) {
      b.line = 1;
      break;
    }
  }
  show_page(b);
}

void same_page(BrowseRun& b) {
  PageEntry e;
  if (b.page.get(1, e)) {
    position_at(b, e);
  } else {
    position_at_end(b, false);  // nothing was on the page
  }
  b.page.clear();
  next_page(b);
}

void find_record(BrowseRun& b) {
  b.d.file->set(b.d.key, b.target);
  b.d.file->next();
  read_ok();
  if (b.target == 0) b.target = b.d.file->pointer();
  back_up(b);
  b.page.clear();
  next_page(b);
}

void show_page(BrowseRun& b) {
  int keep = b.line;
  const int n = static_cast<int>(b.page.count());
  for (int i = 1; i <= n; ++i) {
    if (b.typing && locator_key_waiting()) break;
    PageEntry e;
    b.page.get(i, e);
    CHKERR();
    b.d.paint(b, e, b.list.row + (i - 1) * b.d.entry_lines, b.list.col);
    if (e.recno == b.target) keep = i;
  }
  b.line = keep;
  b.target = 0;
  b.d.file->clear();
  b.typing = false;
}

bool get_selected(BrowseRun& b) {
  PageEntry e;
  b.page.get(b.line, e);
  CHKERR();
  b.d.file->get_record(e.recno);
  if (plat::error_code() == plat::kRecordNotFound) return false;
  CHKERR();
  return true;
}

MarkWindow::MarkWindow(const BrowseRun& b)
    : w(b.list.row + (b.line - 1) * b.d.entry_lines, b.list.col, b.d.entry_lines, b.list.width,
        0x07) {
  w.recolour(1, 1, b.d.entry_lines, b.list.width, 0x07);
}

void line_down(BrowseRun& b) {
  const bool full = b.page.count() == static_cast<std::size_t>(b.rows());
  set_next(b);
  fill_next(b);
  if (!b.found) return;
  const int n = static_cast<int>(b.page.count());
  if (full) {
    plat::scroll(b.list.row, b.list.col, b.list.row + b.rows() * b.d.entry_lines - 1,
                 b.list.col + b.list.width - 1, b.d.entry_lines, b.d.list_attr);
  }
  PageEntry e;
  b.page.get(n, e);
  CHKERR();
  b.d.paint(b, e, b.list.row + (n - 1) * b.d.entry_lines, b.list.col);
  b.line = n;
  b.d.file->clear();
}

void line_up(BrowseRun& b) {
  set_previous(b);
  fill_previous(b);
  if (!b.found) return;
  plat::scroll(b.list.row, b.list.col, b.list.row + b.rows() * b.d.entry_lines - 1,
               b.list.col + b.list.width - 1, -b.d.entry_lines, b.d.list_attr);
  PageEntry e;
  b.page.get(1, e);
  CHKERR();
  b.d.paint(b, e, b.list.row, b.list.col);
  b.line = 1;
  b.d.file->clear();
}

bool locator_search(BrowseRun& b) {
  position_at_end(b, false);
  b.d.set_locator(b, b.locator);
  b.d.file->set(b.d.key);
  if (locator_key_waiting()) return false;
  b.d.file->next();
  if (!read_ok() || outside_range(b)) {
    // The text lies beyond the last entry: the last one is found.
    position_at_end(b, true);
    b.d.file->previous();
    read_ok();
  }
  b.target = b.d.file->pointer();
  b.line = 1;
  PageEntry e;
  fill_entry(b, e);
  b.d.paint(b, e, b.list.row, b.list.col);
  back_up(b);
  b.page.clear();
  if (locator_key_waiting()) return false;
  next_page(b);
  return !locator_key_waiting();
}
