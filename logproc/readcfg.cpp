/*
 * Lets the program go on only when TALLY.CFG stands in the current directory. READCFG asks
 * FILEEXIST for the marker and returns 0 when it is there; otherwise first_run takes over the
 * screen, asks NO or YES, and ends the program with either answer. YES first creates the empty
 * marker and shows the completion window, so the next run in that directory finds the file and
 * passes.
 */
#include "logproc/readcfg.h"

#include <memory>
#include <string>

#include "core/chkerr.h"
#include "core/system.h"
#include "platform/base/error.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/files/text_file.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

namespace {

// Drawn by a loop with a fixed count of 14, onto rows 4 to 17; a line added or removed here means
// changing that count, and row 19 already holds the question.
constexpr const char* kExplanation[] = {
    "FREEWARE Tally automatically processes any TRANSFER.LOG file",
    "it finds upon startup.  It moves the processed information",
    "to TRANSFER.001 and deletes TRANSFER.LOG.",
    "",
    "The first time Tally is run, it creates TALLY.CFG in the",
    "current directory.  Only if TALLY.CFG exists will Tally",
    "process TRANSFER.LOG.  In this way, Tally prevents you from",
    "surprise when it automatically works over TRANSFER.LOG.",
    "TALLY.CFG is a zero length file.",
    "",
    "TRANSFER.001 will grow as each TRANSFER.LOG is processed.",
    "Unless you manually prune or delete it, it has the potential",
    "to fill up your disk if you are not careful.  (Tally Plus",
    "automatically maintains TRANSFER.001).",
};

// Drawn with a fixed count of 13, onto rows 4 to 16, above the prompt on row 18.
constexpr const char* kCompletion[] = {
    "The TALLY.CFG file has been created.",
    "",
    "FREEWARE Tally will now exit to DOS.  The",
    "next time the program is run, Robocomm's",
    "TRANSFER.LOG will be processed",
    "automatically.",
    "",
    "After processing (or if TRANSFER.LOG does",
    "not exist in the current directory, perhaps",
    "due to previous processing), the Main Menu",
    "will appear, from where you can look up",
    "files and see to and from where they have",
    "have been transmitted.",
};

void double_beep() { plat::sounds({{2800, 16}, {0, 16}, {2800, 16}}); }

void draw_first_run(plat::Window& w) {
  w.fill(1, 1, 24, 14, 0x70, 0xB0);
  w.fill(24, 1, 24, 80, 0x70, 0xB0);
  w.box(3, 3, 6, 12, plat::Frame::Single, 0x17);
  w.text(4, 4, "FREEWARE", 0x1E);
  w.text(5, 5, "Tally", 0x1E);
  w.box(16, 1, 21, 14, plat::Frame::Single, 0x17);
  w.text(17, 4, "Robocomm", 0x1A);
  w.text(18, 6, "(tm)", 0x1A);
  w.text(19, 2, "TRANSFER.LOG", 0x1A);
  w.text(20, 3, "processor.", 0x1A);

  w.fill(2, 16, 22, 79, 0x35);
  w.frame(1, 15, 23, 80, plat::Frame::Double, 0x30);
  w.text(1, 23, "  F I R S T   T I M E   C O N F I G U R A T I O N  ", 0x4E);
  w.text(23, 29, "[ESC] = Select NO & Exit", 0x0A);
  w.text(23, 56, "[F1] = Help", 0x0A);
  for (int i = 0; i < 14; ++i) w.text(4 + i, 18, kExplanation[i], 0x35);
  w.text(19, 18, "   Create TALLY.CFG and always auto-process TRANSFER.LOG?   ", 0x4F);
  w.text(21, 18, "SELECT CHOICE:", 0x30);
  w.text(21, 47, "(\x1B\x1A", 0x30);
  w.text(21, 51, "to hilite, [ENTER] selects)", 0x30);
}

// The completion window: says what happens next, waits for a key.
void configuration_complete() {
  plat::Window w(2, 25, 21, 55, 0x31, "WFWDOS");
  w.box(1, 1, 20, 53, plat::Frame::Double, 0x30);
  w.fill(2, 2, 19, 52, 0x31);
  w.drop_shadow(1, 1, 20, 53);
  w.text(1, 3, "   C O N F I G U R A T I O N   C O M P L E T E   ", 0x4E);
  for (int i = 0; i < 13; ++i) w.text(4 + i, 6, kCompletion[i], 0x31);
  w.text(18, 10, " PRESS ANY KEY TO EXIT PROGRAM... ", 0x8F);
  w.text(20, 22, "[F1] = Help", 0x0A);
  // Keys typed ahead are dropped, so that none of them closes the window before it has been read.
  plat::discard_keys();
  double_beep();
  // F1 waits again as long as offer_help returns true; another key, or F1 when it returns false,
  // ends the wait.
  while (plat::wait_key() == plat::key::F1 && plat::offer_help()) {
  }
}

// The first-run dialogue; it always ends the program.
[[noreturn]] void first_run() {
  namespace key = plat::key;
  // Earlier key settings are cleared first, so that the choice works with just the keys set here:
  // Up and Shift-Tab act as Left, Down and Tab as Right.
  plat::clear_alerts();
  plat::clear_aliases();
  plat::alert(key::Esc);
  plat::alias(key::Up, key::Left);
  plat::alias(key::ShiftTab, key::Left);
  plat::alias(key::Down, key::Right);
  plat::alias(key::Tab, key::Right);

  std::string choice = "NO";
  // Held by pointer so that this window can be closed before the completion window opens, while
  // the function is still running.
  auto screen = std::make_unique<plat::Window>(1, 1, 24, 80, 0x35, "FW1STRUN");
  draw_first_run(*screen);
  int field = screen->choice_field({{21, 38, "NO"}, {21, 42, "YES"}}, plat::text_var(choice),
                                   0x3F, 0x70);
  plat::discard_keys();
  double_beep();
  plat::select(field);
  for (;;) {
    plat::Accepted a = plat::accept();
    if (a.key == key::Esc) GODOS(0);
    if (a.field != field) continue;
    // An answer that is neither NO nor YES falls through both tests, and the loop accepts again.
    std::string answer = plat::upper(plat::clip(choice));
    if (answer == "NO") GODOS(0);
    if (answer == "YES") {
      plat::TextFile cfg(".\\TALLY.CFG");
      cfg.create();
      // The error state holds a single code, so create and close are each checked at once; a check
      // after close alone could miss a failed create.
      CHKERR("READCFG/251");
      cfg.close();
      CHKERR("READCFG/252");
      screen.reset();
      configuration_complete();
      GODOS(0);
    }
  }
}

}  // namespace

// Tests for the file by opening it read-only and judging the error code that leaves, so a file
// that is there but cannot be opened goes to CHKERR instead of counting as missing.
int FILEEXIST(std::string_view name) {
  int result = 0;
  plat::TextFile file{std::string(name)};
  file.open(plat::TextFile::Access::ReadOnly);
  switch (plat::error_code()) {
    case plat::kFileNotFound:
      result = 0;
      break;
    case plat::kNoError:
    // A file that is already open must exist, so this code counts as success.
    case plat::kFileAlreadyOpen:
      result = 1;
      break;
    case plat::kTooManyOpenFiles:
    case plat::kAccessDenied:
      CHKERR("FILEXIST/45");
      break;
    default:
      CHKERR("FILEXIST/47");
  }
  // Closed only after the switch, because closing leaves an error code of its own.
  file.close();
  return result;
}

int READCFG() {
  int result = 0;
  std::string name = std::string(".\\") + "TALLY.CFG";
  if (FILEEXIST(name)) return result;
  // Never returns, which is why no return statement follows.
  first_run();
}
