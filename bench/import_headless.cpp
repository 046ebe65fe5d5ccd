// The whole program without a terminal: start-up with a generated log of
// LINES lines (default 1,000,000) in a fresh directory, the import, the main
// menu, Quit. Reports lines a second and the peak memory; then a second
// start with the stored transfers and no log, to the main menu; then the
// daily case, starts with a 1,000-line log beside the stored transfers,
// from each of the two log generators (gen_log and the tests' fixture log).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tally.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "support/fixture_log.h"

namespace {

namespace fs = std::filesystem;

// Keys for the main menu once it waits: Down to Quit Program, Enter.
class QuitWhenAsked : public plat::KeySource {
 public:
  int next_key(int timeout_ms) override {
    if (timeout_ms == 0) return 0;
    if (!menu_at_) menu_at_ = std::chrono::steady_clock::now();
    return ++given_ <= 4 ? plat::key::Down : plat::key::Enter;
  }
  std::chrono::steady_clock::time_point menu_at() const { return *menu_at_; }

 private:
  std::optional<std::chrono::steady_clock::time_point> menu_at_;
  int given_ = 0;
};

double run_to_menu() {
  plat::HeadlessSession session;
  QuitWhenAsked keys;
  plat::set_key_source(&keys);
  auto start = std::chrono::steady_clock::now();
  try {
    TALLY();
    plat::run_end_handlers();
  } catch (const plat::ProgramExit&) {
  }
  plat::set_key_source(nullptr);
  return std::chrono::duration<double>(keys.menu_at() - start).count();
}

// The median of five starts, each with a new 1,000-line log that write_log
// writes for its round.
template <class WriteLog>
double daily_ms(WriteLog write_log) {
  std::vector<double> ms;
  for (int round = 1; round <= 5; ++round) {
    if (!write_log(round)) return -1;
    ms.push_back(run_to_menu() * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

}  // namespace

int main(int argc, char**) {
  const long lines = std::getenv("LINES") ? std::atol(std::getenv("LINES")) : 1'000'000;
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("tally-import-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string gen = (self / "gen_log").string() + " --lines " + std::to_string(lines) +
                    " --seed 42 > " + (dir / "TRANSFER.LOG").string();
  if (std::system(gen.c_str()) != 0) return 1;
  std::FILE* cfg = std::fopen((dir / "TALLY.CFG").c_str(), "w");
  if (cfg) std::fclose(cfg);
  fs::current_path(dir);

  double import_s = run_to_menu();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("import_headless: %ld lines in %.2f s (%.2f s user, %.2f s system), %.0f lines/s, "
              "peak memory %.1f MiB\n",
              lines, import_s, ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6,
              ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6, lines / import_s, ru.ru_maxrss / 1024.0);
  double startup_s = run_to_menu();
  std::printf("import_headless: start-up with the stored transfers and no log: %.1f ms\n",
              startup_s * 1000);
  std::printf("import_headless: XferFile.DAT %.1f MiB\n",
              fs::file_size(dir / "XferFile.DAT") / 1048576.0);
  const double generated = daily_ms([&](int round) {
    std::string cmd = (self / "gen_log").string() + " --lines 1000 --seed " + std::to_string(100 + round) +
                      " > TRANSFER.LOG";
    return std::system(cmd.c_str()) == 0;
  });
  const double fixture = daily_ms([](int round) {
    std::FILE* f = std::fopen("TRANSFER.LOG", "wb");
    if (!f) return false;
    const std::string log = fixture_log(1000, static_cast<uint32_t>(round));
    bool written = std::fwrite(log.data(), 1, log.size(), f) == log.size();
    return std::fclose(f) == 0 && written;
  });
  std::printf("import_headless: the daily case, a 1,000-line log beside them: %.1f ms (gen_log), "
              "%.1f ms (fixture log), medians of five starts\n",
              generated, fixture);
  fs::current_path("/");
  if (argc < 2) fs::remove_all(dir);
  return 0;
}
