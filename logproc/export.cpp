#include "logproc/export.h"

#include <string>

#include "core/records.h"
#include "core/status_trail.h"
#include "core/system.h"
#include "logproc/counter_text.h"
#include "logproc/log_format.h"
#include "platform/base/error.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/files/text_file.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

namespace {

// Records between two looks at the keyboard.
constexpr int kKeyboardPollRecords = 64;

// The progress window over the warning window.
class ExportWindow {
 public:
  ExportWindow() : w_(7, 34, 16, 46, 0x13) {
    w_.box(1, 1, 15, 44, plat::Frame::Single, 0x17);
    w_.fill(2, 2, 14, 43, 0x13);
    w_.separator(3, 1, 44, plat::Frame::Single, plat::Frame::Single, 0x17);
    w_.drop_shadow(1, 1, 15, 44);
    w_.text(2, 10, " Exporting To TRANSER.LOG ", 0x6E);
    w_.text(9, 13, "Total Records:");
    w_.text(11, 12, "Current Record:");
  }
  void message1(std::string_view s) { w_.text(5, 4, plat::center(s, 38), 0x9C); }
  void message2(std::string_view s) { w_.text(6, 4, plat::center(s, 38), 0x9E); }
  void bottom(std::string_view s) { w_.text(14, 4, plat::center(s, 38), 0x1A); }
  void total(int64_t n) { w_.text(9, 28, counter_text(n), 0x1F); }
  void current(int64_t n) { w_.text(11, 28, counter_text(n), 0x1F); }

 private:
  plat::Window w_;
};

// The user's key ends the progress window.
void acknowledge(ExportWindow& w, plat::TextFile& out) {
  w.bottom("Press Any Key To Return To Menu...");
  plat::refresh();
  plat::discard_keys();
  plat::wait_key();
  out.close();
}

// The error of the failed step, until the user's key; the export-done flag
// stays clear, so the warning window waits again.
void show_error(ExportWindow& w, plat::TextFile& out, int code) {
  w.message1("ERROR:");
  w.message2(plat::error_text_of(code));
  acknowledge(w, out);
}

// A log that could not be written whole (a full disk, a failed read) is
// given up, so that no part of one is taken for a whole export.
void give_up(ExportWindow& w, plat::TextFile& out) {
  const int code = plat::error_code();
  out.discard();
  show_error(w, out, code);
}

}  // namespace

void OEXPORT() {
  int64_t written = 0, left_out = 0;
  ExportWindow w;
  w.message1("");
  w.message2("Opening TRANSFER.LOG...");
  w.bottom("[ESC] = Cancel Export");
  w.total(0);
  w.current(0);
  plat::refresh();

  plat::TextFile out("TRANSFER.LOG");
  out.create();
  if (plat::error_code() != plat::kNoError) return show_error(w, out, plat::error_code());

  plat::sound(4000, 10);
  w.message2("Exporting, Please Wait...");
  w.total(XferFile.records());
  plat::discard_keys();
  XferFile.set();
  for (;;) {
    if (written % kKeyboardPollRecords == 0 && plat::key_waiting()) plat::read_key();
    if (plat::last_key() == plat::key::Esc) {
      w.message2("Export Aborted By User");
      break;
    }
    XferFile.next();
    if (plat::error_code() == plat::kRecordNotAvailable) {
      w.message2("Export Complete");
      break;
    }
    // A damaged file must not be written out as its last record for ever.
    if (plat::error_code() != plat::kNoError) return give_up(w, out);
    // A line that would read back as another record (a comma in a name, a
    // direction the log has not) is never written.
    const std::string line = transfer_line(FIL);
    if (!reads_back(line, FIL)) {
      ++left_out;
      continue;
    }
    w.current(++written);
    out.append(line);
    if (plat::error_code() != plat::kNoError) return give_up(w, out);
    plat::refresh_throttled();
  }
  out.close();
  if (plat::error_code() != plat::kNoError) return give_up(w, out);
  ExportDone = 1;
  w.message1(left_out == 0   ? ""
             : left_out == 1 ? "1 Record Not Exported"
                             : std::to_string(left_out) + " Records Not Exported");
  plat::sounds({{4000, 10}, {0, 8}, {4000, 10}});
  acknowledge(w, out);
}

void MEXPORT() {
  namespace key = plat::key;
  StatusTrail trail("mExport");
  plat::Window w(7, 34, 16, 46, 0x31, "mExport");
  plat::cursor_off();
  w.box(1, 1, 15, 44, plat::Frame::Single, 0x31);
  w.drop_shadow(1, 1, 15, 44);
  w.text(1, 11, " Export To TRANSFER.LOG ", 0x6E);
  w.text(3, 13, "  \xAD W A R N I N G !  ", 0xCF);
  w.text(5, 6, "Any existing TRANSFER.LOG file will");
  w.text(6, 6, "be overwritten by this procedure.");
  w.text(7, 6, "In most cases, there will be no");
  w.text(8, 6, "TRANSFER.LOG, as it will have been");
  w.text(9, 6, "processed when you started this  a");
  w.text(10, 6, "program.");
  w.text(12, 11, "Export entire database to", 0x3E);
  w.text(13, 11, "TRANSFER.LOG?", 0x3E);
  w.text(13, 29, "\x1B\x1A", 0x31);
  w.text(15, 11, "[ESC] = Exit  [F1] = Help", 0x3A);
  std::string choice;
  int field = w.choice_field({{13, 26, "NO"}, {13, 32, "YES"}}, plat::text_var(choice), 0x3F, 0x70);

  for (;;) {
    choice = "NO";
    plat::display(field);
    if (ExportDone) {
      ExportDone = 0;
      return;
    }
    plat::clear_alerts();
    plat::clear_aliases();
    plat::alert(key::CtrlEnter);
    plat::alert(key::CtrlEsc);
    plat::alert(key::Tab);
    plat::alert(key::ShiftTab);
    CLRKCD();

    plat::Accepted a = plat::accept();
    if (a.key == key::CtrlEsc || a.key == key::Esc) return;
    if (a.field != field || a.key != key::Enter) continue;
    std::string answer = plat::upper(plat::clip(choice));
    if (answer == "NO") return;
    if (answer == "YES") OEXPORT();
  }
}
