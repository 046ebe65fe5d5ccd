// tally --report: the figures in the page against those computed here from
// the log's own transfers; texts escaped and in UTF-8; the empty set; the
// option's file argument; damaged files give --check's words and no page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/damage.h"
#include "support/fixture_log.h"
#include "support/report_page.h"
#include "support/run_tally.h"
#include "support/sql_rows.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

struct Transfer {
  char direction;
  const char* bbs;
  int year, month, day;  // the log's two-digit year, as 19yy or 20yy
  int hour, minute;
  const char* file;  // in code page 437
  int64_t size;
  int seconds, cps, errors;
  const char* protocol;
};

// A BBS with uploads only, one with downloads only, one whose ID holds
// HTML's special characters, a 2026 transfer among 1999 ones, a file name
// in code page 437, a file named like an HTML element, a file from two BBSs.
const std::vector<Transfer> kTransfers = {
    {'U', "UPONLY", 1999, 3, 4, 10, 15, "FIRST.ZIP", 1000, 10, 100, 0, "ZMODEM"},
    {'U', "UPONLY", 1999, 3, 5, 10, 45, "SECOND.ZIP", 3000, 20, 150, 1, "ZMODEM"},
    {'U', "UPONLY", 1999, 4, 1, 23, 0, "THIRD.ZIP", 500, 5, 101, 0, "XMODEM"},
    {'D', "DOWNONLY", 1999, 5, 6, 2, 0, "SHARED.ZIP", 8000, 60, 133, 0, "ZMODEM"},
    {'D', "DOWNONLY", 2026, 12, 20, 14, 30, "NEW.ZIP", 20000, 120, 166, 2, "YMODEM"},
    {'D', "A<B&C", 1999, 6, 7, 14, 0, "SHARED.ZIP", 8000, 50, 160, 0, "ZMODEM"},
    {'U', "A<B&C", 1999, 6, 7, 14, 10, "<SCRIPT>.ZIP", 700, 7, 100, 0, "ZMODEM"},
    {'D', "A<B&C", 1999, 7, 8, 15, 0, "M\x81SIK.ZIP", 1200, 12, 100, 0, "YMODEM"},
    {'D', "A<B&C", 1999, 7, 9, 15, 30, "SHARED.ZIP", 8000, 40, 200, 1, "ZMODEM"},
};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string log_of(const std::vector<Transfer>& transfers) {
  std::string log;
  for (const Transfer& t : transfers)
    log += std::string(1, t.direction) + "," + t.bbs + "," + two(t.month) + "/" + two(t.day) + "/" +
           two(t.year % 100) + "," + two(t.hour) + ":" + two(t.minute) + ":00," + t.file + "," +
           std::to_string(t.size) + ",00:" + two(t.seconds / 60) + ":" + two(t.seconds % 60) + "," +
           std::to_string(t.cps) + "," + std::to_string(t.errors) + "," + t.protocol + "\r\n";
  return log;
}

std::string iso_day(const Transfer& t) {
  return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day);
}

// The page's figures after an import of the transfers.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    import_here(log_of(kTransfers));
    TallyRun r = run_tally("--report");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "TALLY-REPORT.html written: 9 transfers with 3 BBSs\n");
    page = WorkDir::read("TALLY-REPORT.html");
    figures = figures_of(page);
    ASSERT_FALSE(figures.empty());
  }
  std::string get(const std::string& query) { return from_figures(figures, query); }

  WorkDir dir;
  std::string page, figures;
};

TEST_F(ReportTest, TotalsAreThoseOfTheTransfers) {
  int64_t uploads = 0, up = 0, down = 0, seconds = 0;
  std::set<std::string> bbss;
  for (const Transfer& t : kTransfers) {
    uploads += t.direction == 'U';
    (t.direction == 'U' ? up : down) += t.size;
    seconds += t.seconds;
    bbss.insert(t.bbs);
  }
  // The 2026 transfer is the last, though stored as 1926.
  const std::string expected = std::to_string(kTransfers.size()) + "|" + std::to_string(bbss.size()) + "|" +
                               std::to_string(uploads) + "|" + std::to_string(kTransfers.size() - uploads) + "|" +
                               std::to_string(up) + "|" + std::to_string(down) + "|" + std::to_string(seconds) +
                               "|1999-03-04|2026-12-20\n";
  EXPECT_EQ(get("SELECT json_extract(j, '$.totals.transfers'), json_extract(j, '$.totals.bbss'), "
                "json_extract(j, '$.totals.uploads'), json_extract(j, '$.totals.downloads'), "
                "json_extract(j, '$.totals.bytesUp'), json_extract(j, '$.totals.bytesDown'), "
                "json_extract(j, '$.totals.seconds'), json_extract(j, '$.totals.firstDay'), "
                "json_extract(j, '$.totals.lastDay') FROM figures"),
            expected);
}

