// --rebuild: the data files that do not read whole moved aside and made anew
// from TRANSFER.001, the keys of the others rebuilt from their records.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/quiet_import.h"
#include "core/chkerr.h"
#include "core/open_files.h"
#include "core/rebuild_mark.h"
#include "core/records.h"
#include "logproc/readcfg.h"
#include "platform/base/error.h"
#include "platform/keyed/move_aside.h"

namespace {

// What a data file needs: its keys made anew from its records (sound, or
// damaged in its keys alone), or the whole file made anew from the archive.
enum class Mend { Keys, File };

struct DataFile {
  plat::KeyedFile& file;
  const char* name;
  int32_t (*number)();
  Mend mend = Mend::Keys;
  bool keys_damaged = false;
};

// ".rebuild-20261220-073045": the moment of the rebuild, and a number
// after it when a file of that name is already there.
std::string aside_suffix(const DataFile (&files)[2]) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, ".rebuild-%Y%m%d-%H%M%S", std::localtime(&now));
  std::error_code error;
  for (int n = 1;; ++n) {
    std::string suffix = stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
    bool free = true;
    for (const DataFile& f : files)
      for (const char* companion : {"", "-journal", "-wal", "-shm"})
        free = free && !std::filesystem::exists(f.name + suffix + companion, error);
    if (free) return suffix;
  }
}

// Reads the counter's record into NDX: the error code (2 when there is no
// counter yet).
int read_counter() {
  NDX_CTRL.set_name("NDX_CTRL");
  NDX_CTRL.open();
  if (plat::error_code() == plat::kNoError) NDX_CTRL.get_record(1);
  const int code = plat::error_code();
  NDX_CTRL.close();
  return code;
}

// The new records take their numbers from NDX_CTRL after every number
// handed out so far: a rebuild from the archive only begins when the
// counter can be read (or is not there yet).
bool counter_readable() {
  const int code = read_counter();
  if (code == plat::kNoError || code == plat::kFileNotFound) return true;
  std::fprintf(stderr,
               "tally: NDX_CTRL cannot be read (%s): the new records could not take numbers after the\n"
               "old ones; nothing was moved\n",
               plat::error_text_of(code).c_str());
  return false;
}

// Opens a data file alone and reads it whole. False, with the reason
// printed, when it cannot be looked at (another program has it open).
bool look_at(DataFile& f) {
  // Never replaced: the file it names may come back (a disk mounted again).
  if (dangling_link(f.name)) {
    std::fprintf(stderr, "tally: %s is a link to a file that is not there; nothing was moved\n", f.name);
    return false;
  }
  f.file.open();
  int code = plat::error_code();
  if (code == plat::kNoError) {
    f.file.check();
    code = plat::error_code();
    f.file.close();
  }
  f.keys_damaged = code == plat::kRebuildKeys;
  switch (code) {
    case plat::kNoError:
    case plat::kRebuildKeys: f.mend = Mend::Keys; return true;
    case plat::kDiskError:
    case plat::kNotADataFile:
    case plat::kFileNotFound: f.mend = Mend::File; return true;
    default:
      std::fprintf(stderr, "tally: %s cannot be opened: %s\n", f.name, plat::error_text_of(code).c_str());
      return false;
  }
}

// The counter must hand out numbers after every number in use: one that is
// missing, unreadable or behind them is made anew, ahead of them, in one
// step (no crash can leave it without its record).
bool counter_ahead_of(int32_t highest) {
  if (highest == 0 || (read_counter() == plat::kNoError && NDX.ILNEXTNDX > highest)) return true;
  if (highest == INT32_MAX) {
    std::fputs("tally: NDX_CTRL cannot be made anew: a record holds 2147483647, the largest number there is\n",
               stderr);
    return false;
  }
  const NdxCtrlRecord counter{highest, highest + 1};
  NDX_CTRL.create(&counter);
  const int code = plat::error_code();
  NDX_CTRL.close();
  if (code != plat::kNoError) {
    std::fprintf(stderr, "tally: NDX_CTRL cannot be made anew: %s\n", plat::error_text_of(code).c_str());
    return false;
  }
  std::printf("NDX_CTRL: made anew; the next number is %d\n", highest + 1);
  return true;
}

// Records that all read: the keys (and the views) are made anew from them,
// and every record stays as it is, the work done in the forms included.
int rebuild_keys(DataFile (&files)[2]) {
  int32_t highest = 0;
  for (DataFile& f : files) {
    f.file.build();
    if (plat::error_code() == plat::kNoError) highest = std::max(highest, highest_number(f.file, f.number));
    if (int code = plat::error_code()) {
      std::fprintf(stderr, "tally: the keys of %s cannot be rebuilt: %s\n", f.name, plat::error_text_of(code).c_str());
      return 1;
    }
    std::printf("%s: keys rebuilt, all %lld records kept\n", f.name, static_cast<long long>(f.file.records()));
    f.file.close();
  }
  return counter_ahead_of(highest) ? 0 : 1;
}

