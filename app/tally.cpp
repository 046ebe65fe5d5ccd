/*
 * Draws the start-up screens and takes the program from there to its main menu. TALLY paints the
 * background, sets up help, the idle procedure and the extra keys, then hands over to MAIN, which
 * reads the configuration, opens the files, imports the log and runs the menu. IDLE0001 shares
 * StatusText with the rest of the program and redraws the bottom row from it.
 */
#include "app/tally.h"

#include <cstdio>
#include <string>

#include "app/main_menu.h"
#include "browse/dialogs.h"
#include "core/chkerr.h"
#include "core/open_files.h"
#include "core/records.h"
#include "logproc/import.h"
#include "logproc/readcfg.h"
#include "platform/base/error.h"
#include "platform/files/program_folder.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/now.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

plat::FixedString<5> VersionText = [] {
  plat::FixedString<5> v;
  v = "1.0";
  return v;
}();
plat::FixedString<15> ProductName = [] {
  plat::FixedString<15> v;
  v = "Tally";
  return v;
}();

namespace {

// The product name drawn in single-line box characters, 36 columns wide.
constexpr const char* kLogo[] = {
    "\xDA\xC4\xC4\xC4\xC4\xC4\xBF \xDA\xC4\xC4\xC4\xC4\xBF \xDA\xC4\xBF    \xDA\xC4\xBF    \xDA\xC4\xBF \xDA\xC4\xBF",
    "\xC0\xC4\xBF \xDA\xC4\xD9 \xB3\xDA\xC4\xC4\xBF\xB3 \xB3 \xB3    \xB3 \xB3    \xB3 \xB3 \xB3 \xB3",
    "  \xB3 \xB3   \xB3\xC0\xC4\xC4\xD9\xB3 \xB3 \xB3    \xB3 \xB3    \xB3 \xC0\xC4\xD9 \xB3",
    "  \xB3 \xB3   \xB3\xDA\xC4\xC4\xBF\xB3 \xB3 \xB3    \xB3 \xB3    \xC0\xC4\xBF \xDA\xC4\xD9",
    "  \xB3 \xB3   \xB3\xB3  \xB3\xB3 \xB3 \xB3    \xB3 \xB3      \xB3 \xB3  ",
    "  \xB3 \xB3   \xB3\xB3  \xB3\xB3 \xB3 \xC0\xC4\xC4\xBF \xB3 \xC0\xC4\xC4\xBF   \xB3 \xB3  ",
    "  \xC0\xC4\xD9   \xC0\xD9  \xC0\xD9 \xC0\xC4\xC4\xC4\xC4\xD9 \xC0\xC4\xC4\xC4\xC4\xD9   \xC0\xC4\xD9  ",
};

}  // namespace

void TALLY() {
  plat::Window background(1, 1, 25, 80, 0x70);
  // Row 25 is left out of the pattern, as IDLE0001 writes the status line there.
  background.fill(1, 1, 24, 80, 0x70, 0xB0);
  background.fill(25, 1, 25, 80, 0x70);
  plat::set_help_file("TALLY.HLP");
  for (const std::string& dir : help_folders(plat::program_folder())) plat::add_help_dir(dir);
  plat::set_idle(IDLE0001);
  EXTRAKEYS_(plat::key::f(10), plat::key::f(2), plat::key::KeypadStar);
  StatusText = "";
  MAIN();
}

std::vector<std::string> help_folders(const std::string& program_folder) {
  std::vector<std::string> folders{TALLY_HELP_DIR};
  // An empty folder would turn these into paths from the root, such as /share/tally. With
  // /opt/tally/bin the first one leads to /opt/tally/share/tally.
  if (!program_folder.empty()) {
    folders.push_back(program_folder + "/../share/tally");
    folders.push_back(program_folder + "/share/tally");
  }
  return folders;
}

void MAIN() {
  plat::Window splash(1, 1, 18, 43, 0x5E);
  splash.box(2, 2, 17, 41, plat::Frame::Single, 0x5E);
  splash.drop_shadow(2, 2, 17, 41);
  splash.text(4, 17, "Transfer Log Processor");
  splash.text(5, 17, "For", 0x53);
  splash.text(5, 21, "Robocomm 4.x", 0x5F);
  splash.text(5, 34, "(tm)");
  // The count must match the rows of kLogo. They take rows 7 to 13 and columns 5 to 40, just
  // inside the frame at column 41.
  for (int i = 0; i < 7; ++i) splash.text(7 + i, 5, kLogo[i]);
  splash.text(16, 15, "Version", 0x53);
  splash.text(16, 23, plat::pad(VersionText.str(), 6), 0x53);

  ProductName = "Tally";
  plat::Window product(19, 8, 6, 30, 0x70);
  product.box(1, 1, 5, 28, plat::Frame::Single, 0x70);
  product.drop_shadow(1, 1, 5, 28);
  product.text(2, 6, plat::center(ProductName.str(), 18));
  product.text(3, 2, plat::center("Freeware transfer log", 26));
  // The version is spelled out here, apart from VersionText, so a new one goes in both places.
  product.text(4, 2, plat::center("processor, version 1.0", 26));
  plat::refresh();

  int result = READCFG();
  G_OPENFILES();
  // A nonzero result from READCFG skips only the import; the files are opened and the menu runs
  // either way.
  if (result == 0) PROCESSLOG();
  FWMAINMENU();
}

void IDLE0001() {
  char memory[16], line[96];
  std::snprintf(memory, sizeof memory, "%7lld", static_cast<long long>(plat::free_memory()));
  // The widths add up to 79: memory starts at column 53, the date at 62, the time at 72. They pad
  // but don't cut, so a StatusText over 52 characters pushes the rest right.
  std::snprintf(line, sizeof line, "%-52s%-9s%-10s%-8s", StatusText.str().c_str(), memory,
                plat::format_date(plat::today()).c_str(),
                plat::format_time(plat::clock_time()).c_str());
  plat::put_text(25, 1, plat::pad(line, 80));
}