TEST_F(ReportTest, EachBbsHasItsCountsBytesRatioAndTrueMeanThroughput) {
  struct Side {
    int64_t count = 0, bytes = 0, cps = 0, errors = 0, seconds = 0;
  };
  struct Figures {
    Side up, down;
    int64_t with_errors = 0;
  };
  std::map<std::string, Figures> bbs;
  for (const Transfer& t : kTransfers) {
    Figures& f = bbs[t.bbs];
    Side& s = t.direction == 'U' ? f.up : f.down;
    ++s.count;
    s.bytes += t.size;
    s.cps += t.cps;
    s.errors += t.errors;
    s.seconds += t.seconds;
    f.with_errors += t.errors > 0;
  }
  // Busiest first: the order of the bytes of both directions.
  std::vector<std::pair<int64_t, std::string>> order;
  for (const auto& [id, f] : bbs) order.emplace_back(-(f.up.bytes + f.down.bytes), id);
  std::sort(order.begin(), order.end());
  // The mean of the transfers' cps, truncated; none without transfers.
  auto mean = [](const Side& s) { return s.count ? std::to_string(s.cps / s.count) : std::string(); };
  std::string expected;
  for (const auto& [minus_bytes, id] : order) {
    const Figures& f = bbs[id];
    char ratio[32] = "";  // bytes down per byte up, to two places; none without uploads
    if (f.up.bytes)
      std::snprintf(ratio, sizeof ratio, "%g", std::round(100.0 * f.down.bytes / f.up.bytes) / 100);
    expected += id + "|" + ratio + "|" + std::to_string(f.with_errors);
    for (const Side* side : {&f.up, &f.down})
      expected += "|" + std::to_string(side->count) + "|" + std::to_string(side->bytes) + "|" +
                  std::to_string(side->errors) + "|" + mean(*side) + "|" + std::to_string(side->seconds);
    expected += "\n";
  }
  EXPECT_EQ(get("SELECT json_extract(value, '$.id'), json_extract(value, '$.ratio'), "
                "json_extract(value, '$.withErrors'), json_extract(value, '$.uploads'), "
                "json_extract(value, '$.bytesUp'), json_extract(value, '$.errorsUp'), "
                "json_extract(value, '$.cpsUp'), json_extract(value, '$.secondsUp'), "
                "json_extract(value, '$.downloads'), json_extract(value, '$.bytesDown'), "
                "json_extract(value, '$.errorsDown'), json_extract(value, '$.cpsDown'), "
                "json_extract(value, '$.secondsDown') FROM figures, json_each(j, '$.bbs') ORDER BY key"),
            expected);
}

// The one character of code page 437 that the transfers' names use, ü, in
// UTF-8.
std::string utf8(std::string text) {
  for (std::size_t at; (at = text.find('\x81')) != std::string::npos;) text.replace(at, 1, "\xC3\xBC");
  return text;
}

TEST_F(ReportTest, MonthsRunInCalendarOrderWithThe2026TransferLast) {
  std::map<std::string, std::pair<int64_t, int64_t>> months;
  for (const Transfer& t : kTransfers) {
    auto& [up, down] = months[iso_day(t).substr(0, 7)];
    (t.direction == 'U' ? up : down) += t.size;
  }
  std::string expected;
  for (const auto& [month, bytes] : months)
    expected += month + "|" + std::to_string(bytes.first) + "|" + std::to_string(bytes.second) + "\n";
  EXPECT_EQ(get("SELECT json_extract(value, '$.month'), json_extract(value, '$.up'), json_extract(value, '$.down') "
                "FROM figures, json_each(j, '$.months') ORDER BY key"),
            expected);
  EXPECT_TRUE(expected.ends_with("2026-12|0|20000\n")) << expected;
}

