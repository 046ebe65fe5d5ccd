/*
 * Tests the order form from its arithmetic up to its screens. compute_order works on the global
 * Order and returns the values to show, with some of them lagging until further passes; FORDERFORM
 * edits the same Order and MPRINTORDER asks whether to print it. The screen tests feed scripted
 * keys, then check the screens kept at each key, the stored entries and the file that stands in
 * for the printer. Because Order, StatusText and RecordAction are global, the fixture resets them
 * before each test.
 */
#include "print/order_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/ui/help.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/terminal/screen.h"
#include "platform/base/now.h"
#include "platform/base/values.h"
#include "support/fresh_core.h"
#include "support/scoped_env.h"
#include "support/screen_fixture.h"
#include "support/scripted_keys.h"
#include "support/work_dir.h"

namespace {

namespace key = plat::key;

// The form stands at row 2, column 2: a window position r, c is screen
// row r + 1, column c + 1.
constexpr int kQuantityRow = 20, kQuantityCol = 47;
constexpr int kAmountsRow = 19;  // price and subtotal; tax below, totals two lower

// Starts from a blank order so that no earlier amounts leak in. A single pass still shows stored
// values from before the change; three passes bring both the returned and the stored values up to
// date.
OrderShown computed(int16_t quantity, std::string state) {
  Order = OrderValues{};
  Order.quantity = quantity;
  Order.state = std::move(state);
  OrderShown s;
  for (int i = 0; i < 3; ++i) s = compute_order();
  return s;
}

TEST(OrderComputation, ThreeTimesBringsEveryValueInLine) {
  struct Case {
    int16_t quantity;
    const char* state;
    int64_t subtotal, tax, total;
  } cases[] = {
      {3, "HS", 4800, 311, 5111},
      {3, "hs", 4800, 311, 5111},      // compared upper-cased
      {3, "Hs   ", 4800, 311, 5111},
      {3, "NY", 4800, 0, 4800},        // another state: no tax
      {3, "", 4800, 0, 4800},
      {1, "HS", 1600, 104, 1704},      // 1.036 rounds to 1.04
      {999, "HS", 1598400, 103496, 1701896},
  };
  for (const Case& c : cases) {
    const OrderShown s = computed(c.quantity, c.state);
    // The rate is a percentage with four decimals held as an integer, so 6.4750 is 64750. At 16.00
    // apiece, 999 pieces make 1598400 hundredths; the tax is 1034.964, which rounds down to
    // 103496, and the total is 1701896.
    EXPECT_EQ(s.rate, 64750) << "6.4750 percent";
    EXPECT_EQ(s.extended, c.subtotal) << c.quantity << c.state;
    EXPECT_EQ(s.subtotal, c.subtotal) << c.quantity << c.state;
    EXPECT_EQ(s.tax, c.tax) << c.quantity << c.state;
    EXPECT_EQ(s.total, c.total) << c.quantity << c.state;
    EXPECT_EQ(Order.subtotal, c.subtotal);
    EXPECT_EQ(Order.tax, c.tax);
    EXPECT_EQ(Order.total, c.total);
  }
}

TEST(OrderComputation, TheHomeStateTaxBeforeRounding) {
  // Hundredths times a rate in millionths gives hundred-millionths: 4800 x 64750 = 310,800,000.
  // Keeping the product as an integer leaves the rounding to one place, to_hundredths.
  EXPECT_EQ(exact_tax(4800, 64750), 310'800'000) << "3.108 in hundred-millionths";
  EXPECT_EQ(to_hundredths(310'800'000), 311);
  // Going to hundredths divides by 1,000,000, so this is exactly 310.5 and goes up, while one unit
  // less goes down to 310.
  EXPECT_EQ(to_hundredths(310'500'000), 311) << "half up";
  EXPECT_EQ(to_hundredths(310'499'999), 310);
}

TEST(OrderComputation, OnePassShowsTheValuesOfTheLastEntry) {
  computed(3, "HS");
  Order.quantity = 1;
  // The extended price follows the new quantity at once (1 x 16.00), but subtotal and total still
  // come from the order for three. Code that shows amounts after an entry has to allow for this
  // lag.
  const OrderShown first = compute_order();
  EXPECT_EQ(first.extended, 1600);
  EXPECT_EQ(first.subtotal, 4800) << "still the stored subtotal";
  EXPECT_EQ(first.total, 5111);
}

TEST(OrderComputation, AmountsWithinTheirWidths) {
  struct Case {
    int64_t hundredths;
    int width;
    const char* text;
  } cases[] = {
      {4800, 10, "    $48.00"}, {0, 10, "     $0.00"}, {311, 9, "    $3.11"},
      {103496, 9, "$1,034.96"}, {9999999, 10, "$99,999.99"}, {9999999, 9, "99,999.99"},
      {1600, 6, "$16.00"},      {99999, 6, "999.99"},        {100000, 6, "######"},
  };
  // Amounts are right-aligned with a dollar sign. When the sign does not fit it is dropped, as for
  // 99,999.99 in nine columns; when the digits do not fit either, the field fills with # rather
  // than show a shortened number, as for 1,000.00 in six.
  for (const Case& c : cases) EXPECT_EQ(amount_text(c.hundredths, c.width), c.text);
}

class OrderFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Order = OrderValues{};
    StatusText = "";
    RecordAction = RecordActions::View;
    env.set("TALLY_PRINTER", dir.path() + "/printer.txt");
    // The trail on the status line, as the program's idle procedure shows it.
    plat::set_idle([] { plat::put_text(25, 1, plat::pad(StatusText.str(), 52)); });
  }
  // The idle procedure is a global setting that draws on the screen, so it is taken out before the
  // fixture's session ends.
  void TearDown() override { plat::set_idle(nullptr); }
  // The amounts shown on a screen: subtotal, tax, total.
  static std::vector<std::string> amounts(const plat::ScreenModel& s) {
    // Screen rows 19, 20 and 22. The texts keep their leading blanks, so comparisons check the
    // alignment as well.
    return {s.text(kAmountsRow, 66, 10), s.text(kAmountsRow + 1, 66, 10),
            s.text(kAmountsRow + 3, 66, 10)};
  }
  static bool asks_to_print(const plat::ScreenModel& s) {
    // Looks for the title of the question's window, which tells its screens apart from those of
    // the form alone.
    return s.text(2, 11, 18) == " Print Order Form ";
  }
  // Keys that fill in the form from the name to the quantity.
  void fill_in(ScriptedKeys& keys, std::string_view state, std::string_view quantity) {
    // The keys must follow the form's field order, since each Enter moves on to the next field.
    // After the quantity's Enter the form goes to the print question, so the caller's next key is
    // an answer to it.
    for (std::string_view text : {"Pat Example", "12 Sample Street", "-n Apartment 4", "Exampleton"})
      type(keys, text);
    type(keys, state);
    type(keys, "00000-1111");
    type(keys, "555-0100");
    keys.on_wait(key::Enter);  // today's date
    for (int k : {key::Right, key::Right, key::Right, key::Enter}) keys.on_wait(k);  // 386SX
    keys.on_wait(key::Right).on_wait(key::Enter);  // 5.25"
    type(keys, quantity);
  }
  static void type(ScriptedKeys& keys, std::string_view text) {
    // The cast keeps a character above 127 from turning into a negative key code where char is
    // signed.
    for (char c : text) keys.on_wait(static_cast<uint8_t>(c));
    keys.on_wait(key::Enter);
  }

  WorkDir dir;
  ScopedEnv env;
  plat::HeadlessSession session;
  FreshCore core;
};

