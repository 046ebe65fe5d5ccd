// The BBS form.
#include "browse/detail_form.h"
#include "browse/forms.h"

namespace {

using namespace detail_form;

// Values follow the order in which add_fields makes these fields, so a field inserted or moved
// there must be matched here.
enum Field { kBbsId = kFirstEntry, kCompletion, kConfirmation };

void add_fields(plat::Window& w) {
  w.zero_field(3, 34);
  w.text(6, 11, "BBS ID:");
  text_field(w, 6, 19, 8, BBS.SBBS_ID);
  w.field_help(kBbsId, "BBS_ID");
  w.zero_field(6, 27);
  w.wait_field(6, 27);
}

}  // namespace

// The window's layout and the record's rules go to run() as data; the field numbers tell it which
// of add_fields' fields plays which part.
void F1BBS_ACT() {
  run({.row = 8, .col = 43, .rows = 9, .cols = 36, .message_col = 4, .exit_col = 6,
       .help_col = 22, .help = "fBBS", .short_name = "f1BBS_Act"},
      {.file = XferBBS,
       .unique_keys = {XferBBSRecord::KPRIMARY},
       .checked = kBbsId,
       .completion = kCompletion,
       .confirmation = kConfirmation,
       .add = add_fields,
       .show = nullptr});
}