TEST_F(ReportTest, ProtocolsHaveTheSpreadOfTheirTransfersThroughput) {
  std::map<std::string, std::vector<int>> cps;
  for (const Transfer& t : kTransfers) cps[t.protocol].push_back(t.cps);
  // The value of the transfer at rank ceil(n * k / 4) in cps order.
  std::vector<std::pair<int, std::string>> rows;
  for (auto& [name, all] : cps) {
    std::sort(all.begin(), all.end());
    const std::size_t n = all.size();
    auto at = [&](std::size_t k) { return std::to_string(all[(n * k + 3) / 4 - 1]); };
    rows.emplace_back(-all[(n * 2 + 3) / 4 - 1], name + "|" + std::to_string(n) + "|" + std::to_string(all[0]) +
                                                     "|" + at(1) + "|" + at(2) + "|" + at(3) + "|" +
                                                     std::to_string(all.back()) + "\n");
  }
  std::sort(rows.begin(), rows.end());  // the fastest median first
  std::string expected;
  for (const auto& row : rows) expected += row.second;
  EXPECT_EQ(get("SELECT json_extract(value, '$.name'), json_extract(value, '$.transfers'), "
                "json_extract(value, '$.min'), json_extract(value, '$.q1'), json_extract(value, '$.median'), "
                "json_extract(value, '$.q3'), json_extract(value, '$.max') "
                "FROM figures, json_each(j, '$.protocols') ORDER BY key"),
            expected);
}

TEST_F(ReportTest, TransfersByHourAndDayOfWeek) {
  std::vector<int> hours(24), weekdays(7);
  for (const Transfer& t : kTransfers) {
    ++hours[static_cast<std::size_t>(t.hour)];
    const std::chrono::year_month_day day{std::chrono::year(t.year), std::chrono::month(static_cast<unsigned>(t.month)),
                                          std::chrono::day(static_cast<unsigned>(t.day))};
    ++weekdays[std::chrono::weekday(std::chrono::sys_days(day)).c_encoding()];  // Sunday is 0
  }
  auto json = [](const std::vector<int>& counts) {
    std::string text = "[";
    for (int n : counts) text += (text.size() > 1 ? "," : "") + std::to_string(n);
    return text + "]\n";
  };
  EXPECT_EQ(get("SELECT json_extract(j, '$.hours') FROM figures"), json(hours));
  EXPECT_EQ(get("SELECT json_extract(j, '$.weekdays') FROM figures"), json(weekdays));
}

TEST_F(ReportTest, TheListsOfFiles) {
  // The largest first, and in the log's order among equals.
  std::vector<const Transfer*> largest;
  for (const Transfer& t : kTransfers) largest.push_back(&t);
  std::stable_sort(largest.begin(), largest.end(), [](auto* a, auto* b) { return a->size > b->size; });
  std::string expected;
  for (const Transfer* t : largest)
    expected += utf8(t->file) + "|" + t->bbs + "|" + std::to_string(t->size) + "|" + iso_day(*t) + " " +
                two(t->hour) + ":" + two(t->minute) + ":00\n";
  EXPECT_EQ(get("SELECT json_extract(value, '$.file'), json_extract(value, '$.bbs'), json_extract(value, '$.size'), "
                "json_extract(value, '$.started') FROM figures, json_each(j, '$.largest') ORDER BY key"),
            expected);

  // Each file's transfers and BBSs; the most often first, then by name.
  std::map<std::string, std::set<std::string>> bbss;
  std::map<std::string, int> count;
  for (const Transfer& t : kTransfers) {
    bbss[t.file].insert(t.bbs);
    ++count[t.file];
  }
  std::vector<std::pair<int, std::string>> often;
  for (const auto& [file, n] : count) often.emplace_back(-n, file);
  std::sort(often.begin(), often.end());
  std::string most, several;
  for (const auto& [minus_n, file] : often) {
    most += utf8(file) + "|" + std::to_string(-minus_n) + "|" + std::to_string(bbss[file].size()) + "\n";
    if (bbss[file].size() > 1) {
      several += utf8(file) + "|" + std::to_string(bbss[file].size()) + "|" + std::to_string(-minus_n) + "|";
      for (const std::string& b : bbss[file]) several += b + (b == *bbss[file].rbegin() ? "\n" : ",");
    }
  }
  EXPECT_EQ(get("SELECT json_extract(value, '$.file'), json_extract(value, '$.transfers'), "
                "json_extract(value, '$.bbss') FROM figures, json_each(j, '$.mostTransferred') ORDER BY key"),
            most);
  EXPECT_EQ(get("SELECT json_extract(value, '$.file'), json_extract(value, '$.bbss'), "
                "json_extract(value, '$.transfers'), (SELECT group_concat(n.value) FROM json_each(f.value, '$.names') AS n) "
                "FROM figures, json_each(j, '$.severalBbss') AS f ORDER BY key"),
            several);
  EXPECT_EQ(several, "SHARED.ZIP|2|3|A<B&C,DOWNONLY\n");
}

