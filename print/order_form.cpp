/*
 * Runs the order form on screen: it draws the window, takes the input into the shared Order and
 * keeps the amounts current. Each turn of FORDERFORM's loop recomputes and shows the amounts, sets
 * up the keys, accepts one field and then acts on the key and field reported. Two zero-width
 * fields frame the input: the first catches Esc as the way out, and the last starts the print
 * step. Because Order is global, the printed page reads the values left here.
 */
#include "print/order_form.h"

#include "core/records.h"
#include "core/status_trail.h"
#include "core/system.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/speaker.h"
#include "platform/base/now.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"
#include "print/window_texts_and_keys.h"

OrderValues Order;

namespace {

constexpr uint8_t kForm = 0x13, kTitle = 0x6E, kEntry = 0x0F, kChoice = 0x1F, kHilite = 0x70,
                  kShown = 0x1E, kRate = 0x2F;
constexpr uint8_t kShade = 0xB0;

// These are the numbers the window gives the fields as add_fields creates them, so a field added
// or moved there needs the same change here.
enum Field {
  kEntryPoint = 1, kName, kAddress1, kAddress2, kCity, kState, kZip, kPhone, kDate, kCpu,
  kDisk, kQuantity, kPrintStep
};

constexpr WindowText kLabels[] = {
    {4, 38, "Name ["},           {5, 28, "Address Line 1 ["}, {6, 28, "Address Line 2 ["},
    {7, 38, "City ["},           {8, 32, "ST/Country ["},     {8, 54, "] ZIP ["},
    {9, 31, "Telephone # ["},    {9, 66, "(optional)"},       {10, 30, "Today's Date ["},
    {11, 34, "Your CPU ["},      {11, 53, "(optional)"},      {19, 4, "Disk Size ["},
    {19, 30, "Quantity:      ["}, {18, 33, "Price:"},         {18, 56, "Subtotal:"},
    {19, 59, "+ Tax:"},          {21, 30, "Subtotal:"},       {21, 59, "Total:"},
};

// The note on the home-state tax; the rate stands after "include ".
constexpr WindowText kTaxNote[] = {
    {5, 2, "include"}, {5, 16, "% state"}, {6, 2, "tax; it is added to"}, {7, 2, "the total below."},
};

constexpr WindowText kThanks[] = {{12, 6, "Please fill in"}, {13, 6, "the blanks."}, {14, 6, "Thank You!"}};

void draw_form(plat::Window& w) {
  w.fill(1, 1, 1, 78, kForm, kShade);
  w.text(1, 15, kOrderTitle, kTitle);
  // box() fills its inside, so this outer frame must be drawn before everything that lies within
  // it.
  w.box(2, 1, 23, 78, plat::Frame::Single, kForm);
  w.fill(9, 2, 10, 26, kForm, kShade);
  w.box(11, 3, 15, 22, plat::Frame::Single, kForm);
  w.separator(16, 1, 78, plat::Frame::Single, plat::Frame::Single, kForm);
  w.box(17, 2, 22, 24, plat::Frame::Single, kForm);
  w.fill(17, 25, 22, 27, kForm, kShade);
  w.box(17, 28, 22, 77, plat::Frame::Single, kForm);
  draw_texts(w, kLabels);
  w.text(4, 2, "Orders from " + std::string(kHomeState) + " must");
  draw_texts(w, kTaxNote);
  draw_texts(w, kThanks, kShown);
}

void show_amounts(plat::Window& w, const OrderShown& s) {
  // The default rate of 64750 shows as 6.4750, which fills columns 10 to 15, just before the "%
  // state" label.
  w.text(5, 10, plat::format_number(s.rate, "9.9999"), kRate);
  w.text(18, 43, amount_text(Order.price, 6), kShown);
  w.text(18, 65, amount_text(s.subtotal, 10), kShown);
  w.text(19, 65, amount_text(s.tax, 10), kShown);
  w.text(21, 39, amount_text(s.extended, 10), kShown);
  w.text(21, 65, amount_text(s.total, 10), kShown);
}

// A text entry closed by "]" right after its width.
void entry(plat::Window& w, int row, int col, int width, plat::Var var,
           std::string_view picture = {}) {
  w.entry_field(row, col, width, std::move(var), picture, kEntry, kHilite);
  w.text(row, col + width, "]");
}

void add_fields(plat::Window& w) {
  // Esc on the name field steps back to this zero-width field, which makes accept() return and
  // lets FORDERFORM leave.
  w.zero_field(4, 44);
  entry(w, 4, 44, 31, plat::text_var(Order.name));
  entry(w, 5, 44, 31, plat::text_var(Order.address1));
  entry(w, 6, 44, 31, plat::text_var(Order.address2));
  entry(w, 7, 44, 31, plat::text_var(Order.city));
  entry(w, 8, 44, 10, plat::text_var(Order.state));
  entry(w, 8, 61, 14, plat::text_var(Order.zip));
  entry(w, 9, 44, 20, plat::text_var(Order.phone));
  entry(w, 10, 44, 8, plat::number_var(Order.date), "Z9/99/99");
  const int cpu = w.choice_field({{13, 27, "NOYB"}, {13, 33, "286"}, {13, 38, "386"},
                                  {13, 43, "386SX"}, {13, 50, "486"}, {13, 55, "486SX"},
                                  {13, 62, "Unknown"}, {13, 71, "Other"}},
                                 plat::text_var(Order.cpu), kChoice, kHilite);
  w.value_box(cpu, 11, 44, 7);
  w.text(11, 51, "]");
  const int disk = w.choice_field({{21, 6, "3.5\""}, {21, 14, "5.25\""}},
                                  plat::text_var(Order.disk), kChoice, kHilite);
  w.value_box(disk, 19, 15, 5);
  w.text(19, 20, "]");
  // Order.quantity is an int16_t, which the number_var reference overloads do not take, hence the
  // callbacks. The three-digit picture keeps the value within the cast's range.
  entry(w, 19, 46, 3,
        plat::number_var([] { return int64_t{Order.quantity}; },
                         [](int64_t v) { Order.quantity = static_cast<int16_t>(v); }),
        "ZZ9");
  // Passed as soon as the quantity is completed, which is what brings up the print step.
  w.zero_field(19, 49);
}

// Case and trailing blanks do not count, so "hs " also carries the tax.
bool home_state() { return plat::upper(plat::clip(Order.state)) == kHomeState; }

}  // namespace

