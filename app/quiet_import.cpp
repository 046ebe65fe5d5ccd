/*
 * Stands in for the screen around open_data_files and import_log: their steps and counts become
 * text on standard error, while the closing summary goes to standard output. A caller opens the
 * files, imports, then prints the counts the import filled in.
 */
#include "app/quiet_import.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Lines read so far, on one line of standard error rewritten now and then;
// nothing when standard error is no terminal (a cron job's mail, a file).
class ProgressLine : public ImportObserver {
 public:
  void begin(std::string_view log_name, const ImportCounts&) override {
    name_ = log_name;
    shown_ = false;
  }
  void show(const ImportCounts& c) override {
    if (!on_terminal_) return;
    auto now = std::chrono::steady_clock::now();
    // The first call prints at once, as last_ holds no time yet; later ones wait out 100 ms. Calls
    // at 0, 40 and 120 ms print the first and third.
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r%s: %d lines read, %d new transfers", name_.c_str(), c.read, c.new_transfers);
    std::fflush(stderr);
  }
  void finish(const ImportCounts&) override {
    // Erases the line only if one was drawn, so that later output starts on an empty line.
    if (shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  const bool on_terminal_ = ::isatty(STDERR_FILENO) == 1;
  std::string name_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

bool open_files_quietly(Opener opener) {
  return open_data_files(
      [](OpenStep step, std::string_view name) {
        if (step == OpenStep::Rebuilding)
          std::fprintf(stderr, "tally: rebuilding the keys of %.*s\n", static_cast<int>(name.size()), name.data());
      },
      opener);
}

ImportEnd import_quietly(const ImportSource& source, ImportCounts& counts) {
  ProgressLine progress;
  return import_log(source, progress, counts);
}

void print_counts(const char* what, const ImportCounts& c, FilledFiles filled) {
  // With bbss false, 3 lines read, 2 new and 1 duplicate give "3 lines read, 2 new transfers, 1
  // duplicates, 0 filtered".
  std::string line = std::string(what) + ": " + std::to_string(c.read) + " lines read, ";
  if (filled.bbss) line += std::to_string(c.new_bbs) + " new BBSs, ";
  if (filled.transfers)
    line += std::to_string(c.new_transfers) + " new transfers, " + std::to_string(c.duplicates) + " duplicates, ";
  std::printf("%s%d filtered\n", line.c_str(), c.filtered);
}
