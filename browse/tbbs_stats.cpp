// TBBS_STATS: one BBS's statistics at a time, uploads beside downloads,
// through the BBSs in BBS ID order.
#include <cmath>
#include <cstring>
#include <string>

#include "browse/browse.h"
#include "browse/browse_run.h"
#include "browse/browses.h"
#include "browse/key_extremes.h"
#include "browse/list_window.h"
#include "core/records.h"
#include "platform/terminal/screen.h"
#include "platform/base/values.h"

namespace {

// Serves as list_attr and bar_attr alike, so a bar on the one entry shown does not stand out from
// the rest of the area.
constexpr uint8_t kEntryArea = 0x0F;

void draw(BrowseRun& b) {
  plat::Window& w = b.w;
  list_frame(w, 18, 77, 33, " BBS Statistics ");
  w.separator(5, 1, 77, plat::Frame::Single, plat::Frame::Double, kListFrame);
  // The tee hangs from the separator on row 5 and starts the upright line that the next fill
  // carries down through rows 6 to 8.
  w.text(5, 30, "\xC2", kListFrame);
  w.fill(6, 30, 8, 30, kListFrame, 0xB3);
  w.fill(8, 62, 8, 76, kListFrame, 0xC4);
  w.text(8, 77, "\xB6", kListFrame);
  w.text(3, 33, "BBS");
  w.text(3, 41, "of");
  w.text(4, 3, "\x18\x19", kListHint);
  w.text(4, 6, "Scroll Through BBS's.", 0x12);
  w.text(6, 49, "Statistics");
  w.text(7, 3, "Tag Key", 0x18);
  w.text(7, 12, "BBS ID:");
  w.text(8, 14, "Last Transfer:");
  w.text(8, 37, "Uploads:");
  w.text(8, 51, "Downloads:");
  const char* labels[] = {"Tot Number", "Tot Bytes",     "Tot Errors",    "Average CPS",   "Last Transfer",
                          "Last Date",  "Last Time",     "Tot Days/Time", "(ddd:hh:mm:ss)"};
  // The first eight labels stand beside the rows that paint() fills, 9 to 16; the ninth, on row
  // 17, explains the layout of the total time above it.
  for (int i = 0; i < 9; ++i) w.text(9 + i, 62, labels[i]);
  w.fill(9, 3, 16, 60, kEntryArea);
}

// A total transfer time: days with their leading zeros, a colon, the time
// below a day (shown even when it is nothing).
std::string total_time(int32_t days, int32_t time) {
  return plat::format_number(days, "999") + ":" + plat::format_time(time == 0 ? 1 : time);
}

std::string bytes(double total) {
  // The total is a double, so it is rounded to the nearest whole byte, halves away from zero:
  // 1234.5 shows as 1,235. The picture has places for nine digits.
  return plat::format_number(static_cast<int64_t>(std::llround(total)), "ZZZ,ZZZ,ZZ9");
}

// The entry: window rows 9 to 16 from column 3, each figure at its column.
void paint(BrowseRun&, const PageEntry& e, int row, int col) {
  // The entry is painted from a local copy of its saved bytes, which leaves the BBS record buffer
  // as it was.
  XferBBSRecord r;
  std::memcpy(&r, e.record.data(), sizeof r);
  // The whole block of 8 rows by 58 columns is blanked first, as a shorter text would otherwise
  // leave the end of the previous BBS's text on screen.
  plat::fill(row, col, row + 7, col + 57, ' ', kEntryArea);
  auto at = [&](int wrow, int wcol, const std::string& text) {
    // Turns window positions into screen ones: (9, 3) is the entry's corner, so (10, 14) lands at
    // row + 1, col + 11.
    plat::put_text(row + wrow - 9, col + wcol - 3, text, kEntryArea);
  };
  at(9, 4, plat::format_number(r.BBTAG, "Z"));
  at(9, 6, plat::format_number(r.ILUNIQUE, "ZZZ9"));
  at(9, 12, std::string(r.SBBS_ID.view().substr(0, 8)));
  at(10, 14, plat::format_date(r.ILLASTDATE));
  at(10, 23, plat::format_time(r.ILLASTTIME));
  struct Side {
    int col;  // the upload column; downloads stand 16 columns further right
    int32_t number, errors, cps, date, time, days, total;
    double bytes;
    std::string name;
  } sides[] = {
      {0, r.ILNBRUL, r.ILERRORSUL, r.CPS_UL, r.ILLASTDATEUL, r.ILLASTTIMEUL, r.TOTXFERDAYSU,
       r.TOTXFERTIMEU, r.ILBYTESUL, std::string(r.SFNAMEUL.view())},
      {16, r.ILNBRDL, r.ILERRORSDL, r.CPS_DL, r.ILLASTDATEDL, r.ILLASTTIMEDL, r.TOTXFERDAYSD,
       r.TOTXFERTIMED, r.ILBYTESDL, std::string(r.SFNAMEDL.view())},
  };
  for (const Side& s : sides) {
    at(9, 39 + s.col, plat::format_number(s.number, "ZZZZ9"));
    // Eleven places from column 33 end at 43 for uploads, and from 49 end at 59 for downloads,
    // inside the area's last column, 60.
    at(10, 33 + s.col, bytes(s.bytes));
    at(11, 38 + s.col, plat::format_number(s.errors, "ZZZZZ9"));
    at(12, 38 + s.col, plat::format_number(s.cps, "ZZZZZ9"));
    at(13, 31 + s.col, s.name);
    at(14, 36 + s.col, plat::format_date(s.date));
    at(15, 36 + s.col, plat::format_time(s.time));
    at(16, 32 + s.col, total_time(s.days, s.total));
  }
}

// "BBS n of N": the shown BBS's place in BBS ID order and the number of BBSs.
void show_header(BrowseRun& b) {
  int64_t place = 0;
  PageEntry e;
  if (b.page.get(1, e)) {
    // ordinal() is given just the key, so the shown record has to be fetched first. With an empty
    // page neither is called and the place stays 0.
    XferBBS.get_record(e.recno);
    place = XferBBS.ordinal(XferBBSRecord::KPRIMARY);
  }
  b.w.text(3, 37, plat::format_number(place, "ZZ9"));
  b.w.text(3, 44, plat::format_number(XferBBS.records(), "ZZ9"));
}

// The list holds one entry of eight lines, rows 9 to 16, which is why show_header() can take entry
// 1 of the page as the BBS shown.
const BrowseDesc kTbbsStats = {
    .short_name = "tBBS_Stats",
    .help = "BBS_Stat",
    .row = 6, .col = 2, .rows = 18, .cols = 77,
    .list = {9, 3, 1, 58},
    .entry_lines = 8,
    .list_attr = kEntryArea,
    .bar_attr = kEntryArea,
    .options = {.may_view = true, .alt_u = false},
    .file = &XferBBS, .record = &BBS, .record_size = sizeof BBS,
    .key = XferBBSRecord::KPRIMARY,
    .lowest = [](BrowseRun&) { key_extreme(BBS.SBBS_ID, false); },
    .highest = [](BrowseRun&) { key_extreme(BBS.SBBS_ID, true); },
    .draw = draw,
    .paint = paint,
    .show_count = show_header,
};

}  // namespace

void TBBS_STATS() { browse(kTbbsStats); }
