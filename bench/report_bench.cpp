// tally --report over RECORDS stored transfers (default 1,000,000): the
// time and the peak memory of the run, the size of the page, and the time
// headless chromium takes to the page's first paint. Targets: 2 s, 150 MiB
// and 1 MB for a million transfers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/base/values.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBbss = 300;

// Transfers of many BBSs over the 1990s and a few years after 2000 (stored
// as 19yy), with files fetched again and again and from several BBSs.
void store(long records) {
  XferBBS.create();
  XferBBS.stream();
  for (int b = 0; b < kBbss; ++b) {
    XferBBS.clear();
    BBS.ILUNIQUE = b + 1;
    BBS.SBBS_ID = "BOARD" + std::to_string(b);
    BBS.ILNBRUL = static_cast<int32_t>(records / kBbss / 3);
    BBS.ILNBRDL = static_cast<int32_t>(records / kBbss - BBS.ILNBRUL);
    BBS.ILBYTESUL = 1e6 * (b + 1);
    BBS.ILBYTESDL = 3e6 * (b + 1);
    BBS.ILLASTDATE = plat::date_value(1999, 12, 31);
    BBS.ILLASTTIME = 1;
    XferBBS.add();
  }
  XferBBS.flush();
  XferBBS.close();
  XferFile.create();
  XferFile.stream();
  const char* protocols[] = {"ZMODEM", "YMODEM-G", "XMODEM/CRC", "HS/LINK", "KERMIT", "ZEDZAP"};
  for (long i = 0; i < records; ++i) {
    XferFile.clear();
    FIL.ILUNIQUE = static_cast<int32_t>(kBbss + i + 1);
    FIL.SBBS_ID = "BOARD" + std::to_string(i * 7919 % kBbss);
    FIL.S12FNAME = "F" + std::to_string(i * 104729 % (records / 4 + 1)) + ".ZIP";
    FIL.S1XFERTYPE = i % 3 ? "D" : "U";
    FIL.ILXFERDATE = plat::date_value(i % 50 ? 1990 + static_cast<int>(i % 10) : 1900 + static_cast<int>(i % 27),
                                      1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28));
    FIL.ILXFERTIME = static_cast<int32_t>(1 + i * 6151 % 8'640'000);
    FIL.ILFSIZE = static_cast<int32_t>(i * 7 % 2'000'000);
    FIL.ILXDURATION = static_cast<int32_t>(101 + i % 60000);
    FIL.ILXFERCPS = static_cast<int32_t>(200 + i * 31 % 3800);
    FIL.ILXFERERRORS = static_cast<int32_t>(i % 17 == 0);
    FIL.SPROTOCOL = protocols[i % 6];
    FIL.IBRECTYPE = 1;
    XferFile.add();
  }
  XferFile.flush();
  XferFile.close();
}

// Runs a command line, returning its wall time and the peak memory of the
// process it ran (through the shell's exec).
int run(const std::string& command, double& seconds, double& peak_mib) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peak_mib = ru.ru_maxrss / 1024.0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The page's first paint in headless chromium, in milliseconds from the
// start of the navigation, as the page's own timing tells it: a copy of the
// page that writes into its title when the second frame after its scripts
// ran (every chart drawn) has begun, the first painted. Negative when it
// cannot be had.
double first_paint_ms(const fs::path& page) {
  const char* chromium = "/usr/bin/chromium";
  if (access(chromium, X_OK) != 0) return -1;
  std::string text = read_all(page);
  text.insert(text.rfind("</body>"),
              "<script>requestAnimationFrame(() => requestAnimationFrame(() => "
              "{ document.title = 'paint ' + performance.now(); }));</script>");
  std::ofstream("timed.html") << text;
  fs::create_directory("profile");
  std::string command = std::string(chromium) +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --virtual-time-budget=10000"
                        " --user-data-dir=profile" +
                        (geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom file://" +
                        fs::absolute("timed.html").string() + " >dom.html 2>/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  const std::string dom = read_all("dom.html");
  const std::size_t at = dom.find("<title>paint ");
  return at == std::string::npos ? -1 : std::atof(dom.c_str() + at + 13);
}

}  // namespace

int main() {
  const long records = std::getenv("RECORDS") ? std::atol(std::getenv("RECORDS")) : 1'000'000;
  const fs::path tally = fs::canonical("/proc/self/exe").parent_path() / "tally";
  const fs::path dir = fs::temp_directory_path() / ("tally-report-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  {
    plat::HeadlessSession session;
    store(records);
  }
  std::ofstream("TALLY.CFG").close();
  double seconds = 0, peak = 0;
  const int status = run(tally.string() + " --report >/dev/null", seconds, peak);
  const auto size = status == 0 ? fs::file_size("TALLY-REPORT.html") : 0;
  std::printf("report_bench: %ld transfers in %.2f s (at most 2), peak memory %.1f MiB (at most 150), "
              "page %.0f KB (at most 1000)\n",
              records, seconds, peak, size / 1000.0);
  const double paint = status == 0 ? first_paint_ms("TALLY-REPORT.html") : -1;
  if (paint >= 0) std::printf("report_bench: first paint in headless chromium after %.0f ms\n", paint);
  else std::printf("report_bench: no first paint from headless chromium (is it installed?)\n");
  fs::current_path("/");
  fs::remove_all(dir);
  return status == 0 && seconds <= 2 && peak <= 150 && size <= 1'000'000 ? 0 : 1;
}
