/*
 * Draws what the lists have in common and sets the bounds of the file activity key. Painting a
 * transfer works on a copy taken from the page entry and leaves the record buffer FIL alone,
 * whereas setting the bounds overwrites the key components in FIL.
 */
#include "browse/list_window.h"

#include <cstring>
#include <string>

#include "browse/key_extremes.h"
#include "core/records.h"
#include "platform/terminal/screen.h"
#include "platform/base/values.h"

void list_frame(plat::Window& w, int rows, int cols, int title_col, std::string_view title) {
  w.box(1, 1, rows, cols, plat::Frame::Double, kListFrame);
  w.fill(2, 2, rows - 1, cols - 1, kListText);
  w.drop_shadow(1, 1, rows, cols);
  w.text(1, title_col, title, kListTitle);
}

void border_hint(plat::Window& w, int row, int col, std::string_view hint) {
  // The marks sit just outside the hint: a 9-character hint at column 4 gets them at columns 3 and
  // 13.
  w.text(row, col - 1, "\xB5", kListFrame);
  w.text(row, col, hint, kListHint);
  w.text(row, col + static_cast<int>(hint.size()), "\xC6", kListFrame);
}

void paint_transfer(const PageEntry& e, bool with_bbs, int row, int col) {
  // The entry holds the record as raw bytes, so they are copied into a typed record before its
  // fields are read.
  XferFileRecord r;
  std::memcpy(&r, e.record.data(), sizeof r);
  std::string line = " " + std::string(r.S12FNAME.view()) + " " + std::string(r.S1XFERTYPE.view()) + "  ";
  if (with_bbs) line += std::string(r.SBBS_ID.view().substr(0, 8)) + "  ";
  line += plat::format_date(r.ILXFERDATE) + "  " + plat::format_time(r.ILXFERTIME) + "  " +
          plat::format_number(r.ILFSIZE, "ZZZZ,ZZ9") + " ";
  plat::put_text(row, col, line, kListArea);
}

void file_activity_extreme(bool high) {
  key_extreme(FIL.S12FNAME, high);
  key_extreme(FIL.S1XFERTYPE, high);
  key_extreme(FIL.SBBS_ID, high);
  FIL.ILXFERDATE = key_extreme(high);
  FIL.ILXFERTIME = key_extreme(high);
}
