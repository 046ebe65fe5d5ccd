// --check: each data file opened for reading only and checked whole, the
// counter's record read, the archive's last line looked at.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "core/records.h"
#include "platform/error.h"

namespace {

struct Verdict {
  bool sound;
  std::string text;
};

void print(const char* name, const Verdict& v) { std::printf("%s: %s\n", name, v.text.c_str()); }

// What is wrong with a data file that does not open, or was found wrong.
Verdict failure(int code) {
  switch (code) {
    case plat::kFileNotFound: return {false, "missing"};
    case plat::kRebuildKeys: return {false, "its keys are damaged (the next start rebuilds them)"};
    default: return {false, plat::error_text_of(code)};
  }
}

// Opens a data file for shared use, so that a running program is no
// obstacle, and checks it whole. `records` gets its record count.
Verdict check_data_file(plat::KeyedFile& file, int64_t& records) {
  file.share();
  if (int code = plat::error_code()) return failure(code);
  records = file.records();
  file.close();
  return {true, "ok"};
}

// The counter: its one record there, and ahead of every number handed out.
Verdict check_counter(int64_t data_records) {
  NDX_CTRL.set_name("NDX_CTRL");
  NDX_CTRL.share();
  int code = plat::error_code();
  if (code == plat::kFileNotFound)
    return data_records == 0 ? Verdict{true, "not made yet (no number handed out)"}
                             : Verdict{false, "missing, while the data files hold records"};
  if (code != plat::kNoError) return failure(code);
  NDX_CTRL.get_record(1);
  code = plat::error_code();
  NDX_CTRL.close();
  if (code == plat::kRecordNotFound) return {false, "its record is missing"};
  if (code != plat::kNoError) return failure(code);
  return {true, "ok"};
}

// The archive ends with a whole line: a last line without its line end was
// cut off by a failed write.
Verdict check_archive() {
  std::ifstream in("TRANSFER.001", std::ios::binary | std::ios::ate);
  if (!in) return {true, "not made yet (nothing imported)"};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {true, "ok"};
  in.seekg(size - 1);
  char last = 0;
  if (!in.get(last)) return {false, "cannot be read"};
  if (last != '\n') return {false, "its last line has no line end (cut off by a failed write)"};
  return {true, "ok"};
}

}  // namespace

int check_command() {
  int64_t bbss = 0, transfers = 0;
  const Verdict verdicts[] = {check_data_file(XferBBS, bbss), check_data_file(XferFile, transfers),
                              check_counter(bbss + transfers), check_archive()};
  const char* names[] = {"XferBBS.DAT", "XferFile.DAT", "NDX_CTRL", "TRANSFER.001"};
  bool sound = true;
  for (int i = 0; i < 4; ++i) {
    print(names[i], verdicts[i]);
    sound = sound && verdicts[i].sound;
  }
  return sound ? 0 : 1;
}
