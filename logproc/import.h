#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The counts of one import, as its progress window shows them.
struct ImportCounts {
  int32_t read = 0, new_bbs = 0, new_transfers = 0, duplicates = 0, filtered = 0;
};

// What an import shows while it runs and who may stop it: the full
// screen's progress window with Esc, or the command line's progress line.
class ImportObserver {
 public:
  virtual ~ImportObserver() = default;
  // The log is there and the import begins; the counts are all 0.
  virtual void begin(std::string_view log_name, const ImportCounts& c) = 0;
  // The log is open and its lines are about to be read.
  virtual void started() {}
  // After every line.
  virtual void show(const ImportCounts& c) = 0;
  // Asked now and then between lines; true stops the import, and the log
  // stays.
  virtual bool stop_requested() { return false; }
  // Everything is on disk; the log is gone unless it stays.
  virtual void finish(const ImportCounts& c) = 0;
};

// Which lines an import reads, where it archives them (empty: nowhere) and
// whether the file read goes when everything from it is on disk.
struct ImportSource {
  std::string log;
  std::string archive;
  bool remove_log;
};

enum class ImportEnd {
  NoLog,     // nothing to import; nothing was touched
  Imported,  // every line stored and archived (and the log gone, if asked)
  Kept,      // stopped, or a file error: the log stays for the next import
};

// The import: every line of the log archived first, then stored in the
// open data files in one batch with the BBS statistics; the log deleted only
// when all of it is durable. Errors go to the stop box and the error dialog.
ImportEnd import_log(const ImportSource& source, ImportObserver& observer, ImportCounts& counts);

// Imports a waiting TRANSFER.LOG: archives every line to TRANSFER.001,
// stores every new transfer, keeps the BBS statistics, deletes the log.
void PROCESSLOG();
