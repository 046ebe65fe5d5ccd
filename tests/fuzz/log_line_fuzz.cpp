// The log-line reader and writer on any bytes: every line gets a record-type
// code of 0 to 3; a transfer line that is taken into a record is written out
// as a line that reads back as the same record, and writes out the same
// again, so that an export and an import give back the stored set.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "logproc/log_format.h"
#include "platform/files/text_file.h"

namespace {

// The line as the import hands it over: the 255-character buffer.
std::string buffer_of(std::string_view line) {
  std::string buffer(line.substr(0, plat::kLineBuffer));
  buffer.resize(plat::kLineBuffer, ' ');
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto check = [&](bool holds, const char* what) { fuzz_check(holds, what, data, size); };
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const int code = REC_ID(line);
  check(code >= 0 && code <= 3, "the record-type code is 0 to 3");
  if (code != 1) return 0;

  XferFileRecord first;
  std::memset(&first, 0, sizeof first);
  if (!take_transfer_line(buffer_of(line), first)) return 0;
  const std::string written = transfer_line(first);
  check(written.size() <= plat::kLineBuffer, "the written line fits the buffer");
  check(REC_ID(written) == 1, "the written line is a transfer line");
  XferFileRecord again;
  std::memset(&again, 0, sizeof again);
  check(take_transfer_line(buffer_of(written), again), "the written line is taken");
  check(std::memcmp(&first, &again, sizeof first) == 0, "the written line reads as the same record");
  check(transfer_line(again) == written, "the record writes the same line again");
  return 0;
}
