// OBBS_ACT and T2FILEACT: the transfers of the BBS in the BBS record buffer,
// beside the BBS list, by file name within the BBS.

#include <cstring>

#include "browse/browse.h"
#include "browse/browse_run.h"
#include "browse/browses.h"
#include "browse/forms.h"
#include "browse/key_extremes.h"
#include "browse/list_window.h"
#include "core/chkerr.h"
#include "core/records.h"
#include "platform/terminal/screen.h"
#include "platform/base/values.h"

namespace {

// The list's state: the BBS whose transfers are listed, and how many the
// list holds.
struct Transfers {
  FixedString<15> range;
  int64_t count = 0;
};

Transfers& transfers(BrowseRun& b) { return list_state<Transfers>(b); }

// The BBS ID compares as the key does: over all 15 characters, a..z as A..Z.
bool in_range(BrowseRun& b) { return plat::upper(FIL.SBBS_ID.view()) == plat::upper(transfers(b).range.view()); }
void put_range(BrowseRun& b) { FIL.SBBS_ID = transfers(b).range.view(); }

// FIL:KBBSACT's components at their lowest or highest values, in the range.
void extreme(BrowseRun& b, bool high) {
  put_range(b);
  key_extreme(FIL.S12FNAME, high);
  key_extreme(FIL.S1XFERTYPE, high);
  FIL.ILXFERDATE = key_extreme(high);
  FIL.ILXFERTIME = key_extreme(high);
}

// The count at opening: the BBS's transfers, the entries of the key from
// the range's lowest value to its highest.
void count_transfers(BrowseRun& b) {
  XferFileRecord low, high;
  extreme(b, false);
  std::memcpy(&low, &FIL, sizeof FIL);
  extreme(b, true);
  std::memcpy(&high, &FIL, sizeof FIL);
  transfers(b).count = XferFile.count(XferFileRecord::KBBSACT, &low, &high);
  CHKERR();
  XferFile.buffer(0);
}

void draw(BrowseRun& b) {
  plat::Window& w = b.w;
  list_frame(w, 23, 50, 4, " File Activity ");
  w.text(1, 35, "BBS:");
  w.text(3, 4, "File Locator:");
  w.fill(3, 18, 3, 29, kListArea);
  w.text(3, 39, "Transfers");
  w.text(5, 16, "U/L");
  w.text(6, 4, "File Name:  D/L Date:");
  w.text(6, 30, "Time:");
  w.text(6, 40, "Size:");
  w.fill(7, 3, 22, 48, kListArea);
  border_hint(w, 23, 13, "[ESC] = Exit");
  border_hint(w, 23, 29, "[F1] = Help");
}


void show_count(BrowseRun& b) {
  put_range(b);
  b.w.text(1, 40, std::string(FIL.SBBS_ID.view().substr(0, 8)), 0x0E);
  b.w.text(3, 33, plat::format_number(transfers(b).count, "ZZZZ9"));
}

// Only completed forms change the count: an add to this BBS, a delete.
void form_done(BrowseRun& b, int16_t action) {
  if (action == RecordActions::Add && in_range(b)) ++transfers(b).count;
  if (action == RecordActions::Delete) --transfers(b).count;
}

const BrowseDesc kT2FileAct = {
    .short_name = "t2FileAct",
    .help = "t2FilAct",
    .row = 1, .col = 28, .rows = 23, .cols = 50,
    .list = {7, 3, 16, 46},
    .options = {.may_delete = true, .may_view = true},
    .file = &XferFile, .record = &FIL, .record_size = sizeof FIL,
    .key = XferFileRecord::KBBSACT,
    .lowest = [](BrowseRun& b) { extreme(b, false); },
    .highest = [](BrowseRun& b) { extreme(b, true); },
    .locator_row = 3, .locator_col = 18, .locator_width = 12,
    .set_locator = [](BrowseRun&, std::string_view text) { FIL.S12FNAME = text; },
    .in_range = in_range,
    .put_range = put_range,
    .draw = draw,
    .paint = [](BrowseRun&, const PageEntry& e, int row, int col) { paint_transfer(e, false, row, col); },
    .show_count = show_count,
    .form = F2FILEACT,
    .opening = count_transfers,
    .new_record = put_range,
    .form_done = form_done,
};

}  // namespace

void T2FILEACT() {
  XferFile.clear();
  FIL.SBBS_ID = BBS.SBBS_ID.view();
  Transfers list;
  list.range = FIL.SBBS_ID;
  browse(kT2FileAct, &list);
}

void OBBS_ACT() {
  // A single-line frame over the BBS list's double one, in the colours on
  // screen; the gap in its top line leaves the list's title showing.
  plat::Window frame(2, 13, 22, 16, 0x07);
  plat::put_text(2, 13, "\xDA\xC4\xC4");
  plat::put_text(2, 26, "\xC4\xC4\xBF");
  for (int r = 3; r <= 22; ++r) {
    plat::put_text(r, 13, "\xB3");
    plat::put_text(r, 28, "\xB3");
  }
  plat::put_text(23, 13, "\xC0" + std::string(14, '\xC4') + "\xD9");
  T2FILEACT();
}
