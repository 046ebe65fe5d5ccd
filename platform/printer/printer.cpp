/*
 * Reports a printer's status and carries out print jobs, through either a path or the print
 * spooler. target_of() makes that choice from the setting, for printer_status() and PrintJob
 * alike. A path is probed by opening it, and a real printer port is also asked for its register;
 * for the spooler, the text printed by lpstat is parsed into the same status bits. A job goes
 * through open(), write() and close() in that order, into fd_ for a path or into the input of a
 * running lp command.
 */
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <utility>

#include "platform/base/error.h"
#include "platform/files/errno_codes.h"
#include "platform/files/own_files.h"

namespace plat {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStatusLimit{1000};  // for the status command
constexpr milliseconds kStallLimit{1000};   // for a printer that takes no bytes
constexpr milliseconds kHandOverLimit{1000};  // for the spooler to take a job

// The device numbers of printer ports: parallel ones, and USB printers
// (the first 16 minors of the USB major).
constexpr unsigned kParallelMajor = 6;
constexpr unsigned kUsbMajor = 180, kUsbPrinterMinors = 16;

constexpr std::string_view kSpooler = "lp";

struct Target {
  bool spooler;
  std::string name;  // the path, or the destination ("" for the default)
};

// "lp:office" gives the spooler with "office", and "lp:" its default destination; anything else,
// such as "/dev/usb/lp0" or "./lp", is a path.
Target target_of(std::string_view setting) {
  if (setting.empty() || setting == kSpooler) return {true, ""};
  if (setting.starts_with("lp:")) return {true, std::string(setting.substr(3))};
  return {false, std::string(setting)};
}

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The meaning of an ioctl number depends on the driver, so the device is identified before
// LPGETSTATUS is sent to it. On the USB major, minor 15 passes and 16 does not.
bool is_printer_port(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  const unsigned major_number = major(st.st_rdev), minor_number = minor(st.st_rdev);
  return major_number == kParallelMajor ||
         (major_number == kUsbMajor && minor_number < kUsbPrinterMinors);
}

uint8_t path_status(const std::string& path) {
  // There is no O_CREAT, so asking for the status leaves no empty file behind, and O_NONBLOCK
  // keeps a device or pipe from holding the open up.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    // A missing file still counts as ready if its directory lets one be made, because
    // PrintJob::open() creates it.
    if (errno == ENOENT && !is_own_file_name(path) &&
        access(directory_of(path).c_str(), W_OK | X_OK) == 0)
      return kPrinterReady;
    return kPrinterTimeOut;
  }
  // A page is never appended to a data file, the archive or the log.
  if (is_own_file(fd.get())) return kPrinterTimeOut;
  struct stat st;
  int reg = 0;
  if (fstat(fd.get(), &st) == 0 && is_printer_port(st) && ioctl(fd.get(), LPGETSTATUS, &reg) == 0)
    return status_of_port_register(static_cast<uint8_t>(reg));
  return kPrinterReady;
}

// The words of the spooler's report are those of the C locale.
const std::vector<std::string> kReportLocale{"LC_ALL=C"};

