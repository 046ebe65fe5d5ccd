// Keyed and text files under load, side by side with the sqlite3 shell
// doing the same work in the same run:
//   - reading a transfer log of 1,000,000 lines;
//   - its transfers added in one batch with all four keys, 2 % of them
//     duplicates (the shell: .import into a plain table, then INSERT OR
//     IGNORE into a table with the same indexes);
//   - 1,000,000 NEXTNDX calls inside a batch;
//   - positioning by key value and reading the 16 records that follow;
//   - the place of a record in a key (ordinal), over 5,000 BBS records as
//     the statistics screen asks for it on every keystroke, and over the
//     transfers;
//   - the record count;
//   - the open with its cheap test for damage, and what SQLite's full
//     PRAGMA quick_check of the file would cost instead.
// Usage: keyed_file_bench [lines]
#include <sqlite3.h>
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
#include "logproc/log_format.h"
#include "platform/base/error.h"
#include "platform/files/text_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double file_mib(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 ? static_cast<double>(st.st_size) / (1024 * 1024) : 0;
}

// The transfer log of the project's generator (gen_log, beside this
// program): calls to a few dozen BBSs over ten years, 2 % repeated transfers.
bool make_log(int64_t lines) {
  std::string gen = (fs::canonical("/proc/self/exe").parent_path() / "gen_log").string();
  std::string cmd = gen + " --lines " + std::to_string(lines) + " --seed 42 --dups 2 > TRANSFER.LOG";
  return std::system(cmd.c_str()) == 0;
}

void read_log() {
  plat::TextFile log("TRANSFER.LOG");
  auto start = Clock::now();
  log.open(plat::TextFile::Access::ReadOnly);
  int64_t lines = 0;
  while (!log.at_end()) {
    log.next();
    ++lines;
  }
  log.close();
  double s = seconds_since(start);
  std::printf("text file read:         %9.0f lines/s  (%lld lines)\n", static_cast<double>(lines) / s,
              static_cast<long long>(lines));
}

// Every transfer line of the log added to XferFile in one batch, reading
// and splitting the lines included.
void bulk_add() {
  XferFile.create();
  long rss_before = peak_rss_kib();
  plat::TextFile log("TRANSFER.LOG");
  int64_t transfers = 0, stored = 0, duplicates = 0;
  auto start = Clock::now();
  log.open(plat::TextFile::Access::ReadOnly);
  XferFile.stream();
  while (!log.at_end()) {
    log.next();
    std::string line = log.record();
    if (REC_ID(line) != 1) continue;
    XferFile.clear();
    FIL.ILUNIQUE = static_cast<int32_t>(++transfers);
    FIL.IBRECTYPE = 1;
    take_transfer_line(line, FIL);
    XferFile.add();
    if (plat::error_code() == 0) ++stored;
    else if (plat::error_code() == plat::kDuplicateKey) ++duplicates;
  }
  XferFile.flush();
  double s = seconds_since(start);
  log.close();
  std::printf("bulk add, keyed file:   %9.2f s  %9.0f records/s  (%lld stored, %lld duplicates)\n", s,
              static_cast<double>(transfers) / s, static_cast<long long>(stored),
              static_cast<long long>(duplicates));
  std::printf("  peak memory %.1f MiB (%.1f MiB before), file %.1f MiB\n", peak_rss_kib() / 1024.0,
              rss_before / 1024.0, file_mib("XferFile.DAT"));
}