int64_t exact_tax(int64_t subtotal, int64_t rate) { return subtotal * rate; }

// For amounts of zero or more. A 1600 subtotal at rate 64750 gives 103,600,000; adding 500,000 and
// dividing yields 104, or 1.04.
int64_t to_hundredths(int64_t hundred_millionths) {
  constexpr int64_t kScale = 1'000'000;
  return (hundred_millionths + kScale / 2) / kScale;
}

OrderShown compute_order() {
  OrderShown s;
  s.rate = Order.tax_rate;  // millionths times 100, in ten-thousandths: the same number
  s.subtotal = Order.subtotal;
  s.tax = home_state() ? to_hundredths(exact_tax(Order.subtotal, Order.tax_rate)) : 0;
  s.extended = Order.price * Order.quantity;
  // Uses the tax stored by the previous pass, as Order.tax is replaced only below. For two copies
  // at 1600 in the home state, starting from zeros, the first pass stores subtotal 3200, the
  // second stores tax 207 but total 3200, and the third reaches 3407.
  s.total = Order.subtotal + Order.tax;
  Order.tax = s.tax;
  Order.subtotal = s.extended;
  Order.total = s.total;
  return s;
}

std::string amount_text(int64_t hundredths, int width) {
  // 103496 becomes "1,034.96". Width 10 gives " $1,034.96", width 8 drops the sign, and width 7
  // gives seven '#' rather than a cut number.
  const std::string digits = plat::clip(plat::left(plat::format_number(hundredths, "ZZ,ZZZ,ZZ9.99")));
  const std::string signed_text = "$" + digits;
  const std::string& text = static_cast<int>(signed_text.size()) <= width ? signed_text : digits;
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '#');
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

void FORDERFORM() {
  namespace key = plat::key;
  StatusTrail trail("fOrderForm");
  plat::Window w(2, 2, 23, 78, kForm, "OrderFrm");
  plat::cursor_off();
  // The date starts afresh on each entry, while the other values keep what an earlier visit left
  // in Order.
  Order.date = plat::today();
  // Fields show their variables when added, so the form has to be drawn first or its fills would
  // cover them.
  draw_form(w);
  add_fields(w);
  const int16_t remembered = RecordAction;

  for (;;) {
    // The print step overwrites RecordAction; this puts the caller's value back if the user stays
    // in the form.
    RecordAction = remembered;
    OrderShown shown;
    for (int i = 0; i < 3; ++i) shown = compute_order();
    show_amounts(w, shown);
    // Repeated on each turn because other screens change the keys too; CHKDEV_, for one, clears
    // the alerts and leaves its own aliases behind.
    set_up_keys({key::CtrlEnter, key::CtrlEsc, key::Up, key::Tab, key::ShiftTab});
    plat::alias(key::Down, key::Enter);

    const plat::Accepted a = plat::accept();
    const int current = plat::current_field();
    switch (a.key) {
      case key::CtrlEsc:
        return;
      case key::Up:
      case key::ShiftTab:
        if (current > kEntryPoint) {
          // An alerted key leaves the input unstored, so it is copied to its variable before the
          // selection moves back.
          plat::update(current);
          plat::select(current - 1);
          CLRKCD();
        }
        continue;
      default:
        if (!tab_or_completion(a.key)) continue;
    }

    switch (a.field) {
      case kEntryPoint:
        if (a.key == key::Esc) return;
        break;
      case kQuantity:
        // The picture lets 0 through. Without the select, the next accept would go on to the print
        // step.
        if (Order.quantity < 1 || Order.quantity > 999) {
          plat::beep();
          plat::select(kQuantity);
        }
        break;
      case kPrintStep:
        // Set beforehand so that None afterwards can only come from the print step, and means the
        // form is finished. With another value, input resumes at the quantity.
        RecordAction = RecordActions::Change;
        MPRINTORDER();
        if (RecordAction == RecordActions::None) return;
        plat::select(kQuantity);
        break;
      default:
        break;
    }
  }
}
