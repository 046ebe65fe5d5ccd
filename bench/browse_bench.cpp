// The lists on large data, without a terminal: the processor time of each
// keystroke (from the key's arrival to the next wait for a key), at the
// median and the 99th percentile, with 1,000,000 transfers of 5,000 BBSs
// (one of them with 200,000) against the same with 1,000 transfers.
//
//   browse_bench [TRANSFERS]     (default 1000000)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browse/browses.h"
#include "core/open_files.h"
#include "core/records.h"
#include "platform/headless/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/values.h"

namespace {

namespace fs = std::filesystem;
namespace key = plat::key;

double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One keystroke of the script: its key, a label for the figures, and
// whether it is typed ahead of the one before (a burst is timed as one).
struct Press {
  int key;
  const char* label;
  bool ahead = false;
};

// Hands out the script and times each keystroke: the processor time from
// handing a key out to the next wait for one is that key's cost.
class TimedKeys : public plat::KeySource {
 public:
  // The time up to the first wait is the opening's.
  TimedKeys(std::vector<Press> script, const char* opening)
      : script_(std::move(script)), label_(opening), since_(cpu_ms()) {}

  int next_key(int timeout_ms) override {
    const bool waiting = timeout_ms != 0;
    if (next_ == script_.size()) throw plat::KeysExhausted{};
    const Press& p = script_[next_];
    if (!waiting && !p.ahead) return 0;
    double now = cpu_ms();
    if (waiting) costs[label_].push_back(now - since_);
    if (waiting) {
      label_ = p.label;
      since_ = now;
    }
    ++next_;
    return p.key;
  }

  std::map<std::string, std::vector<double>> costs;

 private:
  std::vector<Press> script_;
  std::size_t next_ = 0;
  const char* label_;
  double since_;
};

// Transfers spread over 5,000 BBSs, a fifth of them (up to 200,000) with
// BBS00000, and a record for every BBS.
void store(long transfers) {
  XferFile.create();
  XferBBS.create();
  XferFile.stream();
  XferBBS.stream();
  char id[32], name[32];
  for (int b = 0; b < 5000; ++b) {
    std::snprintf(id, sizeof id, "BBS%05d", b);
    XferBBS.clear();
    BBS.SBBS_ID = id;
    BBS.ILNBRUL = b;
    XferBBS.add();
  }
  const long big = std::min(transfers / 5, 200'000L);
  for (long i = 0; i < transfers; ++i) {
    std::snprintf(id, sizeof id, "BBS%05ld", i < big ? 0 : 1 + i % 4999);
    std::snprintf(name, sizeof name, "F%07ld.ZIP", (i * 7919) % transfers);
    XferFile.clear();
    FIL.SBBS_ID = id;
    FIL.S12FNAME = name;
    FIL.S1XFERTYPE = i % 3 ? "D" : "U";
    FIL.ILXFERDATE = plat::date_value(1990 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12), 1);
    FIL.ILXFERTIME = static_cast<int32_t>(1 + i % 8'000'000);
    FIL.ILFSIZE = static_cast<int32_t>(i * 7 % 2'000'000);
    FIL.SPROTOCOL = "ZMODEM";
    FIL.IBRECTYPE = 1;
    XferFile.add();
  }
  XferFile.flush();
  XferBBS.flush();
  XferFile.close();
  XferBBS.close();
}

std::vector<Press> file_activity_script(int rounds) {
  std::vector<Press> s;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 15; ++i) s.push_back({key::Down, "t1 Down inside the page"});
    s.push_back({key::Down, "t1 Down on the bottom line"});
    s.push_back({key::PgDn, "t1 PgDn"});
    s.push_back({key::PgUp, "t1 PgUp"});
    s.push_back({key::CtrlPgDn, "t1 Ctrl-PgDn"});
    s.push_back({key::CtrlPgUp, "t1 Ctrl-PgUp"});
    s.push_back({'F', "t1 locator F123 typed fast"});
    for (char c : std::string("123")) s.push_back({c, "", true});
    s.push_back({key::Del, "t1 Del (the form opens)"});
    s.push_back({key::Esc, "t1 Esc (leaves the form)"});
    s.push_back({key::Enter, "t1 Enter (the view opens)"});
    s.push_back({key::Enter, "t1 Enter (leaves the view)"});
  }
  s.push_back({key::Esc, "t1 Esc"});
  return s;
}