// The blank must follow, so that "printer lp1" does not match the line of "printer lp10".
bool starts_with_word(std::string_view line, std::string_view words) {
  return line.starts_with(words) && line.size() > words.size() && line[words.size()] == ' ';
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

// The fault bit is inverted: set means no fault. So 0x18 (selected, no fault) gives 0x90, which is
// kPrinterReady, while 0x30 (selected, paper out, fault) gives 0xB8.
uint8_t status_of_port_register(uint8_t reg) {
  constexpr uint8_t kSelect = 0x10, kPaperOut = 0x20, kNoFault = 0x08;
  uint8_t status = kPrinterNotBusy;
  if (reg & kSelect) status |= kPrinterSelected;
  if (reg & kPaperOut) status |= kPrinterOutOfPaper;
  if (!(reg & kNoFault)) status |= kPrinterIoError;
  return status;
}

uint8_t spooler_status(std::string_view report, std::string_view destination) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(report)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::string dest(destination);
  constexpr std::string_view kDefault = "system default destination: ";
  // If the report names no default, dest stays empty and the answer below is kPrinterTimeOut.
  if (dest.empty())
    for (const std::string& line : lines)
      if (line.starts_with(kDefault)) dest = trimmed(std::string_view(line).substr(kDefault.size()));
  // "office/draft" becomes "office", the name under which the report is searched.
  dest = dest.substr(0, dest.find('/'));  // an instance prints on its destination
  if (dest.empty()) return kPrinterTimeOut;

  const std::string printer = "printer " + dest;
  bool listed = false, enabled = false, accepting = false, offline = false, no_paper = false;
  bool in_entry = false;  // on the indented lines of the destination's entry
  for (const std::string& line : lines) {
    // An unindented line ends the entry, so the alerts of another printer are not counted for this
    // one.
    if (!line.starts_with('\t') && !line.starts_with(' ')) in_entry = false;
    if (starts_with_word(line, printer)) {
      listed = in_entry = true;
      // Looks at the text just after the name and its blank: "printer office disabled since ..."
      // is disabled, any other wording enabled.
      enabled = !std::string_view(line).substr(printer.size() + 1).starts_with("disabled");
    } else if (line.starts_with(dest + " accepting requests")) {
      accepting = true;
    } else if (in_entry && trimmed(line).starts_with("Alerts:")) {
      std::istringstream alerts(std::string(trimmed(line).substr(7)));
      for (std::string reason; alerts >> reason;) {
        // Compared by prefix, so that a reason with a suffix, such as "media-empty-error", counts
        // too.
        if (reason.starts_with("media-empty") || reason.starts_with("media-needed")) no_paper = true;
        if (reason.starts_with("offline")) offline = true;
      }
    }
  }
  if (!listed) return kPrinterTimeOut;
  uint8_t status = kPrinterNotBusy;
  // Enabled and accepting gives 0x90; disabled but accepting 0x80; offline and rejecting 0x88.
  if (enabled && !offline) status |= kPrinterSelected;
  if (!accepting) status |= kPrinterIoError;
  if (no_paper) status |= kPrinterOutOfPaper;
  return status;
}

uint8_t printer_status(std::string_view setting) {
  const Target target = target_of(setting);
  if (!target.spooler) return path_status(target.name);
  Command lpstat;
  if (lpstat.start({"lpstat", "-d", "-l", "-p", "-a"}, Command::Mode::Read, kReportLocale) != 0)
    return kPrinterTimeOut;
  // The exit code is not looked at, only that lpstat ended by itself; a report cut short by the
  // time limit or a signal is not parsed.
  if (lpstat.finish(kStatusLimit).kind != Command::End::Exited) return kPrinterTimeOut;
  return spooler_status(lpstat.output(), target.name);
}

PrintJob::PrintJob(std::string setting) {
  Target target = target_of(setting);
  spooler_ = target.spooler;
  name_ = std::move(target.name);
}

void PrintJob::open() {
  if (spooler_) {
    // The destination is one argument of its own, so no name can be taken
    // for an option.
    std::vector<std::string> argv{"lp", "-s"};
    if (!name_.empty()) argv.push_back("-d" + name_);
    const int err = lp_.start(argv, Command::Mode::Feed);
    return err ? set_error(code_of_errno(err)) : clear_error();
  }
  // Not even created where an own file belongs.
  if (is_own_file_name(name_)) return set_error(kAccessDenied);
  const int fd = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0666);
  // ENXIO is what a non-blocking open for writing gives for a pipe nobody reads or a device that
  // is not there; code_of_errno() would make it kDiskError.
  if (fd < 0) return set_error(errno == ENXIO ? kWriteFault : code_of_errno(errno));
  UniqueFd opened(fd);
  // The check by name comes before anything can be created; this one looks at what was really
  // opened. On refusal, opened closes the descriptor and fd_ is left as it was.
  if (is_own_file(opened.get())) return set_error(kAccessDenied);
  fd_ = std::move(opened);
  clear_error();
}

void PrintJob::write(std::string_view bytes) {
  if (spooler_ ? !lp_.running() : !fd_) return set_error(kFileNotOpen);
  const int err = spooler_ ? lp_.write(bytes, kStallLimit) : write_within(fd_.get(), bytes, kStallLimit);
  err ? set_error(kWriteFault) : clear_error();
}

void PrintJob::close() {
  if (spooler_) {
    if (!lp_.running()) return set_error(kFileNotOpen);
    // Ending the input is what completes the job for lp. Only exit code 0 within the limit counts
    // as success; otherwise lp has been killed or has failed.
    return lp_.finish(kHandOverLimit).ok() ? clear_error() : set_error(kWriteFault);
  }
  if (!fd_) return set_error(kFileNotOpen);
  // reset() passes on the result of close(), where a delayed write error may first show.
  fd_.reset() == 0 ? clear_error() : set_error(kWriteFault);
}

}  // namespace plat
