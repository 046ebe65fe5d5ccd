// The steps of the browse that none of the program's lists uses: adding
// with Ins, the offer to add to an empty file, and keeping the last record
// added as the template of the next. A list over the transfers that allows
// them shows them.
#include "browse/browse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browse/browse_run.h"
#include "browse/forms.h"
#include "browse/list_window.h"
#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/base/values.h"
#include "support/data_files.h"
#include "support/fresh_core.h"
#include "support/scripted_keys.h"
#include "support/transfers.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// Only the callbacks that the engine calls have bodies of their own here. The two ends of the list
// differ just in the flag given to file_activity_extreme, and show_count does nothing, so the
// tests need not allow for a count on the screen.
const BrowseDesc kAddingList = {
    .short_name = "adding",
    .help = "",
    .row = 1, .col = 18, .rows = 23, .cols = 60,
    .list = {7, 3, 16, 56},
    .options = {.may_add = true, .may_view = true, .keep_last_added = true, .alt_u = false},
    .file = &XferFile, .record = &FIL, .record_size = sizeof FIL,
    .key = XferFileRecord::KFILACTIVITY,
    .lowest = [](BrowseRun&) { file_activity_extreme(false); },
    .highest = [](BrowseRun&) { file_activity_extreme(true); },
    .draw = [](BrowseRun& b) { list_frame(b.w, 23, 60, 24, " Adding "); },
    .paint = [](BrowseRun&, const PageEntry& e, int row, int col) { paint_transfer(e, true, row, col); },
    .show_count = [](BrowseRun&) {},
    .form = F1FILEACT,
};

class BrowseEngineTest : public ::testing::Test {
 protected:
  // The cast keeps a character above 127 from turning into a negative key code where char is
  // signed.
  static void type(ScriptedKeys& keys, std::string_view text) {
    for (char c : text) keys.on_wait(static_cast<uint8_t>(c));
  }
  static std::string name_on(const plat::ScreenModel& s, int line) {
    return plat::clip(s.text(6 + line, 21, 12));
  }
  static void run() {
    // The last key pressed is state that outlives a run, so it is set to a known one before the
    // list starts.
    plat::set_last_key(key::Enter);
    browse(kAddingList);
  }

  // Members are destroyed in reverse order, so the data files go before the directory declared
  // ahead of them.
  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  DataFiles files;
};

// Right moves the choice from NO to YES. The form then takes the BBS and the name, Ctrl-Enter
// stores them from the name field, and the Esc is left for the list.
TEST_F(BrowseEngineTest, AnEmptyFileOffersToAdd) {
  ScriptedKeys keys;
  keys.on_wait(key::Right).on_wait(key::Enter);  // YES
  type(keys, "NEWBBS");
  keys.on_wait(key::Enter);
  type(keys, "FIRST.ZIP");
  keys.on_wait(key::CtrlEnter).on_wait(key::Esc);
  run();
  const auto& screens = keys.screens();
  EXPECT_EQ(screens.at(0).text(13, 21, 40), plat::center("There are no records on file.", 40));
  EXPECT_EQ(screens.at(0).text(15, 21, 40), plat::center("Do you wish to add records?", 40));
  EXPECT_EQ(XferFile.records(), 1);
  EXPECT_EQ(name_on(screens.back(), 1), "FIRST.ZIP");
}

TEST_F(BrowseEngineTest, NoToTheOfferEndsTheList) {
  ScriptedKeys keys;
  keys.on_wait(key::Enter);  // NO
  run();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(XferFile.records(), 0);
}

// The second add types no BBS: its first Enter passes that field by, so the NEWBBS of record 3 can
// only come from the template.
TEST_F(BrowseEngineTest, InsAddsFromTheLastRecordAdded) {
  store({.bbs = "OLD", .name = "OLD.ZIP"});
  ScriptedKeys keys;
  keys.on_wait(key::Ins);
  type(keys, "NEWBBS");
  keys.on_wait(key::Enter);
  type(keys, "A.ZIP");
  keys.on_wait(key::CtrlEnter);
  keys.on_wait(key::Ins);  // starts from A.ZIP of NEWBBS
  keys.on_wait(key::Enter);
  type(keys, "B.ZIP");
  keys.on_wait(key::CtrlEnter).on_wait(key::Esc);
  run();
  // The last eight keys are Enter, the five of B.ZIP, Ctrl-Enter and Esc, so this is the second
  // form as it waited for its first key.
  const plat::ScreenModel& second_form = keys.screens().at(keys.screens().size() - 8);
  EXPECT_EQ(second_form.text(11, 50, 8), "NEWBBS  ") << "the template holds the BBS";
  ASSERT_EQ(XferFile.records(), 3);
  EXPECT_EQ(name_on(keys.screens().back(), 2), "B.ZIP");
  XferFile.get_record(3);
  EXPECT_EQ(FIL.SBBS_ID, "NEWBBS");
}

}  // namespace
