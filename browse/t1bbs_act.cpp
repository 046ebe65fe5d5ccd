// T1BBS_ACT: the BBSs by BBS ID; Enter opens the transfers of one.
#include <cstring>
#include <string>

#include "browse/browse.h"
#include "browse/browse_run.h"
#include "browse/browses.h"
#include "browse/forms.h"
#include "browse/key_extremes.h"
#include "browse/list_window.h"
#include "core/nextndx.h"
#include "core/records.h"
#include "platform/terminal/screen.h"
#include "platform/base/values.h"

namespace {

namespace key = plat::key;

void draw(BrowseRun& b) {
  plat::Window& w = b.w;
  list_frame(w, 22, 16, 4, " BBS List ");
  w.separator(4, 1, 16, plat::Frame::Single, plat::Frame::Double, kListFrame);
  w.text(3, 9, "BBS's");
  w.fill(6, 4, 20, 13, kListArea);
  w.text(22, 4, "[F1]=Help", kListHint);
}

void paint(BrowseRun&, const PageEntry& e, int row, int col) {
  XferBBSRecord r;
  std::memcpy(&r, e.record.data(), sizeof r);
  plat::put_text(row, col, " " + std::string(r.SBBS_ID.view().substr(0, 8)) + " ", kListArea);
}

// F10 (and Enter, which acts as F10 here) on a BBS opens its transfers.
bool open_transfers(BrowseRun& b, int k) {
  if (k != key::f(10) || plat::current_field() != kList) return false;
  get_selected(b);
  {
    MarkWindow mark(b);
    OBBS_ACT();
  }
  same_page(b);
  return true;
}

// A new BBS starts empty but for the next unique number as its ID.
void new_bbs(BrowseRun&) {
  XferBBS.clear();
  BBS.SBBS_ID = std::to_string(NEXTNDX());
}

const BrowseDesc kT1BbsAct = {
    .short_name = "t1BBS_Act",
    .help = "t1BBS",
    .row = 2, .col = 13, .rows = 22, .cols = 16,
    .list = {6, 4, 15, 10},
    .options = {.may_delete = true},
    .file = &XferBBS, .record = &BBS, .record_size = sizeof BBS,
    .key = XferBBSRecord::KPRIMARY,
    .lowest = [](BrowseRun&) { key_extreme(BBS.SBBS_ID, false); },
    .highest = [](BrowseRun&) { key_extreme(BBS.SBBS_ID, true); },
    .draw = draw,
    .paint = paint,
    .show_count = [](BrowseRun& b) {
      b.w.text(3, 4, plat::format_number(XferBBS.records(), "ZZZ9"));
    },
    .form = F1BBS_ACT,
    .own_keys = [](BrowseRun&) { plat::alias(key::Enter, key::f(10)); },
    .key_hook = open_transfers,
    .new_record = new_bbs,
};

}  // namespace

void T1BBS_ACT() { browse(kT1BbsAct); }