// The name a kept file's stand-in takes while the archive is imported: the
// import needs both files, and the kept one must not see its lines again.
std::string stand_in(const DataFile& f) { return f.name + std::string(".scratch"); }

void remove_with_companions(const std::string& name) {
  std::error_code error;
  for (const char* companion : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(name + companion, error);
}

// Imports the whole archive into new files at the names of the files to
// make anew; a file kept has an empty stand-in meanwhile, removed after.
bool import_archive(DataFile (&files)[2]) {
  for (DataFile& f : files)
    if (f.mend == Mend::Keys) {
      remove_with_companions(stand_in(f));
      f.file.set_name(stand_in(f));
    }
  if (!open_files_quietly(Opener::Rebuild)) CHKERR();
  ImportCounts c;
  const bool whole = import_quietly({"TRANSFER.001", "", false}, c) == ImportEnd::Imported;
  for (DataFile& f : files)
    if (f.mend == Mend::Keys) {
      f.file.close();
      remove_with_companions(stand_in(f));
      f.file.set_name(std::string(".\\") + f.name);
    }
  // Only the figures of the files made anew.
  FilledFiles filled;
  for (const DataFile& f : files) (&f.file == &XferBBS ? filled.bbss : filled.transfers) = f.mend == Mend::File;
  print_counts(whole ? "rebuilt from TRANSFER.001" : "TRANSFER.001 could not be imported whole", c, filled);
  return whole;
}

}  // namespace

int rebuild_command() {
  DataFile files[] = {{XferBBS, "XferBBS.DAT", bbs_number}, {XferFile, "XferFile.DAT", transfer_number}};
  for (DataFile& f : files)
    if (!look_at(f)) return 1;
  // A rebuild cut off before its end left files that hold only part of the
  // archive: it runs again for them.
  const bool resuming = rebuild_unfinished();
  bool named = false;
  for (const std::string& name : files_being_rebuilt())
    for (DataFile& f : files)
      if (name == f.name) {
        f.mend = Mend::File;
        named = true;
      }
  // A mark that names no file (not one of ours): either may hold only part.
  if (resuming && !named)
    for (DataFile& f : files) f.mend = Mend::File;
  if (std::none_of(std::begin(files), std::end(files), [](const DataFile& f) { return f.mend == Mend::File; }))
    return rebuild_keys(files);

  if (!FILEEXIST("TRANSFER.001")) {
    std::fputs("tally: no TRANSFER.001 in this directory: nothing to rebuild from\n", stderr);
    return 1;
  }
  // An archive pruned to nothing would leave empty files in place of the
  // ones moved aside.
  std::error_code error;
  if (std::filesystem::file_size("TRANSFER.001", error) == 0 && !error) {
    std::fputs("tally: TRANSFER.001 is empty: nothing to rebuild from\n", stderr);
    return 1;
  }
  // NDX_CTRL stays: it alone knows which numbers were handed out, and the
  // new records must take numbers after them.
  if (!counter_readable()) return 1;
  // Only the files that do not read whole are made anew: the other keeps
  // the work done in the forms.
  std::vector<std::string> remade;
  for (const DataFile& f : files)
    if (f.mend == Mend::File) remade.push_back(f.name);
  // From here until the new files are complete the mark tells every run
  // that the history is not whole.
  if (int code = mark_rebuild(remade)) {
    std::fprintf(stderr, "tally: %s cannot be written: %s\n", kRebuildMark, plat::error_text_of(code).c_str());
    return 1;
  }
  const std::string suffix = aside_suffix(files);
  std::vector<const char*> moved;
  for (const DataFile& f : files) {
    if (f.mend != Mend::File) continue;
    int code = plat::move_aside(f.name, f.name + suffix);
    if (code == plat::kFileNotFound) continue;
    if (code != plat::kNoError) {
      std::fprintf(stderr, "tally: %s cannot be moved aside: %s\n", f.name, plat::error_text_of(code).c_str());
      // The files already moved go back, so that nothing changes.
      for (const char* back : moved) plat::move_aside(back + suffix, back);
      if (!resuming) unmark_rebuild();
      return 1;
    }
    moved.push_back(f.name);
  }
  for (const char* name : moved) std::printf("%s moved aside to %s%s\n", name, name, suffix.c_str());
  if (!import_archive(files)) return 1;
  // A file kept whose keys were damaged has them made anew.
  for (DataFile& f : files) {
    if (f.mend != Mend::Keys) continue;
    if (f.keys_damaged) {
      f.file.build();
      if (int code = plat::error_code()) {
        std::fprintf(stderr, "tally: the keys of %s cannot be rebuilt: %s\n", f.name, plat::error_text_of(code).c_str());
        return 1;
      }
      f.file.close();
    }
    std::printf("%s: kept as it was%s\n", f.name, f.keys_damaged ? ", its keys rebuilt" : "");
  }
  if (int code = unmark_rebuild()) {
    std::fprintf(stderr, "tally: %s cannot be removed: %s\n", kRebuildMark, plat::error_text_of(code).c_str());
    return 1;
  }
  return 0;
}
