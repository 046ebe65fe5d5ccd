// T1FILEACT: every transfer, by file name, with a locator on the name.

#include "browse/browse.h"
#include "browse/browse_run.h"
#include "browse/browses.h"
#include "browse/forms.h"
#include "browse/list_window.h"
#include "core/records.h"
#include "platform/base/values.h"

namespace {

// The headings take two rows so that U/L on row 5 stands over D/L on row 6: "File Name:" fills
// columns 4 to 13 and two blanks follow, which puts D/L at column 16 too.
void draw(BrowseRun& b) {
  plat::Window& w = b.w;
  list_frame(w, 23, 60, 24, " File Activity ");
  w.text(3, 4, "File Name Locator:");
  // Columns 23 to 34 are the 12 cells of the locator, and must agree with locator_col and
  // locator_width in the descriptor below.
  w.fill(3, 23, 3, 34, kListArea);
  w.text(3, 49, "Transfers");
  w.text(5, 16, "U/L");
  w.text(6, 4, "File Name:  D/L BBS:");
  w.text(6, 30, "Date:");
  w.text(6, 40, "Time:");
  w.text(6, 50, "Size:");
  w.fill(7, 3, 22, 58, kListArea);
  border_hint(w, 23, 18, "[ESC] = Exit");
  border_hint(w, 23, 34, "[F1] = Help");
}

}  // namespace

const BrowseDesc kT1FileAct = {
    .short_name = "t1FileAct",
    .help = "t1FilAct",
    .row = 1, .col = 18, .rows = 23, .cols = 60,
    .list = {7, 3, 16, 56},
    .options = {.may_delete = true, .may_view = true},
    .file = &XferFile, .record = &FIL, .record_size = sizeof FIL,
    .key = XferFileRecord::KFILACTIVITY,
    .lowest = [](BrowseRun&) { file_activity_extreme(false); },
    .highest = [](BrowseRun&) { file_activity_extreme(true); },
    .locator_row = 3, .locator_col = 23, .locator_width = 12,
    .set_locator = [](BrowseRun&, std::string_view text) { FIL.S12FNAME = text; },
    .draw = draw,
    .paint = [](BrowseRun&, const PageEntry& e, int row, int col) { paint_transfer(e, true, row, col); },
    .show_count = [](BrowseRun& b) {
      // This list sets no range, so the file's record count serves as its count. The seven places
      // from column 41 end at 47, leaving a blank before the heading at 49.
      b.w.text(3, 41, plat::format_number(XferFile.records(), "ZZZ,ZZ9"));
    },
    .form = F1FILEACT,
};

void T1FILEACT() { browse(kT1FileAct); }