TEST_F(OrderFormTest, TheFormAndItsFields) {
  Order.name = "Pat Example";
  ScriptedKeys keys{key::CtrlEsc};
  FORDERFORM();
  std::vector<std::string> lines = fixture_lines("print/order_form.txt");
  ASSERT_EQ(lines.size(), 23u);
  const std::string date = "MM/DD/YY";
  lines[9].replace(lines[9].find(date), date.size(), plat::format_date(plat::today()));
  const plat::ScreenModel& s = keys.screens().at(0);
  expect_rows(s, 2, 2, 78, lines);
  EXPECT_EQ(s.at(2, 16).attr, 0x6E) << "title";
  EXPECT_EQ(s.at(5, 39).attr, 0x13) << "label";
  // The first field has the cursor and so a different colour from the address entry below it,
  // which is not being edited.
  EXPECT_EQ(s.at(5, 45).attr, 0x70) << "the name being edited";
  EXPECT_EQ(s.at(6, 45).attr, 0x0F) << "an entry";
  EXPECT_EQ(s.at(14, 34).attr, 0x1F) << "a choice";
  EXPECT_EQ(s.at(6, 11).attr, 0x2F) << "the rate";
  EXPECT_EQ(s.at(19, 66).attr, 0x1E) << "an amount";
  EXPECT_EQ(s.at(13, 7).attr, 0x1E) << "Please fill in";
  EXPECT_EQ(StatusText.str(), "") << "the trail is put back";
}

