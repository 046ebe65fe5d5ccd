/*
 * Matches a device name to a printer number, reads that printer's status and, until it is ready,
 * asks the user to try again or cancel. CHKDEV_ drives the loop: printer_number picks the port,
 * LPT_STAT compares its status with the ready value, and ask_user opens a warning window whose
 * answer decides whether the status is read again. The key aliases must be in place before the
 * window takes input, as its loop relies on Esc being inert.
 */
#include "print/chkdev.h"

#include <cstdlib>

#include "platform/terminal/keyboard.h"
#include "platform/printer/printer.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"
#include "print/window_texts_and_keys.h"

namespace {

constexpr uint8_t kWindow = 0x47, kBright = 0x4E, kLegend = 0x20, kHelp = 0x0A, kHilite = 0x70;

struct Device {
  const char* name;
  int printer;
};
constexpr Device kDevices[] = {{"PRN", 0}, {"LPT1", 0}, {"LPT2", 1}, {"LPT3", 2}, {"LPT4", 3}};

// ATTENTION in block letters: '#' a full block, '_' a lower half block.
constexpr const char* kBanner[] = {
    "____ ___ ___ ____ __  _ ___ ___ ____ __  _",
    "#__#  #   #  #__  # # #  #   #  #  # # # #",
    "#  #  #   #  #___ #  ##  #  _#_ #__# #  ##",
};

std::string blocks(std::string_view pattern) {
  std::string out(pattern);
  for (char& c : out) c = c == '#' ? '\xDB' : c == '_' ? '\xDC' : c;
  return out;
}

constexpr WindowText kMessage[] = {
    {6, 4, "There is no response from your printer.  Please check it"},
    {7, 4, "and be sure it is on, has paper in it, and is ready to go."},
    {9, 4, "After checking the printer, choose from below to try"},
    {10, 4, "again or to cancel this report."},
};

constexpr WindowText kLegendText[] = {
    {12, 47, "\x1B \x1A"}, {12, 53, "Highlight a"}, {13, 53, "selection."},
    {14, 45, "[ENTER]"},   {14, 53, "Choose highlighted"}, {15, 53, "selection."},
    {16, 46, "[ESC]"},     {16, 53, "Does nothing."},
};

// The values are the 1-based positions of the items in ask_user's choice field, so the two orders
// must change together.
enum Choice { kTryAgain = 1, kCancelReport = 2 };

// The frame's top edge runs along row 2 and rises to row 1 around the
// banner.
void draw_warning(plat::Window& w) {
  w.box(2, 1, 20, 75, plat::Frame::Single, kWindow);
  // Wipes the frame's top edge between columns 14 and 57, so it has to follow the box; the corner
  // pieces and banner then go into the cleared gap.
  w.fill(1, 14, 2, 57, kWindow);
  w.text(1, 13, "\xDA\xC4");
  w.text(1, 57, "\xC4\xBF");
  w.text(2, 13, "\xD9");
  w.text(2, 58, "\xC0");
  w.drop_shadow(2, 1, 20, 75);
  for (int i = 0; i < 3; ++i) w.text(1 + i, 15, blocks(kBanner[i]), kBright);
  draw_texts(w, kMessage);
  w.text(14, 13, "Make your selection:", kBright);
  w.box(16, 4, 18, 22, plat::Frame::Double, kWindow);
  w.box(16, 23, 18, 41, plat::Frame::Double, kWindow);
  w.box(11, 43, 17, 71, plat::Frame::Single, kLegend);
  w.text(11, 44, "KEYS", kLegend);
  draw_texts(w, kLegendText, kLegend);
  w.text(20, 31, " [F1] = Help ", kHelp);
}

// The user's choice in a fresh warning window.
int ask_user() {
  // The window is destroyed on return, so the screen beneath is back before the status is read
  // again.
  plat::Window w(2, 3, 21, 77, kWindow, "ChkDev_");
  draw_warning(w);
  std::string choice;
  const int field = w.choice_field({{17, 6, "   Try Again   "}, {17, 25, " Cancel Report "}},
                                   plat::text_var(choice), kWindow, kHilite);
  plat::select(field);
  while (plat::accept().field != field) {
  }
  return w.item(field);
}

}  // namespace

int printer_number(std::string_view device) {
  // "lpt2" padded with blanks becomes "LPT2" and gives 1. "LPT1:" is cut to "LPT1" and gives 0,
  // but "PRN:" keeps its colon and gives -1.
  const std::string name = plat::upper(plat::clip(plat::sub(device, 1, 4)));
  for (const Device& d : kDevices)
    if (name == d.name) return d.printer;
  return -1;
}

std::optional<std::string> printer_setting(uint8_t printer) {
  if (printer != 0) return std::nullopt;
  const char* setting = std::getenv("TALLY_PRINTER");
  return setting ? setting : "";
}

int16_t LPT_STAT(uint8_t printer) {
  const std::optional<std::string> setting = printer_setting(printer);
  // A port without a setting counts as not ready, and the spooler is not asked. For LPT2 to LPT4
  // the warning therefore returns until the user cancels.
  return setting && plat::printer_status(*setting) == kReadyStatus ? 1 : 0;
}

uint8_t CHKDEV_(std::string_view device) {
  namespace key = plat::key;
  plat::clear_alerts();
  plat::clear_aliases();
  // With Up and Down inert, Left and Right still move the highlight.
  for (int k : {key::Esc, key::Up, key::Down}) plat::alias(k, plat::kInertKey);

  const int printer = printer_number(device);
  // Must come before the cast below, which would turn -1 into port 255.
  if (printer < 0) return 0;
  bool retry = true;
  uint8_t result = 0;
  while (retry) {
    if (LPT_STAT(static_cast<uint8_t>(printer))) {
      result = 1;
      break;
    }
    if (ask_user() == kCancelReport) {
      retry = false;
      result = 0;
    }
  }
  return result;
}
