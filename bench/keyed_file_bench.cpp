// Keyed files under load, side by side with the sqlite3 shell doing the
// same work in the same run:
//   - 1,000,000 transfers added in one batch with all four keys, 2 % of
//     them duplicates (the shell: .import into a plain table, then INSERT OR
//     IGNORE into a table with the two unique indexes);
//   - 1,000,000 NEXTNDX calls inside a batch;
//   - positioning by key value and reading the 16 records that follow;
//   - the record count.
// Usage: keyed_file_bench [records]
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/nextndx.h"
#include "core/records.h"
#include "platform/error.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Transfer i of the load: 300 BBSs, chronological dates, random times and
// names; every 50th repeats an earlier transfer with another size and
// protocol, which the unique keys refuse.
struct Transfers {
  std::mt19937_64 rng{12345};
  std::string bbs = "", name = "", type = "", protocol = "";
  int32_t date = 0, time = 0, size = 0, unique = 0;
  std::vector<std::array<int32_t, 5>> recent;  // (bbs, file, type, date, time) seeds to repeat

  void make(int64_t i) {
    std::array<int32_t, 5> seed;
    if (i % 50 == 49 && !recent.empty()) {
      seed = recent[rng() % recent.size()];
    } else {
      seed = {static_cast<int32_t>(rng() % 300), static_cast<int32_t>(rng() % 100000000),
              static_cast<int32_t>(rng() % 2), static_cast<int32_t>(69000 + i / 3000),
              static_cast<int32_t>(1 + rng() % 8640000)};
      if (recent.size() < 1000) recent.push_back(seed);
      else recent[rng() % 1000] = seed;
    }
    bbs = "BBS-NUMBER-" + std::to_string(seed[0]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%07d.ZIP", seed[1] % 10000000);
    name = buf;
    type = seed[2] ? "U" : "D";
    date = seed[3];
    time = seed[4];
    size = static_cast<int32_t>(rng() % 5000000);
    protocol = rng() % 2 ? "ZMODEM" : "YMODEM-G";
    unique = static_cast<int32_t>(i + 1);
  }

  void into_buffer() {
    XferFile.clear();
    FIL.ILUNIQUE = unique;
    FIL.SBBS_ID = bbs;
    FIL.S12FNAME = name;
    FIL.ILFSIZE = size;
    FIL.S1XFERTYPE = type;
    FIL.ILXFERDATE = date;
    FIL.ILXFERTIME = time;
    FIL.ILXDURATION = 1 + size / 2000;
    FIL.ILXFERCPS = 2000;
    FIL.SPROTOCOL = protocol;
    FIL.IBRECTYPE = 1;
  }

  std::string csv() const {
    return std::to_string(unique) + "," + bbs + "," + name + "," + std::to_string(size) + "," + type + "," +
           std::to_string(date) + "," + std::to_string(time) + "," + std::to_string(1 + size / 2000) +
           ",2000,0," + protocol + ", ,1,0\n";
  }
};

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double file_mib(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 ? static_cast<double>(st.st_size) / (1024 * 1024) : 0;
}

void bulk_add(int64_t n) {
  XferFile.create();
  long rss_before = peak_rss_kib();
  Transfers t;
  int64_t stored = 0, duplicates = 0;
  auto start = Clock::now();
  XferFile.stream();
  for (int64_t i = 0; i < n; ++i) {
    t.make(i);
    t.into_buffer();
    XferFile.add();
    if (plat::error_code() == 0) ++stored;
    else if (plat::error_code() == plat::kDuplicateKey) ++duplicates;
  }
  XferFile.flush();
  double s = seconds_since(start);
  std::printf("bulk add, keyed file:   %9.2f s  %9.0f records/s  (%lld stored, %lld duplicates)\n", s,
              static_cast<double>(n) / s, static_cast<long long>(stored), static_cast<long long>(duplicates));
  std::printf("  peak memory %.1f MiB (%.1f MiB before), file %.1f MiB\n", peak_rss_kib() / 1024.0,
              rss_before / 1024.0, file_mib("XferFile.DAT"));
}

void shell_add(int64_t n) {
  {
    std::FILE* out = std::fopen("rows.csv", "w");
    Transfers t;
    for (int64_t i = 0; i < n; ++i) {
      t.make(i);
      std::fputs(t.csv().c_str(), out);
    }
    std::fclose(out);
  }
  const char* columns =
      "ILUNIQUE INTEGER, SBBS_ID TEXT, S12FNAME TEXT, ILFSIZE INTEGER, S1XFERTYPE TEXT, ILXFERDATE INTEGER, "
      "ILXFERTIME INTEGER, ILXDURATION INTEGER, ILXFERCPS INTEGER, ILXFERERRORS INTEGER, SPROTOCOL TEXT, "
      "SCONFPREFIX TEXT, IBRECTYPE INTEGER, BBTAG INTEGER";
  std::FILE* script = std::fopen("shell.sql", "w");
  std::fprintf(script,
               "CREATE TABLE raw(%s);\n.mode csv\n.import rows.csv raw\n"
               "CREATE TABLE XferFile(%s);\n"
               "CREATE UNIQUE INDEX k1 ON XferFile(SBBS_ID, S12FNAME, S1XFERTYPE, ILXFERDATE, ILXFERTIME);\n"
               "CREATE UNIQUE INDEX k2 ON XferFile(S12FNAME, S1XFERTYPE, SBBS_ID, ILXFERDATE, ILXFERTIME);\n"
               "INSERT OR IGNORE INTO XferFile SELECT * FROM raw;\n"
               ".mode list\nSELECT count(*) FROM XferFile;\n",
               columns, columns);
  std::fclose(script);
  auto start = Clock::now();
  int rc = std::system("sqlite3 shell.db < shell.sql > shell.out 2>&1");
  double s = seconds_since(start);
  if (rc != 0) {
    std::printf("bulk add, sqlite3 shell: failed (is the sqlite3 shell installed?)\n");
    return;
  }
  std::printf("bulk add, sqlite3 shell:%9.2f s  %9.0f records/s  (file %.1f MiB)\n", s, static_cast<double>(n) / s,
              file_mib("shell.db"));
}

void nextndx_calls(int64_t n) {
  XferFile.open();
  NEXTNDX();  // the counter file exists from here on
  XferFile.stream();
  auto start = Clock::now();
  int32_t last = 0;
  for (int64_t i = 0; i < n; ++i) last = NEXTNDX();
  double s = seconds_since(start);
  XferFile.flush();
  std::printf("NEXTNDX in a batch:     %9.0f calls/s  (%.3f us a call, last %d)\n", static_cast<double>(n) / s,
              s * 1e6 / static_cast<double>(n), last);
  XferFile.close();
}

void page_reads(int rounds) {
  XferFile.open();
  std::mt19937 rng(99);
  auto start = Clock::now();
  int64_t read = 0;
  for (int r = 0; r < rounds; ++r) {
    // The locator's search: the first entry at or after a random file name.
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%07d", static_cast<int>(rng() % 10000000));
    XferFile.clear();
    FIL.S12FNAME = buf;
    XferFile.set(XferFileRecord::KFILACTIVITY);
    for (int line = 0; line < 16 && !XferFile.at_end(); ++line) {
      XferFile.next();
      ++read;
    }
  }
  double s = seconds_since(start);
  std::printf("position + 16 reads:    %9.2f us  (%lld records read)\n", s * 1e6 / rounds, static_cast<long long>(read));

  const int counts = 1000000;
  int64_t sum = 0;
  start = Clock::now();
  for (int i = 0; i < counts; ++i) sum += XferFile.records();
  s = seconds_since(start);
  std::printf("record count:           %9.4f us  (%lld records)\n", s * 1e6 / counts,
              static_cast<long long>(sum / counts));
  XferFile.close();
}

}  // namespace

int main(int argc, char** argv) {
  int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  fs::path dir = fs::temp_directory_path() / ("keyed-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  std::printf("keyed files, %lld transfers, in %s\n", static_cast<long long>(n), dir.c_str());
  bulk_add(n);
  XferFile.close();
  shell_add(n);
  page_reads(20000);
  nextndx_calls(1000000);
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