// Texts reach the page as UTF-8 inside the JSON element only, with HTML's
// special characters escaped, so that no name can end the element or add
// markup.
TEST_F(ReportTest, TextsAreUtf8AndEscaped) {
  EXPECT_EQ(get("SELECT json_extract(value, '$.lastFileUp'), json_extract(value, '$.lastFileDown') "
                "FROM figures, json_each(j, '$.bbs') WHERE json_extract(value, '$.id') = 'A<B&C'"),
            "<SCRIPT>.ZIP|SHARED.ZIP\n");
  EXPECT_EQ(get("SELECT json_extract(j, '$.mostTransferred[1].file') FROM figures"), "<SCRIPT>.ZIP\n");
  EXPECT_EQ(get("SELECT json_extract(j, '$.mostTransferred[3].file') FROM figures"), "M\xC3\xBCSIK.ZIP\n");
  for (const char* raw : {"<SCRIPT>", "A<B", "B&C", "M\x81SIK"}) EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  EXPECT_NE(figures.find("\\u003cSCRIPT\\u003e.ZIP"), std::string::npos);
  EXPECT_NE(figures.find("A\\u003cB\\u0026C"), std::string::npos);
}


// The files of the directory but the test's own, and their contents.
std::map<std::string, std::string> files_but_output() {
  std::map<std::string, std::string> files = WorkDir::files();
  files.erase(".out");
  files.erase(".err");
  return files;
}

TEST(ReportCommand, AnEmptySetGivesAPageThatSaysSo) {
  WorkDir dir;
  import_here("");
  // Made empty by the import, and missing (as before any start): the same.
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing data files" : "empty data files");
    if (missing) {
      fs::remove("XferBBS.DAT");
      fs::remove("XferFile.DAT");
    }
    TallyRun r = run_tally("--report");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "TALLY-REPORT.html written: 0 transfers with 0 BBSs\n");
    const std::string page = WorkDir::read("TALLY-REPORT.html");
    EXPECT_NE(page.find("No transfers yet"), std::string::npos);
    EXPECT_EQ(from_figures(figures_of(page),
                           "SELECT json_extract(j, '$.totals.transfers'), json_extract(j, '$.totals.firstDay'), "
                           "json_array_length(j, '$.bbs'), json_array_length(j, '$.months') FROM figures"),
              "0||0|0\n");
    if (missing) {
      EXPECT_FALSE(WorkDir::exists("XferFile.DAT")) << "nothing made";
    }
  }
}

// A directory that --report refuses: what was done to it, and the start of
// what --report says.
struct Refusal {
  const char* what;
  void (*change)();
  const char* says;
};

// In a directory of its own, with `log` imported, the report of yesterday
// there and then the change made: --report fails, its words on standard
// error starting with what the case says, and leaves the report as it was,
// with nothing beside it. What it said.
TallyRun expect_no_page(const std::string& log, const Refusal& c) {
  SCOPED_TRACE(c.what);
  WorkDir dir;
  import_here(log);
  WorkDir::write("TALLY-REPORT.html", "the report of yesterday");
  c.change();
  const auto before = files_but_output();
  TallyRun r = run_tally("--report");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(c.says)) << r.err;
  EXPECT_EQ(files_but_output(), before) << "nothing written, nothing left beside the report";
  TallyRun to_stdout = run_tally("--report -");
  EXPECT_EQ(to_stdout.exit, 1) << "nor on standard output";
  EXPECT_EQ(to_stdout.out, "");
  return r;
}

