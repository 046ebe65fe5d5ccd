/*
 * Builds the order as a page of text and sends it to the printer. Inside lays out the interior of
 * one boxed line, Page adds the borders and line ends and collects the text, and order_page joins
 * the sections from top to bottom. RPRINTORDER first waits for the printer check and then writes
 * the finished page as one job. The amounts are read from Order, so the computation must have
 * settled before printing.
 */
#include <algorithm>
#include <string>

#include "core/chkerr.h"
#include "core/records.h"
#include "core/status_trail.h"
#include "platform/printer/printer.h"
#include "platform/base/values.h"
#include "print/chkdev.h"
#include "print/order_form.h"

namespace {

constexpr std::string_view kLineEnd = "\n\r";
constexpr int kBoxIndent = 7, kTitleIndent = 8;
constexpr int kWide = 67, kNarrow = 38;  // box widths, corners included

constexpr const char* kVendorAddress[] = {"Tally Order Desk", "100 Example Road",
                                          "Sampleton, HS 00000"};
constexpr int kAddressIndent = 20;

// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Text longer than the width comes back whole, not cut, and would push its end to the right.
std::string right(std::string_view s, int width) {
  const int n = static_cast<int>(s.size());
  return n >= width ? std::string(s) : blanks(width - n) + std::string(s);
}

// One line inside a box: texts put at their columns (1-based), cut at the
// box's edge.
class Inside {
 public:
  // The two columns left out are the side bars, which Page::boxed adds.
  explicit Inside(int width) : text_(blanks(width - 2)) {}
  // Later texts overwrite earlier ones where they overlap. In a 67-column box the inside has 65
  // columns, so ten characters put at column 60 keep only their first six. A text starting past
  // the edge is dropped, and the line never grows.
  Inside& at(int col, std::string_view s) {
    const auto start = static_cast<std::size_t>(col - 1);
    if (start >= text_.size()) return *this;
    const std::size_t n = std::min(s.size(), text_.size() - start);
    text_.replace(start, n, s.substr(0, n));
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class Page {
 public:
  void line(std::string_view s = {}) {
    text_ += s;
    text_ += kLineEnd;
  }
  void border(int width) {
    line(blanks(kBoxIndent) + "+" + std::string(static_cast<std::size_t>(width - 2), '-') + "+");
  }
  void boxed(const Inside& inside) { line(blanks(kBoxIndent) + "|" + inside.text() + "|"); }
  // Starts at column 1, directly against the bar, so the texts passed in carry their own leading
  // blanks.
  void boxed(int width, std::string_view s) { boxed(Inside(width).at(1, s)); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The amounts, with the labels of the left and right columns right-aligned
// and the values of each column starting in one column.
void amounts(Page& p) {
  constexpr int kLabels = 13, kValues = 15, kArrow = 26, kRightLabels = 37, kRightValues = 48;
  // Ten dashes and the ">" fill columns 26 to 36, ending right before the label at column 37.
  const std::string arrow = std::string(kRightLabels - kArrow - 1, '-') + ">";
  p.border(kWide);
  p.boxed(kWide, "");
  p.boxed(Inside(kWide).at(1, right("Price:", kLabels)).at(kValues, amount_text(Order.price, 6)));
  p.boxed(Inside(kWide)
              .at(1, right("Quantity:", kLabels))
              .at(kValues, plat::format_number(Order.quantity, "ZZ9")));
  // The left figure is worked out here from price and quantity, while the right one is the stored
  // subtotal; they match once compute_order has run after the last change.
  p.boxed(Inside(kWide)
              .at(1, right("Subtotal:", kLabels))
              .at(kValues, amount_text(Order.price * Order.quantity, 10))
              .at(kArrow, arrow)
              .at(kRightLabels, right("Subtotal:", 10))
              .at(kRightValues, amount_text(Order.subtotal, 10)));
  // One column further right and one narrower than the other amounts, so that the tax still ends
  // at column 57 beneath the subtotal.
  p.boxed(Inside(kWide)
              .at(kRightLabels, right("+ Tax:", 10))
              .at(kRightValues + 1, amount_text(Order.tax, 9)));
  // The inner box is 31 columns wide, from 30 to 60, which is where the side bars of the total
  // line stand.
  const std::string inner = "+" + std::string(29, '-') + "+";
  p.boxed(Inside(kWide).at(30, inner));
  p.boxed(Inside(kWide)
              .at(30, "|")
              .at(32, "TOTAL ENCLOSED:")
              .at(kRightValues, amount_text(Order.total, 10))
              .at(60, "|"));
  p.boxed(Inside(kWide).at(30, inner));
  p.boxed(kWide, "");
  p.border(kWide);
}

// The address, its labels right-aligned so that every value starts in one
// column.
void address(Page& p) {
  constexpr int kLabels = 17, kValues = 19;
  // The widths passed in are those of the form's entry fields and need to follow them.
  auto entry = [&](std::string_view label, std::string_view value, int width) {
    p.boxed(Inside(kWide).at(1, right(label, kLabels)).at(kValues, plat::pad(value, width)));
  };
  p.border(kWide);
  p.boxed(kWide, " Please ship my order to the following address:");
  p.boxed(kWide, "");
  entry("Name:", Order.name, 31);
  entry("Address Line 1:", Order.address1, 31);
  entry("Address Line 2:", Order.address2, 31);
  entry("City:", Order.city, 31);
  // State and ZIP share a line: the state takes columns 19 to 28 and the ZIP label starts at 31.
  p.boxed(Inside(kWide)
              .at(1, right("ST/Country:", kLabels))
              .at(kValues, plat::pad(Order.state, 10))
              .at(kValues + 12, "ZIP: " + plat::pad(Order.zip, 14)));
  entry("Telephone #:", Order.phone, 20);
  entry("Order Date:", plat::format_date(Order.date), 8);
  entry("Your CPU:", Order.cpu, 7);
  p.boxed(kWide, "");
  p.border(kWide);
}

}  // namespace

// Only reads Order and computes no totals, so calling it twice without a change gives the same
// page.
std::string order_page() {
  Page p;
  p.line(blanks(kTitleIndent) + std::string(kOrderTitle));
  p.line(blanks(kTitleIndent) + std::string(65, '_'));
  p.line();
  p.border(kWide);
  p.boxed(kWide, "  Please send me " + std::string(kEditionName) + ", the extended edition of Tally,");
  p.boxed(kWide, "  on the disk size and in the quantity given on this form. My");
  p.boxed(kWide, "  payment for the total enclosed is included with this order.");
  p.border(kWide);
  p.line();
  p.border(kNarrow);
  p.boxed(kNarrow, "  Please Send Disk Size: " + plat::pad(Order.disk, 5));
  p.border(kNarrow);
  p.line();
  amounts(p);
  p.line();
  address(p);
  p.line();
  p.line(blanks(kBoxIndent) + "Mail this order form, along with your check or money order, to:");
  p.line();
  p.line();
  for (const char* l : kVendorAddress) p.line(blanks(kAddressIndent) + l);
  return p.text();
}

void RPRINTORDER() {
  StatusTrail trail("rPrintOrder");
  const std::string device = plat::pad("PRN", 30);
  if (CHKDEV_(device)) {
    // A result of 1 from CHKDEV_ means the name was found and its port has a setting, so the cast
    // is within range and value_or does not need its fallback.
    plat::PrintJob job(printer_setting(static_cast<uint8_t>(printer_number(device))).value_or(""));
    job.open();
    CHKERR();
    job.write(order_page());
    CHKERR();
    job.close();
    CHKERR();
  }
  // Set after a cancelled check as well as after printing. FORDERFORM closes when it finds None
  // after its print step, so both outcomes can end the form.
  RecordAction = RecordActions::None;
}
