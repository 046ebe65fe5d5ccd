// The printer readiness check: the status of a printer port, and the warning
// window that stays while the printer does not answer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The printer number of a device name (its first four characters,
// upper-cased, trailing blanks ignored): PRN and LPT1 are 0, LPT2 to LPT4 are
// 1 to 3; -1 for any other name.
int printer_number(std::string_view device);

// What names printer 0 on this machine: the setting TALLY_PRINTER (unset:
// empty, the spooler's default destination). The other ports have no
// printer.
std::optional<std::string> printer_setting(uint8_t printer);

// The one status of a port that means ready: not busy and selected, no
// time-out, error, paper-out or acknowledge bit.
constexpr uint8_t kReadyStatus = 0x90;

// 1 when the port reports ready, 0 otherwise.
int16_t LPT_STAT(uint8_t printer);

// 1 once the printer is ready, 0 when the user cancels the report. While it
// runs, Esc, Up and Down do nothing; those aliases stay after it returns.
// A device name none of the table gives 0 at once: there is no port to check.
uint8_t CHKDEV_(std::string_view device);