std::vector<Press> bbs_script(int rounds) {
  std::vector<Press> s;
  for (int r = 0; r < rounds; ++r) {
    s.push_back({key::CtrlPgUp, "bbs Ctrl-PgUp"});
    s.push_back({key::Down, "bbs Down"});
    s.push_back({key::PgDn, "bbs PgDn"});
    s.push_back({key::CtrlPgDn, "bbs Ctrl-PgDn"});
    s.push_back({key::CtrlPgUp, "bbs Ctrl-PgUp (back to the large BBS)"});
    s.push_back({key::Enter, "t2 Enter: opens the large BBS"});
    for (int i = 0; i < 16; ++i) s.push_back({key::Down, "t2 Down"});
    s.push_back({key::PgDn, "t2 PgDn"});
    s.push_back({key::CtrlPgDn, "t2 Ctrl-PgDn"});
    s.push_back({key::Esc, "t2 Esc (back to the BBS list)"});
    s.push_back({key::alt('U'), "stats Alt-U: opens the statistics"});
    s.push_back({key::Down, "stats Down"});
    s.push_back({key::CtrlPgDn, "stats Ctrl-PgDn"});
    s.push_back({key::Esc, "stats Esc"});
  }
  s.push_back({key::Esc, "bbs Esc"});
  return s;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::map<std::string, std::vector<double>> run(long transfers) {
  fs::path dir = fs::temp_directory_path() / ("tally-browse-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  store(transfers);
  G_OPENFILES();

  std::map<std::string, std::vector<double>> costs;
  plat::HeadlessSession session;
  auto play = [&](void (*list)(), std::vector<Press> script, const char* opening) {
    TimedKeys keys(std::move(script), opening);
    plat::set_key_source(&keys);
    plat::set_last_key(key::Enter);  // as the main menu opens a list
    list();
    for (auto& [label, v] : keys.costs) costs[label].insert(costs[label].end(), v.begin(), v.end());
  };
  for (int i = 0; i < 10; ++i) play(T1FILEACT, {{key::Esc, ""}}, "t1 opening");
  play(T1FILEACT, file_activity_script(20), "t1 opening");
  play(T1BBS_ACT, bbs_script(10), "bbs opening");
  plat::set_key_source(nullptr);
  XferFile.close();
  XferBBS.close();
  NDX_CTRL.close();
  fs::current_path("/");
  fs::remove_all(dir);
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const long transfers = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  auto small = run(1000);
  auto large = run(transfers);
  std::printf("%-40s %12s %12s %12s  %s\n", "keystroke (processor ms)", "median", "p99",
              "1,000 median", "ratio");
  bool ok = true;
  for (const auto& [label, v] : large) {
    if (label.empty()) continue;
    double med = percentile(v, 0.5), p99 = percentile(v, 0.99);
    double base = small.count(label) ? percentile(small[label], 0.5) : 0;
    double ratio = base > 0 ? med / base : 0;
    // Opening the large BBS counts its transfers: it grows with them, within
    // 50 ms. Every other keystroke keeps within 2 ms (a list's opening 10) and
    // within 3 times its cost on small data, below a floor of 0.2 ms where
    // the measure is mostly noise.
    const bool large_bbs = label.find("opens the large BBS") != std::string::npos;
    const bool opening = label.find("opening") != std::string::npos;
    const double limit = large_bbs ? 50.0 : opening ? 10.0 : 2.0;
    bool pass = med <= limit && (large_bbs || ratio <= 3.0 || med < 0.2);
    ok = ok && pass;
    std::printf("%-40s %12.3f %12.3f %12.3f  %5.1fx %s\n", label.c_str(), med, p99, base, ratio,
                pass ? "" : "  <-- over");
  }
  return ok ? 0 : 1;
}