// The same lines through the sqlite3 shell: .import into a plain table, then
// INSERT OR IGNORE into a table with the same unique keys (and the two
// further indexes), upper case and cut widths as the program stores them.
void shell_add() {
  {
    plat::TextFile log("TRANSFER.LOG");
    log.open(plat::TextFile::Access::ReadOnly);
    std::FILE* out = std::fopen("transfers.csv", "w");
    while (!log.at_end()) {
      log.next();
      if (REC_ID(log.line()) != 1) continue;
      std::fputs(log.line().c_str(), out);
      std::fputc('\n', out);
    }
    std::fclose(out);
  }
  std::FILE* script = std::fopen("import.sql", "w");
  std::fputs(
      "CREATE TABLE raw(type, bbs, date, time, fname, size, duration, cps, errors, protocol);\n"
      "CREATE TABLE xfer(id INTEGER PRIMARY KEY, bbs TEXT, fname TEXT, size INT, type TEXT,\n"
      "                  date TEXT, time TEXT, duration TEXT, cps INT, errors INT,\n"
      "                  protocol TEXT, conf TEXT, rectype INT, tag INT);\n"
      "CREATE UNIQUE INDEX kbbsact ON xfer(bbs, fname, type, date, time);\n"
      "CREATE UNIQUE INDEX kfilactivity ON xfer(fname, type, bbs, date, time);\n"
      "CREATE INDEX kbatch ON xfer(date);\n"
      "CREATE INDEX ktagged ON xfer(tag);\n"
      ".mode csv\n"
      ".import transfers.csv raw\n"
      "BEGIN;\n"
      "INSERT OR IGNORE INTO xfer(bbs, fname, size, type, date, time, duration, cps, errors,\n"
      "                           protocol, conf, rectype, tag)\n"
      "  SELECT upper(substr(bbs, 1, 15)), upper(substr(fname, 1, 12)), size, upper(type),\n"
      "         date, time, duration, cps, errors, upper(substr(protocol, 1, 15)), ' ', 1, 0\n"
      "  FROM raw;\n"
      "COMMIT;\n",
      script);
  std::fclose(script);
  auto start = Clock::now();
  int rc = std::system("sqlite3 shell.db < import.sql > shell.out 2>&1");
  double s = seconds_since(start);
  if (rc != 0) {
    std::printf("bulk add, sqlite3 shell: failed (is the sqlite3 shell installed?)\n");
    return;
  }
  std::printf("bulk add, sqlite3 shell:%9.2f s  (file %.1f MiB)\n", s, file_mib("shell.db"));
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
    // The locator's search: the first entry at or after a random name.
    std::string name;
    for (int c = 0; c < 3; ++c) name += static_cast<char>('A' + rng() % 26);
    XferFile.clear();
    FIL.S12FNAME = name;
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

// The open of the transfers (the cheap test for damage included: the
// schema, the roots of the table and of each key), against SQLite's full
// quick_check of the same file.
void open_and_check() {
  const int opens = 50;
  auto start = Clock::now();
  for (int i = 0; i < opens; ++i) {
    XferFile.open();
    XferFile.close();
  }
  double s = seconds_since(start);
  std::printf("open + close:           %9.2f ms\n", s * 1e3 / opens);
  sqlite3* db = nullptr;
  sqlite3_open_v2("XferFile.DAT", &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  start = Clock::now();
  std::string result = "no answer";
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  s = seconds_since(start);
  sqlite3_finalize(st);
  sqlite3_close(db);
  XferFile.open();
  std::printf("quick_check:            %9.0f ms  (%s, %lld records)\n", s * 1e3, result.c_str(),
              static_cast<long long>(XferFile.records()));
  XferFile.close();
}

// The statistics screen's "record n of m": a step to the next BBS and its
// place in the key, over 5,000 BBS records; then the place of transfers at
// random places among all of them.
void ordinals() {
  XferBBS.create();
  XferBBS.stream();
  for (int i = 0; i < 5000; ++i) {
    XferBBS.clear();
    BBS.ILUNIQUE = i + 1;
    BBS.SBBS_ID = "BBS" + std::to_string(i * 7919 % 5000);
    XferBBS.add();
  }
  XferBBS.flush();
  const int steps = 20000;
  int64_t sum = 0;
  XferBBS.clear();
  XferBBS.set(XferBBSRecord::KPRIMARY);
  auto start = Clock::now();
  for (int i = 0; i < steps; ++i) {
    if (XferBBS.at_end()) {
      XferBBS.clear();
      XferBBS.set(XferBBSRecord::KPRIMARY);
    }
    XferBBS.next();
    sum += XferBBS.ordinal(XferBBSRecord::KPRIMARY);
  }
  double s = seconds_since(start);
  std::printf("next + ordinal, 5,000:  %9.2f us  (mean place %lld)\n", s * 1e6 / steps,
              static_cast<long long>(sum / steps));
  XferBBS.close();

  XferFile.open();
  std::mt19937 rng(7);
  const int lookups = 200;
  sum = 0;
  start = Clock::now();
  for (int i = 0; i < lookups; ++i) {
    XferFile.get_record(static_cast<int32_t>(1 + rng() % XferFile.records()));
    sum += XferFile.ordinal(XferFileRecord::KFILACTIVITY);
  }
  s = seconds_since(start);
  std::printf("ordinal, %lld:    %9.2f us  (mean place %lld)\n", static_cast<long long>(XferFile.records()),
              s * 1e6 / lookups, static_cast<long long>(sum / lookups));
  XferFile.close();
}

}  // namespace

int main(int argc, char** argv) {
  int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  fs::path dir = fs::temp_directory_path() / ("keyed-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  std::printf("keyed files: a log of %lld lines, in %s\n", static_cast<long long>(n), dir.c_str());
  if (!make_log(n)) {
    std::printf("gen_log failed\n");
    return 1;
  }
  read_log();
  bulk_add();
  XferFile.close();
  page_reads(20000);
  ordinals();
  open_and_check();
  nextndx_calls(1000000);
  shell_add();
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
