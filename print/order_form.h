// The order form for the extended edition: the order values, the price
// computation, the entry form (FORDERFORM), the print question
// (MPRINTORDER) and the printed page (RPRINTORDER).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The order, kept in memory for the rest of the run; nothing is stored.
// Amounts are in hundredths, the tax rate in millionths.
struct OrderValues {
  std::string name, address1, address2, city;  // 40 characters each
  std::string state;                           // 20: state or country
  std::string zip;                             // 14
  std::string phone;                           // 20
  int32_t date = 0;                            // Date value, today's on every entry
  std::string cpu;                             // 7: one of the CPU choices
  std::string disk;                            // 5: one of the disk sizes
  int16_t quantity = 1;
  int64_t price = 1600;      // per copy: 16.00
  int64_t tax_rate = 64750;  // home-state tax: 0.064750
  int64_t subtotal = 0, tax = 0, total = 0;  // as the computation stored them
};
extern OrderValues Order;

// The home state, whose orders carry its tax; the edition ordered.
constexpr std::string_view kHomeState = "HS";
constexpr std::string_view kEditionName = "Tally Extended";
// The spaced-out title of the form and of the printed page.
constexpr std::string_view kOrderTitle = "T A L L Y   E X T E N D E D   O R D E R    F O R M";

// The values the form shows, from one pass of the computation.
struct OrderShown {
  int64_t rate = 0;      // the tax rate times 100 (a percentage), in ten-thousandths
  int64_t subtotal = 0;  // the stored subtotal
  int64_t tax = 0;       // the stored subtotal's tax (home state only)
  int64_t extended = 0;  // price times quantity
  int64_t total = 0;     // the stored subtotal plus the stored tax
};

// A subtotal's exact tax, in hundred-millionths: subtotal times rate.
int64_t exact_tax(int64_t subtotal, int64_t rate);
// An exact amount in hundred-millionths to hundredths, rounded half up.
int64_t to_hundredths(int64_t hundred_millionths);
// One pass of the computation: the shown values from the stored ones, then
// the stored ones from the shown. After three passes all agree.
OrderShown compute_order();
// An amount in `width` columns, right-aligned: "$1,034.96"; without the
// currency sign where it does not fit.
std::string amount_text(int64_t hundredths, int width);

// The printed page of the order as it stands, lines ended by LF CR.
std::string order_page();

void FORDERFORM();
void MPRINTORDER();
void RPRINTORDER();