TEST_F(OrderFormTest, NoKeepsEveryEntryAndReturnsToTheQuantity) {
  ScriptedKeys keys;
  fill_in(keys, "hs", "3");
  keys.on_wait(key::Enter);  // NO
  type(keys, "2");            // the cursor is back on the quantity
  keys.on_wait(key::Esc);     // leaves the print question
  keys.on_wait(key::CtrlEsc);
  FORDERFORM();

  const auto& seen = keys.screens();
  // Counted from the end, the last five screens belong to Enter, 2, Enter, Esc and Ctrl-Esc. The
  // fifth from the end is therefore the first question, and the second from the end is the second
  // question.
  const plat::ScreenModel& first_question = seen.at(seen.size() - 5);
  ASSERT_TRUE(asks_to_print(first_question));
  EXPECT_EQ(amounts(first_question),
            (std::vector<std::string>{"    $48.00", "     $3.11", "    $51.11"}));
  EXPECT_EQ(first_question.text(25, 1, 23), "\u00BBfOrderForm\u00BBmPrintOrder");
  EXPECT_EQ(seen.back().text(25, 1, 12), "\u00BBfOrderForm ") << "the question's name is gone";
  const plat::ScreenModel& second_question = seen.at(seen.size() - 2);
  ASSERT_TRUE(asks_to_print(second_question));
  // Two at 16.00 make 32.00; the tax of 2.072 rounds to 2.07. The question already shows
  // up-to-date amounts, so the lag of a single pass is not visible here.
  EXPECT_EQ(amounts(second_question),
            (std::vector<std::string>{"    $32.00", "     $2.07", "    $34.07"}));

  EXPECT_EQ(Order.name, "Pat Example");
  EXPECT_EQ(Order.address2, "-n Apartment 4");
  EXPECT_EQ(Order.state, "hs");
  EXPECT_EQ(Order.zip, "00000-1111");
  EXPECT_EQ(Order.cpu, "386SX");
  EXPECT_EQ(Order.disk, "5.25\"");
  EXPECT_EQ(Order.quantity, 2);
  EXPECT_EQ(RecordAction, RecordActions::View) << "unchanged without YES";
  EXPECT_FALSE(WorkDir::exists("printer.txt"));
}

TEST_F(OrderFormTest, YesPrintsThePageAndLeavesTheForm) {
  ScriptedKeys keys;
  fill_in(keys, "HS", "3");
  keys.on_wait(key::Right).on_wait(key::Enter);  // YES
  FORDERFORM();
  // No key is left and none was missing: YES closes the question and the form together.
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(RecordAction, RecordActions::None);
  EXPECT_EQ(WorkDir::read("printer.txt"), order_page());
  // The file and a fresh page would also match if both held outdated amounts, so the total for
  // three pieces is checked by its value.
  EXPECT_NE(order_page().find("$51.11"), std::string::npos);
}

TEST_F(OrderFormTest, AQuantityOutsideOneTo999BeepsAndStays) {
  // Ctrl-Enter completes the fields up to the quantity; a quantity of 1
  // passes on to the print question, which Esc leaves for the quantity.
  struct Case {
    const char* name;
    int16_t before;
    std::vector<int> keys;  // up to the refused quantity's Enter
  } cases[] = {
      {"0 typed", 1, {key::CtrlEnter, key::Esc, '0', key::Enter}},
      {"blanked", 1, {key::CtrlEnter, key::Esc, key::CtrlBackspace, key::Enter}},
      {"1000 from before", 1000, {key::CtrlEnter}},
  };
  for (const Case& c : cases) {
    Order = OrderValues{};
    Order.quantity = c.before;
    // The trace is global and keeps growing, so it is emptied for each case. The comparison later
    // expects exactly one tone, which also shows that the accepted 1 and 5 make no sound.
    plat::sound_trace().clear();
    ScriptedKeys keys;
    for (int k : c.keys) keys.on_wait(k);
    type(keys, "5");  // still on the quantity
    keys.on_wait(key::Esc).on_wait(key::CtrlEsc);
    FORDERFORM();
    EXPECT_EQ(plat::sound_trace(), (std::vector<plat::Tone>{{150, 16}})) << c.name;
    EXPECT_EQ(Order.quantity, 5) << c.name;
    EXPECT_EQ(keys.left(), 0u) << c.name;
  }
}

TEST_F(OrderFormTest, TheQuantityTakesThreeDigits) {
  ScriptedKeys keys;
  keys.on_wait(key::CtrlEnter).on_wait(key::Esc);
  type(keys, "1000");
  keys.on_wait(key::Esc).on_wait(key::CtrlEsc);
  FORDERFORM();
  // The fourth digit is not taken, so 1000 becomes 100, which is in range and passes on to the
  // print question.
  EXPECT_EQ(Order.quantity, 100);
}

