/*
 * Drives the two transfer forms and the BBS form with scripted keys and checks the screens, the
 * stored records and the globals they leave. A test stores records through the fixture, sets
 * RecordAction and runs a form, which works on the record buffer and the file's current record.
 * The form sets RecordAction to None once the action is done and leaves it as it was when the user
 * backs out. One screen is kept for each key, as it stood before that key was taken, so tests pick
 * screens by the position of a key, often counted from the end. Most helpers move the current
 * record and overwrite FIL or BBS, so their order matters.
 */
#include "browse/forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/base/error.h"
#include "platform/headless/headless.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "platform/terminal/speaker.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"
#include "support/fresh_core.h"
#include "support/program_exit.h"
#include "support/data_files.h"
#include "support/screen_block.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;
using namespace RecordActions;

// Key scripts: key codes and typed texts, in order.
struct Press {
  // Both constructors convert implicitly, so that one braced list can mix key codes and texts.
  Press(int k) : code(k) {}
  Press(const char* t) : text(t) {}
  int code = 0;
  std::string_view text;
};
std::vector<int> script(std::initializer_list<Press> presses) {
  std::vector<int> codes;
  for (const Press& p : presses) {
    // An empty text marks a key code, so a Press made from "" would send code 0 instead of
    // nothing.
    if (p.text.empty()) codes.push_back(p.code);
    for (char c : p.text) codes.push_back(static_cast<uint8_t>(c));
  }
  return codes;
}

// The transfer form F1FILEACT stands at row 7, column 30; its entry fields
// at column 21 on these window rows (fields 2 to 10).
constexpr int kTop = 7, kLeft = 30;
// Indexed by field number. The first two places are fillers, as the entry fields begin at 2, and
// window row 8 is skipped because the transfer type there is only shown. Field 6, the time, is on
// window row 10 and so on screen row 7 + 10 - 1 = 16.
constexpr int kFieldRow[] = {0, 0, 5, 6, 7, 9, 10, 11, 12, 13, 14};
int screen_row_of_field(int field) { return kTop + kFieldRow[field] - 1; }
constexpr int kEntryCol = kLeft + 21 - 1;

// Tests vary the BBS, name, date and time, and the rest is fixed, so two transfers made with the
// same four arguments are duplicates of each other.
XferFileRecord transfer(const char* bbs, const char* name, int32_t date, int32_t time) {
  XferFileRecord r{};
  r.ILUNIQUE = 7;
  r.SBBS_ID = bbs;
  r.S12FNAME = name;
  r.ILFSIZE = 12345;
  r.S1XFERTYPE = "U";
  r.ILXFERDATE = date;
  r.ILXFERTIME = time;
  r.ILXDURATION = plat::time_value(0, 1, 10);
  r.ILXFERCPS = 1750;
  r.ILXFERERRORS = 0;
  r.SPROTOCOL = "ZMODEM";
  r.SCONFPREFIX = "";
  r.IBRECTYPE = 1;
  return r;
}
// The forms show these two as 1/05/91 and 9:05:03, which is also how the scripts type them when
// they want a duplicate.
const int32_t kDate = plat::date_value(1991, 1, 5);
const int32_t kTime = plat::time_value(9, 5, 3);

class FormsTest : public ::testing::Test {
 protected:
  FormsTest() {
    plat::fill(1, 1, 25, 80, 0xB0, 0x70);  // a background, so that the shadows show
    // These three are globals that the forms read and write, so each test begins with the same
    // values in them.
    RecordAction = None;
    MessageText = "";
    StatusText = "";
  }

  // Leaves the new transfer in FIL and returns its record number, by which a test finds it again
  // after other reads have moved the file.
  static int32_t store(const XferFileRecord& r) {
    FIL = r;
    XferFile.add();
    EXPECT_EQ(plat::error_code(), 0);
    return XferFile.pointer();
  }
  static int32_t store_bbs(const char* id) {
    // The buffer is cleared first, so that nothing but the ID is carried over from a BBS stored or
    // read before.
    XferBBS.clear();
    BBS.SBBS_ID = id;
    XferBBS.add();
    EXPECT_EQ(plat::error_code(), 0);
    return XferBBS.pointer();
  }
  // The record read back by its number.
  static XferFileRecord stored(int32_t recno) {
    // Reading back makes this the current record and overwrites FIL, so a test that goes on to run
    // a form must position the file again, as on_record does.
    XferFile.get_record(recno);
    EXPECT_EQ(plat::error_code(), 0);
    return FIL;
  }

  // Runs a form with `action` on what the buffer holds and the file's
  // current record; the screens as they stood at each key.
  static std::vector<plat::ScreenModel> run(void (*form)(), int16_t action,
                                            const std::vector<int>& keys) {
    ScriptedKeys scripted;
    for (int k : keys) scripted.on_wait(k);
    // Set right before the call, because the form takes its task from this global and writes the
    // outcome back to it.
    RecordAction = action;
    form();
    // A key left over means that the form returned sooner than the script expected, and then the
    // screens counted from the end would be the wrong ones.
    EXPECT_EQ(scripted.left(), 0u) << "keys left over";
    return scripted.screens();
  }
  // The transfer form on a stored transfer.
  static std::vector<plat::ScreenModel> on_record(int32_t recno, int16_t action,
                                                  const std::vector<int>& keys,
                                                  void (*form)() = F1FILEACT) {
    XferFile.get_record(recno);
    return run(form, action, keys);
  }
  // The transfer form adding a new transfer, as a list prepares it.
  static std::vector<plat::ScreenModel> adding(const std::vector<int>& keys) {
    // Clearing empties the buffer and reading record 0 leaves the file without a current record,
    // so the form cannot fall back on one that an earlier step had read.
    XferFile.clear();
    XferFile.get_record(0);
    return run(F1FILEACT, Add, keys);
  }

  // The message line is window row 3, and its 30 columns start at window column 4: screen row 9,
  // column 33 for the first transfer form.
  static std::string message(const plat::ScreenModel& s) { return s.text(kTop + 2, kLeft + 3, 30); }
  // The question's window starts at column 35 and its title 15 columns further on, so the title is
  // looked for at column 50 of row 16.
  static bool asked_to_lose_changes(const std::vector<plat::ScreenModel>& screens) {
    for (const auto& s : screens)
      if (s.text(16, 50, 13) == "LOSE CHANGES?") return true;
    return false;
  }

  WorkDir dir;
  plat::HeadlessSession session;
  FreshCore core;
  DataFiles files;
};


