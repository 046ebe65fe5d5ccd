#include "core/open_files.h"

#include <string>
#include <string_view>

#include "core/chkerr.h"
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

void G_OPENFILES() {
  struct DataFile {
    plat::KeyedFile& file;
    const char* name;
  };
  for (DataFile f : {DataFile{XferBBS, "XferBBS"}, DataFile{XferFile, "XferFile"}}) {
    status_row(std::string("Opening File: ") + f.name);
    f.file.open();
    switch (plat::error_code()) {
      case plat::kNoError:
        break;
      case plat::kRebuildKeys:
        status_row(std::string("Rebuilding Key Files For: ") + f.name);
        f.file.build();
        CHKERR();
        break;
      case plat::kFileNotFound:
        f.file.create();
        CHKERR();
        break;
      default:
        CHKERR();
    }
    plat::put_text(25, 1, std::string(80, ' '));
  }
}
