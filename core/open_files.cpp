/*
 * Opens the two data files in a fixed order and decides whether a missing one may be made new.
 * Missing files are set aside during the first pass and created in a second, once the records in
 * the other file have been counted. Failures travel in the platform's error state, which
 * G_OPENFILES leaves to CHKERR.
 */
#include "core/open_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/chkerr.h"
#include "core/rebuild_mark.h"
#include "core/records.h"
#include "platform/base/error.h"
#include "platform/terminal/screen.h"
#include "platform/base/values.h"

namespace {

// Row 25 text centred in 80 columns, keeping the row's colours.
void status_row(std::string_view text) {
  plat::put_text(25, 1, plat::center(text, 80));
  plat::refresh();
}

}  // namespace

bool dangling_link(const char* path) {
  struct stat info;
  // lstat() looks at the link itself and stat() at its target. Requiring ENOENT keeps a target
  // that fails for another reason, such as access rights, from counting as missing.
  return ::lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path, &info) != 0 && errno == ENOENT;
}

bool records_were_kept(int64_t records) {
  std::error_code error;
  // On failure file_size() returns the largest value, which would pass as more than 0, so the
  // error is tested after it.
  auto holds_something = [&](const char* path) { return std::filesystem::file_size(path, error) > 0 && !error; };
  return records > 0 || holds_something("NDX_CTRL") || holds_something("TRANSFER.001");
}

bool open_data_files(const std::function<void(OpenStep, std::string_view)>& step, Opener opener) {
  if (opener == Opener::Run && rebuild_unfinished()) {
    plat::set_error(plat::kRebuildUnfinished);
    return false;
  }
  struct DataFile {
    plat::KeyedFile& file;
    const char* name;
    const char* path;
  };
  // A missing file is made once the other is open, when nothing shows that
  // it held records.
  std::vector<DataFile> missing;
  int64_t records = 0;
  for (DataFile f : {DataFile{XferBBS, "XferBBS", "XferBBS.DAT"}, DataFile{XferFile, "XferFile", "XferFile.DAT"}}) {
    step(OpenStep::Opening, f.name);
    // Checked before open(), so that a link to nothing never joins the files to be created.
    if (dangling_link(f.path)) {
      plat::set_error(plat::kDataFileMissing);
      return false;
    }
    f.file.open();
    if (plat::error_code() == plat::kRebuildKeys) {
      step(OpenStep::Rebuilding, f.name);
      // A failed build is caught by the error check below, like a failed open.
      f.file.build();
    } else if (plat::error_code() == plat::kFileNotFound) {
      missing.push_back(f);
      continue;
    }
    if (plat::error_code() != plat::kNoError) return false;
    records += f.file.records();
    step(OpenStep::Done, f.name);
  }
  // With XferBBS missing and 40 records in XferFile, the run stops here; a rebuild goes on and
  // creates the file.
  if (!missing.empty() && opener == Opener::Run && records_were_kept(records)) {
    plat::set_error(plat::kDataFileMissing);
    return false;
  }
  for (DataFile f : missing) {
    f.file.create();
    if (plat::error_code() != plat::kNoError) return false;
    step(OpenStep::Done, f.name);
  }
  return true;
}

void G_OPENFILES() {
  const bool opened = open_data_files([](OpenStep step, std::string_view name) {
    switch (step) {
      case OpenStep::Opening: status_row(std::string("Opening File: ") + std::string(name)); break;
      case OpenStep::Rebuilding: status_row(std::string("Rebuilding Key Files For: ") + std::string(name)); break;
      case OpenStep::Done: plat::put_text(25, 1, std::string(80, ' ')); break;
    }
  });
  if (!opened) CHKERR();
}
