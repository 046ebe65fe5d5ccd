// The transfer form, in the two places its lists open it.
#include <string>

#include "browse/detail_form.h"
#include "browse/forms.h"
#include "platform/base/values.h"

namespace {

using namespace detail_form;

// These numbers must follow the order in which add_fields creates the fields. The leading field is
// 1, so the BBS ID is 2, the protocol 10, the completion field 11 and the confirmation field 12. A
// field added or moved there has to be added or moved here too.
enum Field {
  kBbsId = kFirstEntry, kFileName, kFileSize, kDate, kTime, kDuration, kCps, kErrors, kProtocol,
  kCompletion, kConfirmation
};

void add_fields(plat::Window& w) {
  // Field 1, the leading field, where run looks for Esc and sends delete and view on to the
  // confirmation field.
  w.zero_field(15, 29);
  w.text(5, 13, "BBS ID:");
  text_field(w, 5, 21, 8, FIL.SBBS_ID);
  w.text(6, 10, "File Name:");
  text_field(w, 6, 21, 12, FIL.S12FNAME);
  w.field_help(kFileName, "FN");
  w.text(7, 10, "File Size:");
  // The picture sets the entry width: 8 positions here, columns 21 to 28, which hold seven digits
  // and the comma.
  number_field(w, 7, 21, "ZZZZ,ZZ9", [] { return FIL.ILFSIZE; },
               [](int32_t n) { FIL.ILFSIZE = n; });
  w.field_help(kFileSize, "FSize");
  w.text(8, 6, "Transfer Type:");
  w.text(9, 6, "Transfer Date:");
  number_field(w, 9, 21, "Z9/99/99", [] { return FIL.ILXFERDATE; },
               [](int32_t n) { FIL.ILXFERDATE = n; });
  w.text(10, 6, "Transfer Time:");
  number_field(w, 10, 21, "Z9:99:99", [] { return FIL.ILXFERTIME; },
               [](int32_t n) { FIL.ILXFERTIME = n; });
  w.text(11, 11, "Duration:");
  number_field(w, 11, 21, "Z9:99:99", [] { return FIL.ILXDURATION; },
               [](int32_t n) { FIL.ILXDURATION = n; });
  w.text(12, 7, "Transfer CPS:");
  number_field(w, 12, 21, "ZZZ,ZZ9", [] { return FIL.ILXFERCPS; },
               [](int32_t n) { FIL.ILXFERCPS = n; });
  w.text(13, 4, "Transfer Errors:");
  number_field(w, 13, 21, "ZZ,ZZ9", [] { return FIL.ILXFERERRORS; },
               [](int32_t n) { FIL.ILXFERERRORS = n; });
  w.text(14, 11, "Protocol:");
  text_field(w, 14, 21, 8, FIL.SPROTOCOL);
  w.field_help(kProtocol, "Protocol");
  w.text(15, 12, "Program:");
  // Field 11: run writes the record when this one is completed, so it has to come after the last
  // entry. The wait field behind it is reached only by an explicit select.
  w.zero_field(14, 29);
  w.wait_field(14, 29);
}

// The direction and the program, which the form shows but does not edit.
void show_values(plat::Window& w) {
  // Any type other than U, a blank one included, shows as Download. Padding to 8 lets "Upload"
  // cover a "Download" painted earlier.
  bool upload = plat::upper(FIL.S1XFERTYPE.str()) == "U";
  w.text(8, 21, plat::pad(upload ? "Upload" : "Download", 8), kEntry);
  w.text(15, 21, plat::pad(FIL.IBRECTYPE == 1 ? "ROBOCOMM" : "UNKNOWN", 8), kEntry);
}

// With the time entered, run asks both keys for a duplicate and, if one is found, puts input back
// on the time field.
const Fields kTransfer{.file = XferFile,
                       .unique_keys = {XferFileRecord::KBBSACT, XferFileRecord::KFILACTIVITY},
                       .checked = kTime,  // the last key field the form edits
                       .completion = kCompletion,
                       .confirmation = kConfirmation,
                       .add = add_fields,
                       .show = show_values};

}  // namespace

void F1FILEACT() {
  // The message line takes columns 4 to 33, which fits inside the 36-column frame; the narrower
  // form below starts it at column 3 and ends at 32.
  run({.row = 7, .col = 30, .rows = 17, .cols = 36, .message_col = 4, .exit_col = 5,
       .help_col = 22, .help = "fFile", .short_name = "f1FileAct"},
      kTransfer);
}

// Further right and narrower, beside the list of one BBS's transfers.
void F2FILEACT() {
  run({.row = 7, .col = 36, .rows = 17, .cols = 35, .message_col = 3, .exit_col = 5,
       .help_col = 21, .help = "fFile", .short_name = "f2FileAct"},
      kTransfer);
}