// A damaged data file: --check's words for it, exit 1, and the report that
// was there before left as it was, with nothing beside it.
TEST(ReportCommand, DamagedFilesGiveTheCheckMessagesAndNoPage) {
  const Refusal cases[] = {
      {"a scribbled page of records", [] { scribble_middle_leaf("XferFile.DAT", "XferFile"); },
       "tally: XferFile.DAT: its records are damaged; tally --rebuild makes this file anew from TRANSFER.001"},
      {"a key missing", [] { ASSERT_EQ(sql_exec("XferFile.DAT", "DROP INDEX XferFile_KFILACTIVITY"), 0); },
       "tally: XferFile.DAT: its keys are damaged; tally --rebuild rebuilds them, keeping every record"},
      {"a file not ours", [] { WorkDir::write("XferBBS.DAT", std::string(5000, 'x')); },
       "tally: XferBBS.DAT: NOT A DATA FILE"},
  };
  for (const Refusal& c : cases) expect_no_page(fixture_log(3000, 5), c);
}

TEST(ReportCommand, TheFileArgument) {
  WorkDir dir;
  import_here(log_of(kTransfers));
  const auto before = files_but_output();

  // "-": the page on standard output, no file made.
  TallyRun out = run_tally("--report -");
  EXPECT_EQ(out.exit, 0) << out.err;
  EXPECT_TRUE(out.out.starts_with("<!DOCTYPE html>")) << out.out.substr(0, 100);
  EXPECT_TRUE(out.out.ends_with("</html>\n"));
  EXPECT_EQ(files_but_output(), before);

  // A name: the same page there, as the umask allows.
  fs::create_directory("pages");
  TallyRun named = run_tally("--report 'pages/all of it.html'", "umask 027;");
  EXPECT_EQ(named.exit, 0) << named.err;
  EXPECT_EQ(named.out, "pages/all of it.html written: 9 transfers with 3 BBSs\n");
  EXPECT_EQ(WorkDir::read("pages/all of it.html"), out.out);
  EXPECT_EQ(fs::status("pages/all of it.html").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A place where no file can be made: the reason, and nothing there.
  TallyRun nowhere = run_tally("--report no/such/dir/report.html");
  EXPECT_EQ(nowhere.exit, 1);
  EXPECT_EQ(nowhere.err, "tally: the report could not be written to no/such/dir/report.html: FILE NOT FOUND\n");

  struct Case {
    const char* args;
    const char* err;
  } wrong[] = {
      {"--report a b", "tally: unexpected argument 'b'\n"},
      {"--report --check", "tally: unexpected argument '--check'\n"},
      {"--check report.html", "tally: unexpected argument 'report.html'\n"},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.args);
    TallyRun r = run_tally(c.args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
  fs::remove_all("pages");
  EXPECT_EQ(files_but_output(), before);
}

}  // namespace

// A FILE that is one of the program's own files, by its name or through a
// symbolic or a hard link: refused before anything is read, nothing written
// or renamed over it, nothing left beside it.
TEST(ReportCommand, AnOwnFileIsNeverTheReport) {
  WorkDir dir;
  import_here(log_of(kTransfers));
  WorkDir::write("TRANSFER.LOG", log_of(kTransfers));  // the next one, waiting
  fs::create_directory("pages");
  fs::create_symlink("../XferFile.DAT", "pages/to-data.html");
  fs::create_symlink("TRANSFER.001", "to-archive.html");
  fs::create_hard_link("NDX_CTRL", "pages/hard.html");
  fs::create_hard_link("TALLY.CFG", "marker.html");
  const auto before = files_but_output();
  for (const char* name : {"XferFile.DAT", "XferBBS.DAT", "./NDX_CTRL", "TRANSFER.001", "TRANSFER.LOG",
                           "TRANSFER.LOG.importing", "TALLY.CFG", "pages/../TALLY.REBUILDING",
                           "pages/to-data.html", "to-archive.html", "pages/hard.html", "marker.html"}) {
    SCOPED_TRACE(name);
    TallyRun r = run_tally(std::string("--report ") + name);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("tally: ") + name + ": ACCESS DENIED\n");
    EXPECT_EQ(files_but_output(), before);
  }
  EXPECT_TRUE(fs::is_symlink("pages/to-data.html"));
  EXPECT_TRUE(fs::is_symlink("to-archive.html"));
  EXPECT_EQ(run_tally("--check").exit, 0);
}

