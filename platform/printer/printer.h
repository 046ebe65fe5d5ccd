// The printer: its status as a PC printer port reports it, and print jobs.
// A printer is named by a setting:
// - a path (a device such as /dev/usb/lp0, or a file): ready when it can be
//   opened for writing at once, without blocking (a file not there yet when
//   it can be created); a page is appended to it; one of the program's own
//   files (platform/files/own_files.h), by whatever link, is never ready and
//   takes no page;
// - "lp" or "lp:DESTINATION": the print spooler; ready when the destination
//   (for plain "lp" the spooler's default one) is enabled and accepting
//   jobs, as the spooler's status command lpstat reports; a page goes to the
//   spooler's lp command;
// - empty: the spooler's default destination, as "lp".
// The spooler's commands run with a time limit: a missing, hanging or
// failing spooler reads as not ready within a second.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/printer/command.h"
#include "platform/files/descriptor.h"

namespace plat {

// The status bits of a PC printer port.
constexpr uint8_t kPrinterTimeOut = 0x01;
constexpr uint8_t kPrinterIoError = 0x08;
constexpr uint8_t kPrinterSelected = 0x10;
constexpr uint8_t kPrinterOutOfPaper = 0x20;
constexpr uint8_t kPrinterAcknowledge = 0x40;
constexpr uint8_t kPrinterNotBusy = 0x80;
// What a printer that can take a page reports: not busy and selected.
constexpr uint8_t kPrinterReady = kPrinterNotBusy | kPrinterSelected;

// The status of the printer a setting names. No answer at all (a path that
// cannot be opened, no spooler, no such destination) is kPrinterTimeOut.
uint8_t printer_status(std::string_view setting);

// The status in a spooler's report (the output of "lpstat -d -l -p -a")
// for a destination ("" for the default one): a disabled or offline
// destination is not selected, one that rejects jobs has an I/O error, one
// whose alerts say it has no media is out of paper.
uint8_t spooler_status(std::string_view report, std::string_view destination);

// The status from the status register of a parallel port printer device
// (the bits of the port; USB printers report only paper, select and fault).
uint8_t status_of_port_register(uint8_t reg);

// One print job, in steps that each leave an error code: 0, or 2 (no such
// directory, no spooler command), 5 (a path that cannot be written, or an
// own file), 29 (the printer took no bytes for a second, or the spooler
// refused the job).
// A job given up before close() prints nothing through the spooler.
class PrintJob {
 public:
  explicit PrintJob(std::string setting);
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  void open();
  void write(std::string_view bytes);
  void close();  // for the spooler: hands the job over and waits for the answer

 private:
  bool spooler_;
  std::string name_;  // the path, or the destination ("" for the default)
  UniqueFd fd_;
  Command lp_;
};

}  // namespace plat
