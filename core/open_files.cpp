#include "core/open_files.h"

#include <string>

#include "core/chkerr.h"
#include "core/rebuild_mark.h"
#include "core/records.h"
#include "platform/error.h"
#include "platform/screen.h"
#include "platform/values.h"

namespace {

// Row 25 text centred in 80 columns, keeping the row's colours.
void status_row(std::string_view text) {
  plat::put_text(25, 1, plat::center(text, 80));
  plat::refresh();
}

}  // namespace

bool open_data_files(const std::function<void(OpenStep, std::string_view)>& step, Opener opener) {
  if (opener == Opener::Run && rebuild_unfinished()) {
    plat::set_error(plat::kRebuildUnfinished);
    return false;
  }
  struct DataFile {
    plat::KeyedFile& file;
    const char* name;
  };
  for (DataFile f : {DataFile{XferBBS, "XferBBS"}, DataFile{XferFile, "XferFile"}}) {
    step(OpenStep::Opening, f.name);
    f.file.open();
    if (plat::error_code() == plat::kRebuildKeys) {
      step(OpenStep::Rebuilding, f.name);
      f.file.build();
    } else if (plat::error_code() == plat::kFileNotFound) {
      f.file.create();
    }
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