TEST_F(OrderFormTest, ASecondVisitKeepsTheEntriesWithTodaysDate) {
  Order.name = "Kept Name";
  Order.quantity = 7;
  Order.date = plat::date_value(1994, 3, 27);
  ScriptedKeys keys{key::CtrlEsc};
  FORDERFORM();
  // The stored date is replaced on entry, although the name and quantity are kept.
  EXPECT_EQ(Order.date, plat::today());
  const plat::ScreenModel& s = keys.screens().at(0);
  EXPECT_EQ(s.text(5, 45, 9), "Kept Name");
  EXPECT_EQ(s.text(11, 45, 8), plat::format_date(plat::today()));
  EXPECT_EQ(s.text(kQuantityRow, kQuantityCol, 3), "  7");
  // 7 x 16.00, shown before the first key is handed out even though the test set just the quantity
  // and no amounts.
  EXPECT_EQ(amounts(s)[0], "   $112.00");
}

TEST_F(OrderFormTest, UpGoesBackAndEscOnTheFirstEntryLeaves) {
  ScriptedKeys keys;
  type(keys, "First");
  for (char c : std::string("Typed")) keys.on_wait(c);
  keys.on_wait(key::Up);  // keeps the address typed so far
  for (char c : std::string("Again")) keys.on_wait(c);
  keys.on_wait(key::Esc);  // from the name: out of the form
  FORDERFORM();
  EXPECT_EQ(keys.left(), 0u);
  // Up stores the field it leaves, so the address survives; Esc drops the edit in progress, so the
  // name keeps the value its earlier Enter stored.
  EXPECT_EQ(Order.address1, "Typed");
  EXPECT_EQ(Order.name, "First") << "Esc leaves the edit unstored";
}

TEST_F(OrderFormTest, ThePrintQuestion) {
  ScriptedKeys keys{key::Esc};
  MPRINTORDER();
  const plat::ScreenModel& s = keys.screens().at(0);
  expect_rows(s, 2, 1, 40, "print/print_question.txt");
  EXPECT_EQ(s.at(2, 11).attr, 0x6E);
  EXPECT_EQ(s.at(4, 11).attr, 0x3F) << "YES in the text";
  EXPECT_EQ(s.at(16, 7).attr, 0x3E);
  EXPECT_EQ(s.at(16, 26).attr, 0x70) << "NO starts highlighted";
  EXPECT_EQ(s.at(16, 30).attr, 0x3F);
  EXPECT_EQ(s.at(18, 7).attr, 0x3A);
  EXPECT_EQ(RecordAction, RecordActions::View);
}

TEST_F(OrderFormTest, F1ShowsTheHelpTopics) {
  plat::set_help_file(TALLY_SOURCE_DIR "/help/TALLY.HLP");
  {
    // The inner block ends this key script before the next one is set up. Screen 1 in each script
    // is the one taken before the first Esc, while the help is still open.
    ScriptedKeys keys{key::f(1), key::Esc, key::CtrlEsc};
    FORDERFORM();
    EXPECT_TRUE(screen_shows(keys.screens().at(1), "Order form"));
  }
  ScriptedKeys keys{key::f(1), key::Esc, key::Esc};
  MPRINTORDER();
  EXPECT_TRUE(screen_shows(keys.screens().at(1), "Print the order form"));
}

TEST_F(OrderFormTest, ThePrintQuestionsAnswers) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    int16_t action;
    bool printed;
  } cases[] = {
      {"Esc", {key::Esc}, RecordActions::View, false},
      {"Ctrl-Esc", {key::CtrlEsc}, RecordActions::View, false},
      {"NO", {key::Enter}, RecordActions::View, false},
      {"YES", {key::Right, key::Enter}, RecordActions::None, true},
      {"Tab on YES", {key::Right, key::Tab}, RecordActions::None, true},
      {"Ctrl-Enter on YES", {key::Right, key::CtrlEnter}, RecordActions::None, true},
  };
  for (const Case& c : cases) {
    RecordAction = RecordActions::View;
    // An empty file removes the output of the previous case and makes sure there is a file to read
    // when nothing is printed.
    WorkDir::write("printer.txt", "");
    ScriptedKeys keys(c.keys);
    MPRINTORDER();
    EXPECT_EQ(RecordAction, c.action) << c.name;
    EXPECT_EQ(WorkDir::read("printer.txt").empty(), !c.printed) << c.name;
  }
}

}  // namespace
