// The export of RECORDS stored transfers (default 1,000,000) without a
// terminal: lines a second and the peak memory of the exporting process.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/records.h"
#include "logproc/export.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/values.h"

namespace {

namespace fs = std::filesystem;

// Hands out the acknowledging key when the export waits for it, and notes
// when that was.
class AckWhenAsked : public plat::KeySource {
 public:
  int next_key(int timeout_ms) override {
    if (timeout_ms == 0) return 0;
    done_ = std::chrono::steady_clock::now();
    return 'x';
  }
  std::chrono::steady_clock::time_point done() const { return done_; }

 private:
  std::chrono::steady_clock::time_point done_;
};

void store(long records) {
  XferFile.create();
  XferFile.stream();
  for (long i = 0; i < records; ++i) {
    XferFile.clear();
    FIL.ILUNIQUE = static_cast<int32_t>(i + 1);
    FIL.SBBS_ID = "BBS" + std::to_string(i % 40);
    FIL.S12FNAME = "F" + std::to_string(i) + ".ZIP";
    FIL.S1XFERTYPE = i % 3 ? "D" : "U";
    FIL.ILXFERDATE = plat::date_value(1990 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12), 1);
    FIL.ILXFERTIME = static_cast<int32_t>(1 + i % 8'000'000);
    FIL.ILFSIZE = static_cast<int32_t>(i * 7 % 2'000'000);
    FIL.ILXDURATION = 7001;
    FIL.ILXFERCPS = 1750;
    FIL.SPROTOCOL = "ZMODEM";
    FIL.IBRECTYPE = 1;
    XferFile.add();
  }
  XferFile.flush();
  XferFile.close();
}

}  // namespace

// The export itself, in a process of its own so that its peak memory is
// its own.
int export_here(long records) {
  plat::HeadlessSession session;
  AckWhenAsked keys;
  plat::set_key_source(&keys);
  XferFile.open();
  auto start = std::chrono::steady_clock::now();
  OEXPORT();
  double s = std::chrono::duration<double>(keys.done() - start).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("export_headless: %ld lines in %.2f s, %.0f lines/s, peak memory %.1f MiB\n", records,
              s, records / s, ru.ru_maxrss / 1024.0);
  return 0;
}

int main(int argc, char** argv) {
  const long records = std::getenv("RECORDS") ? std::atol(std::getenv("RECORDS")) : 1'000'000;
  if (argc == 2 && std::string(argv[1]) == "--export") return export_here(records);

  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path dir = fs::temp_directory_path() / ("tally-export-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  {
    plat::HeadlessSession session;
    store(records);
  }
  int status = std::system((self.string() + " --export").c_str());
  fs::current_path("/");
  fs::remove_all(dir);
  return status == 0 ? 0 : 1;
}