// Compares the whole record byte by byte, so a change to a field that a test does not name is
// noticed too.
bool same(const XferFileRecord& a, const XferFileRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Pads to 30 columns, the width that message() reads, so the two can be compared directly.
std::string centred(std::string_view s) { return plat::center(s, 30); }

// Frame 0x17, labels and the message line 0x13, every value 0x1E (the two
// display-only ones too), title 0x6E, hints 0x1A, the shadow 0x07 over the
// 0x70 background.
const std::map<char, uint8_t> kFormColours{{'f', 0x17}, {' ', 0x13}, {'e', 0x1E}, {'t', 0x6E},
                                           {'h', 0x1A}, {'s', 0x07}, {'b', 0x70}};

// A view is enough to see all fields at once, including the type and the program, which have no
// entry field. The shadow lies one row down and two columns to the right, so the corner cells
// marked b keep the background.
TEST_F(FormsTest, TheTransferFormShowsTheWholeRecord) {
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  auto seen = on_record(rec, View, {key::Enter});
  const plat::ScreenModel& s = seen.at(0);
  EXPECT_TRUE(ScreenText(s, kTop, kLeft, R"(
╔═══════════ Log Detail ═══════════╗░░
║                                  ║░░
║    Press [Enter] to Continue     ║░░
║                                  ║░░
║           BBS ID: MYBBS          ║░░
║        File Name: FILE.ZIP       ║░░
║        File Size:   12,345       ║░░
║    Transfer Type: Upload         ║░░
║    Transfer Date:  1/05/91       ║░░
║    Transfer Time:  9:05:03       ║░░
║         Duration:  0:01:10       ║░░
║     Transfer CPS:   1,750        ║░░
║  Transfer Errors:      0         ║░░
║         Protocol: ZMODEM         ║░░
║          Program: ROBOCOMM       ║░░
║                                  ║░░
╚═══[ESC] = Exit═════[F1] = Help═══╝░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░)"));
  EXPECT_TRUE(ScreenAttrs(s, kTop, kLeft, kFormColours, R"(
ffffffffffffttttttttttttffffffffffffbb
f                                  fss
f                                  fss
f                                  fss
f                   eeeeeeee       fss
f                   eeeeeeeeeeee   fss
f                   eeeeeeee       fss
f                   eeeeeeee       fss
f                   eeeeeeee       fss
f                   eeeeeeee       fss
f                   eeeeeeee       fss
f                   eeeeeee        fss
f                   eeeeee         fss
f                   eeeeeeee       fss
f                   eeeeeeee       fss
f                                  fss
ffffhhhhhhhhhhhhfffffhhhhhhhhhhhffffss
bbssssssssssssssssssssssssssssssssssss)"));
  EXPECT_FALSE(s.cursor_visible) << "the confirmation field waits without a cursor";
  EXPECT_EQ(session.attr(kTop, kLeft), 0x70) << "the window is closed";
  // This cell lies in the shadow's row below the window, so closing must bring back what the
  // shadow covered as well as the window's own area.
  EXPECT_EQ(session.attr(kTop + 17, kLeft + 2), 0x70);
}

TEST_F(FormsTest, TheSecondTransferFormStandsFurtherRightAndIsOneColumnNarrower) {
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  // Ctrl-Esc without an edit leaves at once, so the one screen kept is the form as it opened.
  auto seen = on_record(rec, Change, {key::CtrlEsc}, F2FILEACT);
  const plat::ScreenModel& s = seen.at(0);
  EXPECT_TRUE(ScreenText(s, kTop, 36, R"(
╔═══════════ Log Detail ══════════╗░░
║                                 ║░░
║     Record will be Changed      ║░░
║                                 ║░░
║           BBS ID: MYBBS         ║░░
║        File Name: FILE.ZIP      ║░░
║        File Size:   12,345      ║░░
║    Transfer Type: Upload        ║░░
║    Transfer Date:  1/05/91      ║░░
║    Transfer Time:  9:05:03      ║░░
║         Duration:  0:01:10      ║░░
║     Transfer CPS:   1,750       ║░░
║  Transfer Errors:      0        ║░░
║         Protocol: ZMODEM        ║░░
║          Program: ROBOCOMM      ║░░
║                                 ║░░
╚═══[ESC] = Exit════[F1] = Help═══╝░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░)"));
  EXPECT_TRUE(ScreenAttrs(s, kTop, 36, kFormColours, R"(
ffffffffffffttttttttttttfffffffffffbb
f                                 fss
f                                 fss
f                                 fss
f                   eeeeeeee      fss
f                   eeeeeeeeeeee  fss
f                   eeeeeeee      fss
f                   eeeeeeee      fss
f                   eeeeeeee      fss
f                   eeeeeeee      fss
f                   eeeeeeee      fss
f                   eeeeeee       fss
f                   eeeeee        fss
f                   eeeeeeee      fss
f                   eeeeeeee      fss
f                                 fss
ffffhhhhhhhhhhhhffffhhhhhhhhhhhffffss
bbsssssssssssssssssssssssssssssssssss)"));
  // A change starts on the BBS ID, the cursor on its first position.
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cursor_row, 11);
  // The entry column is 21 in this form as well, but the window starts at 36: 36 + 21 - 1 = 56.
  EXPECT_EQ(s.cursor_col, 56);
}

// The stored BBS is still in the buffer and still current, so the form can run without reading it
// again.
TEST_F(FormsTest, TheBbsFormShowsTheId) {
  store_bbs("MYBBS");
  auto seen = run(F1BBS_ACT, Change, {key::CtrlEsc});
  const plat::ScreenModel& s = seen.at(0);
  EXPECT_TRUE(ScreenText(s, 8, 43, R"(
╔═══════════ Log Detail ═══════════╗░░
║                                  ║░░
║      Record will be Changed      ║░░
║                                  ║░░
║                                  ║░░
║         BBS ID: MYBBS            ║░░
║                                  ║░░
║                                  ║░░
╚════[ESC] = Exit════[F1] = Help═══╝░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░)"));
  EXPECT_TRUE(ScreenAttrs(s, 8, 43, kFormColours, R"(
ffffffffffffttttttttttttffffffffffffbb
f                                  fss
f                                  fss
f                                  fss
f                                  fss
f                 eeeeeeee         fss
f                                  fss
f                                  fss
fffffhhhhhhhhhhhhffffhhhhhhhhhhhffffss
bbssssssssssssssssssssssssssssssssssss)"));
  // The ID stands on window row 6 and column 19, which gives 8 + 6 - 1 = 13 and 43 + 19 - 1 = 61.
  EXPECT_EQ(s.cursor_row, 13);
  EXPECT_EQ(s.cursor_col, 61);
}

TEST_F(FormsTest, TheLoseChangesQuestion) {
  ScriptedKeys keys{'x'};
  // Any key but the ones that the window names answers 'N', so an 'x' closes it.
  EXPECT_EQ(ABORTEDITYN_(), 'N');
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_TRUE(ScreenText(s, 16, 35, R"(
╔══════════════LOSE CHANGES?══════════════╗░░
║                                         ║░░
║                                         ║░░
║  Ctrl-Esc    Quit (and Lose Changes)    ║░░
║  Ctrl-Enter  Quit after Saving Changes  ║░░
║                                         ║░░
║        Any other key to continue        ║░░
╚═════════════════════════════════════════╝░░
░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░)"));
  // Black on grey, the question red on bright white, the keys blue on grey.
  EXPECT_TRUE(ScreenAttrs(s, 16, 35, {{' ', 0x70}, {'r', 0xF4}, {'k', 0x71}, {'s', 0x07}}, R"(
               rrrrrrrrrrrrr
                                           ss
                                           ss
   kkkkkkkk                                ss
   kkkkkkkkkk                              ss
                                           ss
                                           ss
                                           ss
  sssssssssssssssssssssssssssssssssssssssssss)"));
  // Row 24 held the shadow, one row below the window's eight rows from 16 to 23.
  EXPECT_EQ(session.attr(24, 40), 0x70) << "the window is closed";
}

// The answers are 'Y' to lose the changes, 'S' to save them and 'N' to go on editing. They are
// results and not keys: a typed Y or S counts as any other key and gives 'N'.
TEST_F(FormsTest, LoseChangesAnswers) {
  struct Case {
    std::vector<int> keys;
    char answer;
  } cases[] = {
      {{key::CtrlEsc}, 'Y'},
      {{key::CtrlEnter}, 'S'},
      {{key::Esc, key::Esc, key::CtrlEsc}, 'Y'},  // Esc is ignored
      {{key::Enter}, 'N'},
      {{'Y'}, 'N'},  // only the two keys it names answer otherwise
      {{'S'}, 'N'},
      {{key::f(1)}, 'N'},
  };
  for (const Case& c : cases) {
    ScriptedKeys keys;
    for (int k : c.keys) keys.on_wait(k);
    EXPECT_EQ(ABORTEDITYN_(), c.answer) << c.keys.front();
    // With Esc, Esc, Ctrl-Esc an empty queue shows that the window swallowed both Esc keys and
    // waited on, instead of answering at the first.
    EXPECT_EQ(keys.left(), 0u);
  }
}

// The text depends on the global RecordAction alone, so no form has to be open.
TEST_F(FormsTest, ActionMessages) {
  struct Case {
    int16_t action;
    const char* text;
  } cases[] = {{Add, "Record will be Added"},
               {Change, "Record will be Changed"},
               {Delete, "Press Enter to Delete"},
               {View, "Press [Enter] to Continue"}};
  for (const Case& c : cases) {
    RecordAction = c.action;
    EXPECT_EQ(ACTIONMSG_(), c.text);
  }
}

// Ctrl-Enter and Down count as Enter on the confirmation field, so they too report None. Both ways
// of leaving keep View in RecordAction, which is how a caller can tell them apart.
TEST_F(FormsTest, AViewReturns0OnlyAfterEnter) {
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  const XferFileRecord before = stored(rec);
  struct Case {
    int key;
    int16_t result;
  } cases[] = {{key::Enter, None}, {key::CtrlEnter, None}, {key::Down, None},
               {key::Esc, View},   {key::CtrlEsc, View}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Emptied for each case, so that the message on the screen is the one this form has set and
    // not the text of the case before.
    MessageText = "";
    auto seen = on_record(rec, View, {c.key});
    EXPECT_EQ(message(seen.at(0)), centred("Press [Enter] to Continue"));
    EXPECT_EQ(RecordAction, c.result);
    EXPECT_TRUE(same(stored(rec), before));
    EXPECT_EQ(XferFile.records(), 1);
    EXPECT_TRUE(plat::sound_trace().empty());
  }
}

// The form asks through a field that takes no text. Enter, Ctrl-Enter and Down delete, Esc and
// Ctrl-Esc leave, and the other keys tried here beep once each and change nothing, so a delete is
// still possible after them.
TEST_F(FormsTest, ADeleteGoesThroughTheConfirmationField) {
  using namespace key;
  // A second transfer stays in the file throughout, which shows that a delete takes the current
  // record and no other.
  int32_t kept = store(transfer("MYBBS", "KEEP.ZIP", kDate, kTime));
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool deleted;
    std::size_t beeps;
  } cases[] = {
      {"Enter deletes", {Enter}, true, 0},
      {"Ctrl-Enter deletes", {CtrlEnter}, true, 0},
      {"Down acts as Enter", {Down}, true, 0},
      {"Esc leaves", {Esc}, false, 0},
      {"Ctrl-Esc leaves", {CtrlEsc}, false, 0},
      {"Up beeps and stays", {Up, Esc}, false, 1},
      {"Shift-Tab beeps and stays", {ShiftTab, Esc}, false, 1},
      {"Tab beeps: there is no field after it", {Tab, Esc}, false, 1},
      {"any other key beeps", {'x', Del, Backspace, Ins, Esc}, false, 4},
      {"after the beeps Enter still deletes", {Up, 'y', Enter}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::sound_trace().clear();
    // Each case gets a record of its own, since the case before has removed the last one, either
    // through the form or by hand.
    int32_t rec = store(transfer("MYBBS", "GONE.ZIP", kDate, kTime));
    auto seen = on_record(rec, Delete, c.keys);
    for (const auto& s : seen) EXPECT_EQ(message(s), centred("Press Enter to Delete"));
    EXPECT_EQ(RecordAction, c.deleted ? None : Delete);
    // Looks the record up by number to see whether it is gone. Where it is still there, the read
    // also makes it current for the erase below.
    XferFile.get_record(rec);
    EXPECT_EQ(plat::error_code(), c.deleted ? plat::kRecordNotFound : plat::kNoError);
    EXPECT_EQ(plat::sound_trace().size(), c.beeps);
    if (!c.deleted) {
      EXPECT_EQ(MessageText.str(), "") << "emptied when the form is left";
      // Removes what the form left in place, so that every case ends with the one kept record and
      // the next can store the same key again.
      XferFile.erase();
    }
    EXPECT_EQ(XferFile.records(), 1);
  }
  EXPECT_EQ(stored(kept).S12FNAME, "KEEP.ZIP");
}

// U in either case is an upload and all other values tried, a blank among them, show as Download.
// For the program, 1 gives ROBOCOMM and 0, 2, 3 and 4 give UNKNOWN.
TEST_F(FormsTest, TheDirectionAndTheProgramAreShownAsText) {
  struct Case {
    const char* type;
    uint8_t rectype;
    const char* direction;
    const char* program;
  } cases[] = {
      {"U", 1, "Upload  ", "ROBOCOMM"}, {"u", 0, "Upload  ", "UNKNOWN "},
      {"D", 2, "Download", "UNKNOWN "}, {"d", 3, "Download", "UNKNOWN "},
      {" ", 1, "Download", "ROBOCOMM"}, {"X", 4, "Download", "UNKNOWN "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    XferFileRecord r = transfer("MYBBS", "FILE.ZIP", kDate, kTime);
    r.S1XFERTYPE = c.type;
    r.IBRECTYPE = c.rectype;
    int32_t rec = store(r);
    auto seen = on_record(rec, View, {key::Esc});
    EXPECT_EQ(seen.at(0).text(kTop + 7, kEntryCol, 8), c.direction);
    EXPECT_EQ(seen.at(0).text(kTop + 14, kEntryCol, 8), c.program);
    // Erase works on the current record, so the transfer is read first. The next case then stores
    // into an empty file.
    XferFile.get_record(rec);
    XferFile.erase();
  }
}

// The two transfers differ by one day. Typing 1/05/91 over the second one's date makes the keys
// equal, but the form can tell only when the time is left, and it must do so for Enter, Down and
// Tab alike.
TEST_F(FormsTest, ADuplicateShowsAsSoonAsTheTimeFieldIsLeft) {
  store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  int32_t other = store(transfer("MYBBS", "FILE.ZIP", kDate + 1, kTime));
  const XferFileRecord before = stored(other);
  for (int leave : {key::Enter, key::Down, key::Tab}) {
    SCOPED_TRACE(leave);
    plat::sound_trace().clear();
    // To the date, which becomes the other transfer's; the time is left as
    // it is; then away without saving.
    auto seen = on_record(other, Change,
                          script({key::Enter, key::Enter, key::Enter, "1/05/91", key::Enter, leave,
                                  key::CtrlEsc, key::CtrlEsc}));
    // The last three keys are the one that leaves the time and two Ctrl-Esc. Third from the end is
    // therefore the form while still on the time, and second from the end the form after the
    // check.
    const plat::ScreenModel& on_time = seen.at(seen.size() - 3);
    const plat::ScreenModel& after = seen.at(seen.size() - 2);
    EXPECT_EQ(message(on_time), centred("Record will be Changed"));
    EXPECT_EQ(message(after), centred("Creates Duplicate Entry!"));
    EXPECT_EQ(after.cursor_row, screen_row_of_field(6)) << "back on the time";
    EXPECT_EQ(plat::sound_trace().size(), 1u);
    EXPECT_EQ(RecordAction, Change);
    EXPECT_TRUE(same(stored(other), before));
  }
}

// Ctrl-Enter on the time would save the record, but the check comes first and holds the form on
// that field. The lower-case texts match the stored MYBBS and FILE.ZIP because the form turns them
// into capitals.
TEST_F(FormsTest, AnAddThatWouldDuplicateStopsAtTheTime) {
  XferFileRecord r = transfer("MYBBS", "FILE.ZIP", kDate, kTime);
  r.S1XFERTYPE = "";  // as added by hand: no direction
  store(r);
  auto seen = adding(script({"mybbs", key::Enter, "file.zip", key::Enter, key::Enter, "1/05/91",
                             key::Enter, "9:05:03", key::CtrlEnter, key::CtrlEsc, key::CtrlEsc}));
  const plat::ScreenModel& after = seen.at(seen.size() - 2);
  EXPECT_EQ(message(after), centred("Creates Duplicate Entry!"));
  EXPECT_EQ(after.cursor_row, screen_row_of_field(6));
  EXPECT_EQ(RecordAction, Add);
  EXPECT_EQ(XferFile.records(), 1);
}

// The record's own key is in the file already, so a check that did not leave out the record being
// changed would refuse each save. The other transfer, a day later, must not disturb it either.
TEST_F(FormsTest, ChangingOnlyTheProtocolRewritesTheTransfer) {
  store(transfer("MYBBS", "FILE.ZIP", kDate + 1, kTime));
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  // Built from the record as read back, so the comparison asks for the new protocol and for all
  // other bytes unchanged.
  XferFileRecord expected = stored(rec);
  expected.SPROTOCOL = "KERMIT";
  // Ctrl-Enter saves from any field and Enter saves from the last one. The second round types the
  // protocol that is already stored, and this must save as well.
  for (int save : {key::CtrlEnter, key::Enter}) {
    SCOPED_TRACE(save);
    // Eight Enters lead from the BBS ID, field 2, to the protocol, field 10.
    on_record(rec, Change,
              script({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter, key::Enter,
                      key::Enter, key::Enter, "kermit", save}));
    EXPECT_EQ(RecordAction, None);
    EXPECT_EQ(MessageText.str(), "Record will be Changed") << "no duplicate message";
    EXPECT_TRUE(plat::sound_trace().empty());
    EXPECT_TRUE(same(stored(rec), expected));
    EXPECT_EQ(XferFile.records(), 2);
  }
}

// The type and the record type stay empty in a transfer added by hand, so the form shows Download
// and UNKNOWN for it. The comma in 2,048 is dropped, and Ctrl-Enter on the time saves without a
// visit to the fields after it.
TEST_F(FormsTest, AnAddWithCtrlEnterStoresWhatWasTyped) {
  auto seen = adding(script({"newbbs", key::Enter, "new.zip", key::Enter, "2,048", key::Enter,
                             "2/28/91", key::Enter, "23:59:59", key::CtrlEnter}));
  EXPECT_EQ(message(seen.at(0)), centred("Record will be Added"));
  EXPECT_EQ(seen.at(0).text(kTop + 7, kEntryCol, 8), "Download");
  EXPECT_EQ(seen.at(0).text(kTop + 14, kEntryCol, 8), "UNKNOWN ");
  EXPECT_EQ(RecordAction, None);
  ASSERT_EQ(XferFile.records(), 1);
  const XferFileRecord r = stored(XferFile.pointer());
  EXPECT_EQ(r.SBBS_ID, "NEWBBS");
  EXPECT_EQ(r.S12FNAME, "NEW.ZIP");
  EXPECT_EQ(int32_t{r.ILFSIZE}, 2048);
  EXPECT_EQ(int32_t{r.ILXFERDATE}, plat::date_value(1991, 2, 28));
  EXPECT_EQ(int32_t{r.ILXFERTIME}, plat::time_value(23, 59, 59));
  // What the form does not edit stays as the list prepared it.
  EXPECT_EQ(r.S1XFERTYPE, "");
  EXPECT_EQ(r.IBRECTYPE, 0);
  EXPECT_EQ(int32_t{r.ILUNIQUE}, 0);
  EXPECT_EQ(int32_t{r.ILXDURATION}, 0);
  EXPECT_EQ(r.SPROTOCOL, "");
}

// The form asks only if something was edited, whether the user leaves by Ctrl-Esc or by Esc from
// the first field. In the answer, Ctrl-Esc loses the edit, Ctrl-Enter saves it, Esc is ignored and
// another key goes back to the form with the edit kept.
TEST_F(FormsTest, LeavingAfterAnEditAsksFirst) {
  using namespace key;
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool asked;
    bool saved;
  } cases[] = {
      {"Ctrl-Esc without an edit leaves at once", {CtrlEsc}, false, false},
      {"Esc back to the start without an edit leaves at once", {Enter, Esc, Esc}, false, false},
      {"Ctrl-Esc after an edit asks; Ctrl-Esc there loses it", {'X', CtrlEsc, CtrlEsc}, true, false},
      {"Ctrl-Enter there saves", {'X', CtrlEsc, CtrlEnter}, true, true},
      {"Esc there is ignored", {'X', CtrlEsc, Esc, Esc, CtrlEnter}, true, true},
      {"any other key goes on with the edit kept", {'X', CtrlEsc, 'y', Enter, CtrlEnter}, true, true},
      {"Esc back to the start after an edit asks", {Enter, 'X', Esc, Esc, CtrlEsc}, true, false},
      {"and saves there with Ctrl-Enter", {Enter, 'X', Esc, Esc, CtrlEnter}, true, true},
      {"and goes on to the BBS ID with another key", {Enter, 'X', Esc, Esc, 'n', Down, CtrlEnter},
       true, true},
  };
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XferFile.get_record(rec);
    // A case that saved has changed one of these two names, so both are put back before the next.
    // The put works because the read above has made the record current.
    FIL.SBBS_ID = "MYBBS";
    FIL.S12FNAME = "FILE.ZIP";
    XferFile.put();
    const XferFileRecord before = stored(rec);
    auto seen = on_record(rec, Change, c.keys);
    EXPECT_EQ(asked_to_lose_changes(seen), c.asked);
    EXPECT_EQ(RecordAction, c.saved ? None : Change);
    // A saved case must differ from before and an unsaved one must not, so one comparison serves
    // both.
    EXPECT_EQ(!same(stored(rec), before), c.saved);
    EXPECT_TRUE(plat::sound_trace().empty());
  }
}

// Saving from the question goes through the same check as saving from the form. The date typed
// here makes the key equal to the first transfer's, so Ctrl-Enter brings the form back at the time
// instead of storing.
TEST_F(FormsTest, QuitAfterSavingNeverSavesADuplicate) {
  store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  int32_t other = store(transfer("MYBBS", "FILE.ZIP", kDate + 1, kTime));
  const XferFileRecord before = stored(other);
  auto seen = on_record(other, Change,
                        script({key::Enter, key::Enter, key::Enter, "1/05/91", key::CtrlEsc,
                                key::CtrlEnter, key::CtrlEsc, key::CtrlEsc}));
  // The run stopped at the time: the form is still there, and asks again.
  EXPECT_EQ(message(seen.at(seen.size() - 2)), centred("Creates Duplicate Entry!"));
  EXPECT_EQ(seen.at(seen.size() - 2).cursor_row, screen_row_of_field(6));
  // The refused save leaves the edit in place, so the next Ctrl-Esc has to ask again before the
  // form can be left.
  EXPECT_EQ(seen.at(seen.size() - 1).text(16, 50, 13), "LOSE CHANGES?");
  EXPECT_EQ(RecordAction, Change);
  EXPECT_TRUE(same(stored(other), before));
}

// Another program stores a transfer with the key being typed while the
// form waits in the duration field, after the time was checked.
XferFileRecord g_conflict;
// Set by the test and taken down by the procedure, so that the record is stored once, however
// often the wait calls it.
bool g_conflict_due = false;
// Runs as the idle procedure while the form waits for a key. Up to the duration, field 7, it does
// nothing, because a record stored sooner would be caught by the check on the time.
void store_conflict() {
  if (!g_conflict_due || plat::current_field() != 7) return;
  g_conflict_due = false;
  // The form's typed values live in FIL, which the add needs for the other record, so they are set
  // aside along with the current record number.
  const XferFileRecord typed = FIL;
  const int32_t current = XferFile.pointer();
  FIL = g_conflict;
  XferFile.add();
  // The position goes back first and the buffer second: get_record fills FIL, so the other order
  // would wipe out what was typed.
  XferFile.get_record(current);
  FIL = typed;
}

// The check on the time passes, as the file is still empty then. The other record arrives in the
// duration field, so the write itself fails on the key. The form then shows the file's error text
// and goes back to its first field, not to the time.
TEST_F(FormsTest, ADuplicateKeyAtTheWriteShowsTheFilesTextAndGoesBackToTheBbsId) {
  g_conflict = transfer("NEWBBS", "NEW.ZIP", kDate, kTime);
  // The form stores no direction for a transfer added by hand, so the other record has none either
  // and the keys come out equal.
  g_conflict.S1XFERTYPE = "";
  g_conflict_due = true;
  plat::set_idle(store_conflict);
  auto seen = adding(script({"newbbs", key::Enter, "new.zip", key::Enter, key::Enter, "1/05/91",
                             key::Enter, "9:05:03", key::Enter, key::CtrlEnter, key::CtrlEsc,
                             key::CtrlEsc}));
  // Shows that the other record was really stored during the wait, without which the rest of the
  // test would prove nothing.
  EXPECT_FALSE(g_conflict_due);
  const plat::ScreenModel& after = seen.at(seen.size() - 2);
  EXPECT_EQ(message(after), centred("CREATES DUPLICATE KEY"));
  EXPECT_EQ(after.cursor_row, screen_row_of_field(2));
  EXPECT_EQ(RecordAction, Add);
  EXPECT_EQ(XferFile.records(), 1) << "only the other program's";
}

// An error other than a duplicate key cannot be put right in the form, so it opens the error
// window, and the key pressed there ends the program with code 1.
TEST_F(FormsTest, AnUnexpectedWriteErrorEndsInTheErrorWindow) {
  store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  XferFile.clear();
  XferFile.get_record(0);  // a change without a current record cannot be rewritten
  ScriptedKeys keys;
  keys.on_wait(key::CtrlEnter).on_wait('x');
  RecordAction = Change;
  // The form does not return here, so the call is wrapped to catch the program's exit and hand
  // over its code.
  int code = exit_code_of([&] { F1FILEACT(); });
  EXPECT_EQ(code, 1);
  // The screen at the second key, the 'x', which is when the error window stands.
  const plat::ScreenModel& s = keys.screens().at(1);
  EXPECT_EQ(plat::clip(s.text(18, 26, 30)), "RECORD NOT AVAILABLE");
  EXPECT_EQ(s.text(19, 26, 30), std::string(30, ' ')) << "no location tag";
}

// Starting from field 2, moving back stops there without a beep, while Tab goes round: eight Tabs
// reach the protocol in field 10 and the ninth is back on the BBS ID.
TEST_F(FormsTest, UpTabAndShiftTabMoveBetweenTheFields) {
  using namespace key;
  struct Case {
    const char* what;
    std::vector<int> keys;
    int field;
  } cases[] = {
      {"Up on the BBS ID stays there", {Up}, 2},
      {"Shift-Tab on the BBS ID too", {ShiftTab, ShiftTab}, 2},
      {"Enter moves on, Up back", {Enter, Enter, Up}, 3},
      {"Down acts as Enter", {Down, Down, Down}, 5},
      {"Shift-Tab moves back", {Enter, Enter, Enter, ShiftTab}, 4},
      {"Tab moves on", {Tab, Tab}, 4},
      {"Tab after the protocol goes round to the BBS ID",
       {Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab}, 2},
      {"Esc moves back one field", {Enter, Enter, Esc}, 3},
  };
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  const XferFileRecord before = stored(rec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> keys = c.keys;
    // The added Ctrl-Esc both ends the run and makes the last screen the one where the moves have
    // come to rest.
    keys.push_back(CtrlEsc);
    auto seen = on_record(rec, Change, keys);
    EXPECT_EQ(seen.back().cursor_row, screen_row_of_field(c.field));
    EXPECT_EQ(seen.back().cursor_col, kEntryCol);
    EXPECT_EQ(RecordAction, Change) << "left at once: nothing was edited";
    EXPECT_TRUE(plat::sound_trace().empty());
    EXPECT_TRUE(same(stored(rec), before));
  }
}

// With its commas 123,456,789 takes eleven places and the field has eight, so it fills with stars,
// while -5 fits. Passing over the stars with Enter must not read them back as the value, so the
// number survives a save made for the protocol's sake.
TEST_F(FormsTest, AValueTooWideForItsTemplateShowsStarsAndIsKept) {
  XferFileRecord r = transfer("MYBBS", "FILE.ZIP", kDate, kTime);
  r.ILFSIZE = 123456789;
  r.ILXFERCPS = -5;
  int32_t rec = store(r);
  auto seen = on_record(rec, Change,
                        script({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter,
                                key::Enter, key::Enter, key::Enter, "kermit", key::Enter}));
  EXPECT_EQ(seen.at(0).text(kTop + 6, kEntryCol, 8), "********");
  EXPECT_EQ(seen.at(0).text(kTop + 11, kEntryCol, 7), "     -5");
  EXPECT_EQ(RecordAction, None);
  EXPECT_TRUE(plat::sound_trace().empty());
  const XferFileRecord after = stored(rec);
  EXPECT_EQ(int32_t{after.ILFSIZE}, 123456789);
  EXPECT_EQ(int32_t{after.ILXFERCPS}, -5);
  EXPECT_EQ(after.SPROTOCOL, "KERMIT");
}

// The field shows the first eight characters, but that cut text goes into the record only when the
// field is edited. So ALONGBBSNAME123 outlasts a change of the file name. The name shows the other
// side: typing at once replaces FILE.ZIP as a whole.
TEST_F(FormsTest, NamesLongerThanTheirFieldsStayWholeUnlessEdited) {
  XferFileRecord r = transfer("ALONGBBSNAME123", "FILE.ZIP", kDate, kTime);
  r.SPROTOCOL = "YMODEM-BATCH";
  int32_t rec = store(r);
  auto seen = on_record(rec, Change, script({key::Enter, "x.zip", key::CtrlEnter}));
  EXPECT_EQ(seen.at(0).text(kTop + 4, kEntryCol, 9), "ALONGBBS ");
  EXPECT_EQ(seen.at(0).text(kTop + 13, kEntryCol, 9), "YMODEM-B ");
  const XferFileRecord after = stored(rec);
  EXPECT_EQ(after.SBBS_ID, "ALONGBBSNAME123");
  EXPECT_EQ(after.SPROTOCOL, "YMODEM-BATCH");
  EXPECT_EQ(after.S12FNAME, "X.ZIP");
}

// While it is open a form uses its own alerts and aliases, and on leaving it must give back the
// caller's tables exactly. They are compared as a whole, so one entry added or lost is enough to
// fail.
TEST_F(FormsTest, TheCallersKeysAreBackAfterTheForm) {
  plat::alert(key::alt('U'));
  plat::alert(key::Ins);
  plat::alias(key::f(10), key::CtrlEnter);
  const plat::AlertTable alerts = plat::get_alerts();
  const plat::AliasList aliases = plat::aliases();
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  store_bbs("MYBBS");
  for (void (*form)() : {F1FILEACT, F2FILEACT, F1BBS_ACT}) {
    // The form before may have moved the file or changed the buffer, so the transfer is read again
    // for each one.
    XferFile.get_record(rec);
    // F10 is the caller's: in the form it is no Ctrl-Enter and saves nothing.
    run(form, Change, script({"NEW", key::f(10), key::CtrlEsc, key::CtrlEsc}));
    EXPECT_EQ(RecordAction, Change);
    EXPECT_EQ(plat::get_alerts(), alerts);
    EXPECT_EQ(plat::aliases(), aliases);
  }
  EXPECT_EQ(stored(rec).SBBS_ID, "MYBBS");
}

// The last key is still Ctrl-Enter when a list opens the next form. A form that took it for its
// own input would save an empty record before anyone had typed.
TEST_F(FormsTest, AFormOpenedRightAfterCtrlEnterAddsNothingByItself) {
  for (void (*form)() : {F1FILEACT, F1BBS_ACT}) {
    XferFile.clear();
    XferFile.get_record(0);
    XferBBS.clear();
    XferBBS.get_record(0);
    plat::set_last_key(key::CtrlEnter);  // the key that saved the form before
    // One Esc is enough to leave, because nothing was edited and the form does not ask.
    run(form, Add, {key::Esc});
    EXPECT_EQ(RecordAction, Add);
  }
  EXPECT_EQ(XferFile.records(), 0);
  EXPECT_EQ(XferBBS.records(), 0);
}

// At file level, because the idle procedure is a lambda without captures and can write only to
// something that it reaches by name.
std::string g_trail;
TEST_F(FormsTest, TheStatusTrailNamesTheFormWhileItIsOpen) {
  store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  store_bbs("MYBBS");
  struct Case {
    void (*form)();
    const char* name;
  } cases[] = {{F1FILEACT, "f1FileAct"}, {F2FILEACT, "f2FileAct"}, {F1BBS_ACT, "f1BBS_Act"}};
  // The idle procedure runs while the form waits for its key, the one moment at which the trail
  // can be seen with the form's name on it.
  plat::set_idle([] { g_trail = StatusText.str(); });
  for (const Case& c : cases) {
    // The literals are split after \xAF because a hex escape takes in every hex digit that
    // follows, so the f of fwMainMenu would become part of it.
    StatusText = "\xAF" "fwMainMenu\xAF" "t1FileAct";
    run(c.form, View, {key::Esc});
    EXPECT_EQ(g_trail, std::string("\xAF" "fwMainMenu\xAF" "t1FileAct\xAF") + c.name);
    EXPECT_EQ(StatusText.str(), "\xAF" "fwMainMenu\xAF" "t1FileAct");
  }
}

// A field with a help text of its own shows that one, and the others fall back on the form's. The
// BBS ID and the date give "Transfer details", while the file name, size and protocol have their
// own.
TEST_F(FormsTest, F1ShowsTheHelpOfTheFieldOrTheForm) {
  plat::set_help_file(TALLY_SOURCE_DIR "/help/TALLY.HLP");
  // The help window's first text line, row 4 from column 10.
  auto first_line = [](const plat::ScreenModel& s) { return plat::clip(s.text(4, 10, 60)); };
  using namespace key;
  int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
  // Each F1 is followed by an Esc that closes the help, so the help stands on the screen kept at
  // that Esc: 1, 4, 7, 10 and 17. The five Enters after the fourth help lead from the date to the
  // protocol.
  auto seen = on_record(rec, Change,
                        {F1, Esc, Enter, F1, Esc, Enter, F1, Esc, Enter, F1, Esc, Enter, Enter,
                         Enter, Enter, Enter, F1, Esc, CtrlEsc});
  EXPECT_EQ(first_line(seen.at(1)), "Transfer details");  // BBS ID
  EXPECT_EQ(first_line(seen.at(4)), "File name");
  EXPECT_EQ(first_line(seen.at(7)), "File size");
  EXPECT_EQ(first_line(seen.at(10)), "Transfer details");  // the date
  EXPECT_EQ(first_line(seen.at(17)), "Protocol");

  // The first Esc closes the help and the second leaves the form, so the record is not deleted and
  // the count at the end still holds.
  seen = on_record(rec, Delete, {F1, Esc, Esc});  // on the confirmation field
  EXPECT_EQ(first_line(seen.at(1)), "Transfer details");
  store_bbs("MYBBS");
  seen = run(F1BBS_ACT, Change, {F1, Esc, CtrlEsc});
  EXPECT_EQ(first_line(seen.at(1)), "BBS ID");
  seen = run(F1BBS_ACT, Delete, {F1, Esc, Esc});
  EXPECT_EQ(first_line(seen.at(1)), "BBS record");
  EXPECT_TRUE(plat::sound_trace().empty()) << "F1 is no key the forms refuse";
  EXPECT_EQ(XferFile.records(), 1);
  EXPECT_EQ(XferBBS.records(), 1);
}

// The cases build on one another in a single file, so their order matters: the count runs 1, 1, 2,
// 3, 3, 3, 3, 2, and the changes and deletes need the NEWBBS that the third case adds.
TEST_F(FormsTest, TheBbsFormAddsChangesAndDeletes) {
  store_bbs("MYBBS");
  struct Case {
    const char* what;
    int16_t action;
    std::vector<int> keys;
    int16_t result;
    int64_t records;
    std::size_t beeps;
  } cases[] = {
      {"an add with a stored ID stops when the field is left", Add,
       script({"mybbs", key::Enter, key::CtrlEsc, key::CtrlEsc}), Add, 1, 1},
      {"so does one by Tab", Add, script({"MyBbs", key::Tab, key::CtrlEsc, key::CtrlEsc}), Add, 1, 1},
      {"a new ID is added", Add, script({"newbbs", key::Enter}), None, 2, 0},
      {"with Ctrl-Enter too", Add, script({"third", key::CtrlEnter}), None, 3, 0},
      {"Esc without an edit leaves at once", Add, {key::Esc}, Add, 3, 0},
      {"a change to a stored ID stops", Change, script({"mybbs", key::Down, key::CtrlEsc, key::CtrlEsc}),
       Change, 3, 1},
      {"Esc on the confirmation field deletes nothing", Delete, {key::Esc}, Delete, 3, 0},
      {"Enter there deletes", Delete, {key::Enter}, None, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::sound_trace().clear();
    if (c.action == Add) {
      XferBBS.clear();
      XferBBS.get_record(0);
    } else {
      BBS.SBBS_ID = "NEWBBS";
      // Finds the record by its key, since its number is not kept. The read also makes it the
      // current one, on which the form then works.
      XferBBS.get(XferBBSRecord::KPRIMARY);
      ASSERT_EQ(plat::error_code(), 0);
    }
    auto seen = run(F1BBS_ACT, c.action, c.keys);
    // The cases that beep are the ones refused for a duplicate. Their last two keys are both
    // Ctrl-Esc, so the screen second from the end shows the form with its message.
    if (c.beeps > 0) {
      const plat::ScreenModel& after = seen.at(seen.size() - 2);
      // The message line of this form: window row 3 and column 4 in a window at row 8, column 43.
      EXPECT_EQ(after.text(10, 46, 30), centred("Creates Duplicate Entry!"));
      EXPECT_EQ(after.cursor_row, 13);
    }
    EXPECT_EQ(RecordAction, c.result);
    EXPECT_EQ(XferBBS.records(), c.records);
    EXPECT_EQ(plat::sound_trace().size(), c.beeps);
  }
  // Checks which record went and not just how many: THIRD must still be found, and NEWBBS must
  // not.
  BBS.SBBS_ID = "THIRD";
  XferBBS.get(XferBBSRecord::KPRIMARY);
  EXPECT_EQ(plat::error_code(), 0);
  BBS.SBBS_ID = "NEWBBS";
  XferBBS.get(XferBBSRecord::KPRIMARY);
  EXPECT_EQ(plat::error_code(), plat::kRecordNotFound) << "deleted";
}

// The log separates its fields with commas: the text fields of both forms
// refuse a typed comma with a beep, and a name that still holds one from
// before is refused once edited, until the comma is taken out.
TEST_F(FormsTest, ATextFieldRefusesAComma) {
  const auto bbs = [](const XferFileRecord& r) { return r.SBBS_ID.str(); };
  const auto name = [](const XferFileRecord& r) { return r.S12FNAME.str(); };
  const auto protocol = [](const XferFileRecord& r) { return r.SPROTOCOL.str(); };
  // One Enter passes one field unchanged, so 1 leads from the BBS ID to the file name and 8 lead
  // to the protocol.
  const auto enters = [](int n) { return std::vector<int>(static_cast<std::size_t>(n), key::Enter); };
  // Takes the keys by value and returns the longer list, so the caller's own list is not changed.
  auto then = [](std::vector<int> keys, std::initializer_list<Press> more) {
    for (int k : script(more)) keys.push_back(k);
    return keys;
  };
  const struct Case {
    const char* what;
    const char* bbs;  // the stored transfer's BBS ID
    std::vector<int> keys;
    std::string (*field)(const XferFileRecord&);  // the field that shows the typing
    const char* expected;
    std::size_t beeps;
  } cases[] = {
      {"BBS ID", "MYBBS", script({"a,b,", key::CtrlEnter}), bbs, "AB", 2},
      {"file name", "MYBBS", then(enters(1), {"x,y.zip", key::CtrlEnter}), name, "XY.ZIP", 1},
      {"protocol", "MYBBS", then(enters(8), {"z,m", key::CtrlEnter}), protocol, "ZM", 1},
      {"an old comma, edited, until it is taken out", "A,B",
       script({key::End, "c", key::Enter, key::Home, key::Right, key::Del, key::CtrlEnter}), bbs,
       "ABC", 1},
      {"an old comma, not edited, stays", "A,B", then(enters(8), {"kermit", key::CtrlEnter}), bbs,
       "A,B", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::sound_trace().clear();
    const int32_t rec = store(transfer(c.bbs, "FILE.ZIP", kDate, kTime));
    on_record(rec, Change, c.keys);
    EXPECT_EQ(RecordAction, None);
    EXPECT_EQ(c.field(stored(rec)), c.expected);
    EXPECT_EQ(plat::sound_trace().size(), c.beeps);
    // Saving may have changed the key, so the transfer is found by its number before it is erased
    // for the next case.
    XferFile.get_record(rec);
    XferFile.erase();
  }

  // The BBS form's ID alike.
  plat::sound_trace().clear();
  store_bbs("MYBBS");
  run(F1BBS_ACT, Change, script({"x,y", key::Enter}));
  EXPECT_EQ(RecordAction, None);
  EXPECT_EQ(plat::sound_trace().size(), 1u);
  // Looked up by the text without its comma, so finding the record shows what was stored.
  BBS.SBBS_ID = "XY";
  XferBBS.get(XferBBSRecord::KPRIMARY);
  EXPECT_EQ(plat::error_code(), 0);
}

// "Type the digits, with or without commas": the commas of a number are
// separators, which take no digit's place, so the File Size's seven digits
// can be typed with both of theirs; an eighth digit beeps and is not
// taken, and commas alone are no number.
TEST_F(FormsTest, ANumberTypedWithCommasKeepsEveryDigit) {
  // For 12,345,678 the first seven digits fill the field and the 8 is refused, which leaves
  // 1,234,567. For the commas alone, Enter beeps and stays, Ctrl-Backspace empties the field, and
  // 1,024 can then be typed.
  const struct Case {
    const char* what;
    std::vector<int> keys;  // from the File Size on
    int32_t size;
    std::size_t beeps;
  } cases[] = {
      {"seven digits, two commas", script({"9,999,999", key::CtrlEnter}), 9'999'999, 0},
      {"an eighth digit", script({"12,345,678", key::CtrlEnter}), 1'234'567, 1},
      {"commas alone", script({",,,", key::Enter, key::CtrlBackspace, "1,024", key::CtrlEnter}), 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::sound_trace().clear();
    const int32_t rec = store(transfer("MYBBS", "FILE.ZIP", kDate, kTime));
    // Two Enters pass the BBS ID and the file name, so the keys of each case start on the size.
    std::vector<int> keys = {key::Enter, key::Enter};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    on_record(rec, Change, keys);
    EXPECT_EQ(RecordAction, None);
    EXPECT_EQ(int32_t{stored(rec).ILFSIZE}, c.size);
    EXPECT_EQ(plat::sound_trace().size(), c.beeps);
    XferFile.get_record(rec);
    XferFile.erase();
  }
}

// The BBS form edits the ID alone: a renamed BBS keeps the sums of its
// throughputs beside its record, and one added in the form starts at 0.
TEST_F(FormsTest, TheBbsFormKeepsTheSumsOfItsThroughputs) {
  XferBBS.clear();
  BBS.SBBS_ID = "MYBBS";
  BBS.ILNBRUL = 3;
  BBS.CPS_UL = 1000;
  // 3002 is not 3 * 1000, the product of the two fields set above, so a sum worked out again from
  // them on the way would not pass. It is set before the add, which stores it with the record.
  XferBBS.set_extra(BbsColumns::CPS_SUM_UL, 3002);
  XferBBS.set_extra(BbsColumns::CPS_SUM_DL, 0);
  XferBBS.add();
  ASSERT_EQ(plat::error_code(), 0);
  const int32_t rec = XferBBS.pointer();
  run(F1BBS_ACT, Change, script({"renamed", key::CtrlEnter}));
  EXPECT_EQ(RecordAction, None);
  // Reads the record again by number, so that the ID and the sum come from the file and not from
  // what the form left in memory.
  XferBBS.get_record(rec);
  EXPECT_EQ(BBS.SBBS_ID.str(), "RENAMED");
  EXPECT_EQ(XferBBS.extra(BbsColumns::CPS_SUM_UL), 3002);

  // The buffer has just held the sum 3002. Clearing it and giving up the current record is how an
  // add is prepared, and the new BBS must show none of that sum.
  XferBBS.clear();
  XferBBS.get_record(0);
  run(F1BBS_ACT, Add, script({"new", key::CtrlEnter}));
  EXPECT_EQ(RecordAction, None);
  BBS.SBBS_ID = "NEW";
  XferBBS.get(XferBBSRecord::KPRIMARY);
  ASSERT_EQ(plat::error_code(), 0);
  EXPECT_EQ(XferBBS.extra(BbsColumns::CPS_SUM_UL), 0);
  EXPECT_EQ(XferBBS.extra(BbsColumns::CPS_SUM_DL), 0);
}

}  // namespace