// A history that is not whole, as the run would refuse it: a data file
// gone (or empty, or a link to nothing) where the other files show that
// records were kept, or a rebuild from the archive not finished. The
// words on standard error, exit 1, and the report of yesterday left as it
// was, with nothing made beside it.
TEST(ReportCommand, AHistoryNotWholeGivesNoPage) {
  const Refusal cases[] = {
      {"XferFile.DAT missing", [] { fs::remove("XferFile.DAT"); }, "tally: DATA FILE MISSING OR EMPTY\n"},
      {"XferBBS.DAT missing", [] { fs::remove("XferBBS.DAT"); }, "tally: DATA FILE MISSING OR EMPTY\n"},
      {"XferFile.DAT empty", [] { WorkDir::write("XferFile.DAT", ""); }, "tally: DATA FILE MISSING OR EMPTY\n"},
      {"both missing beside the archive",
       [] {
         fs::remove("XferBBS.DAT");
         fs::remove("XferFile.DAT");
       },
       "tally: DATA FILE MISSING OR EMPTY\n"},
      {"XferFile.DAT a link to nothing",
       [] {
         fs::remove("XferFile.DAT");
         fs::create_symlink("/no/such/disk/XferFile.DAT", "XferFile.DAT");
       },
       "tally: DATA FILE MISSING OR EMPTY\n"},
      {"a rebuild not finished",
       [] { WorkDir::write("TALLY.REBUILDING", "rebuild from TRANSFER.001\nXferFile.DAT\n"); },
       "tally: REBUILD NOT FINISHED\n"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(expect_no_page(log_of(kTransfers), c).err, c.says) << c.what;
}

// The page on standard output as every option's output: a reader that stops
// early keeps the exit code of the work, a write that fails is exit 1 with
// one message.
TEST(ReportCommand, StandardOutputThatCannotBeWritten) {
  WorkDir dir;
  import_here(log_of(kTransfers));
  const auto before = files_but_output();

  // The page is far larger than a pipe holds, so the reader is gone before
  // the last of it is written.
  TallyRun early = run_tally("--report -", "sh -c '{ \"$0\" \"$@\"; echo $? >.code; } | head -c 10'");
  EXPECT_EQ(early.out, "<!DOCTYPE ");
  EXPECT_EQ(early.err, "");
  EXPECT_EQ(WorkDir::read(".code"), "0\n");
  fs::remove(".code");

  TallyRun full = run_tally("--report -", "sh -c 'exec \"$0\" \"$@\" >/dev/full'");
  EXPECT_EQ(full.exit, 1);
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err, "tally: standard output cannot be written: DISK ERROR\n");
  EXPECT_EQ(files_but_output(), before);
}

// The direction as the screens read it: "u" is an upload as "U" is, and
// "d", a blank type or any other a download. The figures of such transfers
// are those of the same transfers typed "U" and "D".
TEST(ReportCommand, TheDirectionIsReadAsTheScreensReadIt) {
  auto figures_after = [](const std::vector<Transfer>& transfers, const char* change) {
    WorkDir dir;
    import_here(log_of(transfers));
    if (*change) {
      EXPECT_EQ(sql_exec("XferFile.DAT", change), 0);
    }
    TallyRun r = run_tally("--report");
    EXPECT_EQ(r.exit, 0) << r.err;
    return figures_of(WorkDir::read("TALLY-REPORT.html"));
  };
  std::vector<Transfer> typed = kTransfers;
  typed[0].direction = 'u';  // UPONLY's FIRST.ZIP
  typed[3].direction = 'd';  // DOWNONLY's SHARED.ZIP
  const std::string expected = figures_after(kTransfers, "");
  ASSERT_FALSE(expected.empty());
  // The largest transfer (NEW.ZIP), a download, with a blank type as a form
  // can leave it; A<B&C's M\x81SIK.ZIP with a type of no direction.
  EXPECT_EQ(figures_after(typed, "UPDATE XferFile SET S1XFERTYPE = '' WHERE S12FNAME = 'NEW.ZIP'; "
                                 "UPDATE XferFile SET S1XFERTYPE = 'X' WHERE ILFSIZE = 1200"),
            expected);
}
