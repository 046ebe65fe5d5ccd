#include "app/report_figures.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/records.h"
#include "platform/base/error.h"
#include "platform/terminal/code_page.h"

namespace {

// A transfer's direction as the screens read it: 'U' for an upload, 'D' for
// anything else, a blank type too.
const std::string kDirection = "(CASE WHEN " + upload_sql("S1XFERTYPE") + " THEN 'U' ELSE 'D' END)";

// The JSON text, written in order: containers opened and closed by hand,
// commas put where they belong.
class Json {
 public:
  std::string out;

  void open(char bracket, std::string_view key = {}) {
    name(key);
    out += bracket;
    first_ = true;
  }
  void close(char bracket) {
    out += bracket;
    first_ = false;
  }
  void number(std::string_view key, int64_t v) {
    name(key);
    out += std::to_string(v);
  }
  void real(std::string_view key, double v) {
    name(key);
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    out += text;
  }
  void null(std::string_view key) {
    name(key);
    out += "null";
  }
  // A text of the data files, in code page 437, as UTF-8.
  void text(std::string_view key, std::string_view cp437) {
    name(key);
    out += '"';
    for (char c : plat::cp437_to_utf8(cp437)) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
        out += escaped;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  // A column that may be NULL: a number or null.
  void number_or_null(std::string_view key, const plat::SqlQuery& q, int col) {
    q.is_null(col) ? null(key) : number(key, q.integer(col));
  }
  void real_or_null(std::string_view key, const plat::SqlQuery& q, int col) {
    q.is_null(col) ? null(key) : real(key, q.real(col));
  }
  void text_or_null(std::string_view key, const plat::SqlQuery& q, int col) {
    q.is_null(col) ? null(key) : text(key, q.text(col));
  }

 private:
  void name(std::string_view key) {
    if (!first_) out += ',';
    first_ = false;
    if (!key.empty()) {
      out += '"';
      out += key;
      out += "\":";
    }
  }
  bool first_ = true;
};

class Figures {
 public:
  Figures(plat::ReadOnlyDatabase& bbs, plat::ReadOnlyDatabase& transfers) : bbs_(bbs), transfers_(transfers) {}

  // The figures in four shares, each with a pass over all transfers of its
  // own, in the order of the members of the JSON text.
  void of_bbss() {
    bbs_means();
    totals();
    bbs_table();
  }
  void of_calendar() { calendar(); }
  void of_protocols() { protocols(); }
  void of_files() {
    largest();
    files();
  }

  // The members written: "name":value, one after the other.
  const std::string& members() const { return json_.out; }
  int error() const { return error_; }
  const std::string& finding() const { return finding_; }
  int64_t transfers() const { return transfer_count_; }
  int64_t bbss() const { return bbs_count_; }

 private:
  // Runs a query over one file, row by row; after a failure nothing more runs.
  void each(plat::ReadOnlyDatabase& db, const std::string& sql, const std::function<void(plat::SqlQuery&)>& row) {
    if (error_ || !db.is_open()) return;  // a missing file has no rows
    plat::SqlQuery q(db, sql);
    while (q.next()) row(q);
    if (q.error()) {
      error_ = q.error();
      finding_ = q.finding();
    }
  }

  void totals() {
    json_.open('{', "totals");
    json_.number("transfers", transfer_count_);
    json_.number("bbss", bbs_count_);
    json_.number("uploads", totals_.uploads);
    json_.number("downloads", totals_.downloads);
    json_.number("bytesUp", totals_.bytes_up);
    json_.number("bytesDown", totals_.bytes_down);
    json_.number("seconds", totals_.seconds);
    // The days in the order of the calendar, a stored 19yy before 1970
    // being 20yy.
    each(transfers_,
         "SELECT date(min(day)), date(max(day)) FROM (SELECT " + julian_day_sql("ILXFERDATE") +
             " AS day FROM (SELECT DISTINCT ILXFERDATE FROM XferFile WHERE ILXFERDATE > 0))",
         [&](plat::SqlQuery& q) {
           json_.text_or_null("firstDay", q, 0);
           json_.text_or_null("lastDay", q, 1);
         });
    if (!transfers_.is_open()) {
      json_.null("firstDay");
      json_.null("lastDay");
    }
    json_.close('}');
  }

  // The mean throughput of each BBS's stored transfers in each direction,
  // truncated, and its transfers with errors; and from the same groups the
  // totals of all transfers, so that the file is read once for both.
  void bbs_means() {
    each(transfers_,
         "SELECT SBBS_ID, " + kDirection + " AS d, count(*), sum(ILXFERCPS) / count(*), "
         "count(CASE WHEN ILXFERERRORS > 0 THEN 1 END), sum(ILFSIZE), sum(CASE WHEN ILXDURATION > 0 THEN (ILXDURATION - 1) / 100 END) "
         "FROM XferFile GROUP BY SBBS_ID, d",
         [&](plat::SqlQuery& q) {
           Means& m = means_[std::string(q.text(0))];
           const int64_t transfers = q.integer(2);
           m.transfers += transfers;
           m.with_errors += q.integer(4);
           transfer_count_ += transfers;
           totals_.seconds += q.integer(6);
           if (q.text(1) == "U") {
             m.any_up = true, m.cps_up = q.integer(3);
             totals_.uploads += transfers, totals_.bytes_up += q.integer(5);
           }
           if (q.text(1) == "D") {
             m.any_down = true, m.cps_down = q.integer(3);
             totals_.downloads += transfers, totals_.bytes_down += q.integer(5);
           }
         });
    bbs_count_ = static_cast<int64_t>(means_.size());
  }

  // Each BBS's record as the statistics screen shows it, with the mean
  // throughput of its stored transfers in place of the record's mean of
  // every transfer imported (its sum of cps over its count); the busiest
  // first.
  void bbs_table() {
    json_.open('[', "bbs");
    each(bbs_,
         "SELECT SBBS_ID, ILNBRUL, ILNBRDL, CAST(ILBYTESUL AS INTEGER), CAST(ILBYTESDL AS INTEGER), ILERRORSUL, "
         "ILERRORSDL, " +
             total_seconds_sql("TOTXFERDAYSU", "TOTXFERTIMEU", "ILNBRUL") + ", " +
             total_seconds_sql("TOTXFERDAYSD", "TOTXFERTIMED", "ILNBRDL") + ", " +
             date_time_sql("ILLASTDATE", "ILLASTTIME") + ", " + date_time_sql("ILLASTDATEUL", "ILLASTTIMEUL") + ", " +
             date_time_sql("ILLASTDATEDL", "ILLASTTIMEDL") +
             ", SFNAMEUL, SFNAMEDL, CASE WHEN ILBYTESUL > 0 THEN round(ILBYTESDL / ILBYTESUL, 2) END "
             "FROM XferBBS ORDER BY ILBYTESUL + ILBYTESDL DESC, ILNBRUL + ILNBRDL DESC, SBBS_ID",
         [&](plat::SqlQuery& q) {
           const auto found = means_.find(q.text(0));
           const Means m = found == means_.end() ? Means{} : found->second;
           json_.open('{');
           json_.text("id", q.text(0));
           json_.number("uploads", q.integer(1));
           json_.number("downloads", q.integer(2));
           json_.number("bytesUp", q.integer(3));
           json_.number("bytesDown", q.integer(4));
           json_.real_or_null("ratio", q, 14);
           json_.number("errorsUp", q.integer(5));
           json_.number("errorsDown", q.integer(6));
           m.any_up ? json_.number("cpsUp", m.cps_up) : json_.null("cpsUp");
           m.any_down ? json_.number("cpsDown", m.cps_down) : json_.null("cpsDown");
           json_.number("transfers", m.transfers);
           json_.number("withErrors", m.with_errors);
           json_.number("secondsUp", q.integer(7));
           json_.number("secondsDown", q.integer(8));
           json_.text_or_null("last", q, 9);
           json_.text_or_null("lastUp", q, 10);
           json_.text_or_null("lastDown", q, 11);
           json_.text("lastFileUp", q.text(12));
           json_.text("lastFileDown", q.text(13));
           json_.close('}');
         });
    json_.close(']');
  }

  // The spread of each protocol's throughput: the least, the quartiles and
  // the most of its transfers' cps. A quartile is the value of the first
  // transfer in cps order at or past that share of them (the median of
  // four is the second).
  void protocols() {
    json_.open('[', "protocols");
    each(transfers_,
         "WITH h AS (SELECT SPROTOCOL AS p, ILXFERCPS AS c, count(*) AS n FROM XferFile GROUP BY p, c), "
         "r AS (SELECT p, c, sum(n) OVER (PARTITION BY p ORDER BY c) AS upto, sum(n) OVER (PARTITION BY p) AS n "
         "FROM h) "
         "SELECT p, n, min(c), min(CASE WHEN upto * 4 >= n THEN c END), min(CASE WHEN upto * 2 >= n THEN c END), "
         "min(CASE WHEN upto * 4 >= n * 3 THEN c END), max(c) FROM r GROUP BY p ORDER BY 5 DESC, p",
         [&](plat::SqlQuery& q) {
           json_.open('{');
           json_.text("name", q.text(0));
           json_.number("transfers", q.integer(1));
           json_.number("min", q.integer(2));
           json_.number("q1", q.integer(3));
           json_.number("median", q.integer(4));
           json_.number("q3", q.integer(5));
           json_.number("max", q.integer(6));
           json_.close('}');
         });
    json_.close(']');
  }

  // From one grouping by day and hour: the bytes per month, uploads and
  // downloads (a month without transfers is left out: the page fills the
  // gaps), and the transfers by the hour they started and by the day of the
  // week (Sunday first).
  void calendar() {
    struct Month {
      std::string name;
      int64_t up, down;
    };
    std::vector<Month> months;
    std::array<int64_t, 24> hours{};
    std::array<int64_t, 7> weekdays{};
    const std::string day = julian_day_sql("d");
    each(transfers_,
         "WITH dh AS MATERIALIZED (SELECT ILXFERDATE AS d, "
         "CASE WHEN ILXFERTIME > 0 THEN (ILXFERTIME - 1) / 360000 END AS h, count(*) AS n, "
         "total(CASE " + kDirection + " WHEN 'U' THEN ILFSIZE END) AS up, "
         "total(CASE " + kDirection + " WHEN 'D' THEN ILFSIZE END) AS down FROM XferFile GROUP BY +d, h) "
         "SELECT * FROM (SELECT 0, strftime('%Y-%m', " + day + ") AS m, total(up), total(down) FROM dh "
         "WHERE d > 0 GROUP BY m ORDER BY m) "
         "UNION ALL SELECT 1, h, sum(n), 0 FROM dh WHERE h BETWEEN 0 AND 23 GROUP BY h "
         "UNION ALL SELECT 2, CAST(strftime('%w', " + day + ") AS INTEGER) AS w, sum(n), 0 FROM dh "
         "WHERE d > 0 GROUP BY w",
         [&](plat::SqlQuery& q) {
           const auto at = static_cast<std::size_t>(q.integer(1));
           switch (q.integer(0)) {
             case 0:
               months.push_back({std::string(q.text(1)), static_cast<int64_t>(q.real(2)),
                                 static_cast<int64_t>(q.real(3))});
               break;
             case 1: hours[at] = q.integer(2); break;
             default: weekdays[at % 7] = q.integer(2);
           }
         });
    json_.open('[', "months");
    for (const Month& m : months) {
      json_.open('{');
      json_.text("month", m.name);
      json_.number("up", m.up);
      json_.number("down", m.down);
      json_.close('}');
    }
    json_.close(']');
    json_.open('[', "hours");
    for (int64_t n : hours) json_.number({}, n);
    json_.close(']');
    json_.open('[', "weekdays");
    for (int64_t n : weekdays) json_.number({}, n);
    json_.close(']');
  }

  void largest() {
    json_.open('[', "largest");
    each(transfers_,
         "SELECT SBBS_ID, S12FNAME, " + kDirection + ", ILFSIZE, " + date_time_sql("ILXFERDATE", "ILXFERTIME") +
             ", ILXFERCPS FROM XferFile ORDER BY ILFSIZE DESC, recno LIMIT " + std::to_string(kLargestTransfers),
         [&](plat::SqlQuery& q) {
           json_.open('{');
           json_.text("bbs", q.text(0));
           json_.text("file", q.text(1));
           json_.text("direction", q.text(2));
           json_.number("size", q.integer(3));
           json_.text_or_null("started", q, 4);
           json_.number("cps", q.integer(5));
           json_.close('}');
         });
    json_.close(']');
  }

  // The files transferred most often, and those transferred with more than
  // one BBS, with the BBSs.
  void files() {
    struct File {
      std::string name, bbss;  // the BBSs one to a line
      int64_t transfers, bbs_count;
    };
    std::vector<File> lists[2];  // the most transferred, those of several BBSs
    // Both lists from one pass that groups the names as the key of files
    // compares them (by the key function's bytes of the name alone). The
    // BBSs only of the files listed, each from its range of the file key's
    // index, whose values are the key function over the key's fields: from
    // the name alone up to the name and a direction above every one-byte one.
    each(transfers_,
         "WITH f AS MATERIALIZED (SELECT S12FNAME AS file, count(*) AS n, count(DISTINCT SBBS_ID) AS b "
         "FROM XferFile GROUP BY padded_key(S12FNAME)) "
         "SELECT * FROM (SELECT 0, file, n, b, '' FROM f ORDER BY n DESC, file LIMIT " +
             std::to_string(kMostTransferredFiles) +
             ") UNION ALL SELECT * FROM (SELECT 1, file, n, b, (SELECT group_concat(bbs, char(10)) FROM "
             "(SELECT DISTINCT SBBS_ID AS bbs FROM XferFile WHERE padded_key(S12FNAME, S1XFERTYPE, SBBS_ID, "
             "ILXFERDATE, ILXFERTIME) BETWEEN padded_key(top.file) AND padded_key(top.file, x'FFFF') ORDER BY 1)) "
             "FROM (SELECT * FROM f WHERE b > 1 ORDER BY b DESC, n DESC, file LIMIT " +
             std::to_string(kFilesOfSeveralBbss) + ") AS top ORDER BY b DESC, n DESC, file)",
         [&](plat::SqlQuery& q) {
           lists[q.integer(0) == 0 ? 0 : 1].push_back(
               {std::string(q.text(1)), std::string(q.text(4)), q.integer(2), q.integer(3)});
         });
    // The list of the files of several BBSs names them.
    const char* keys[] = {"mostTransferred", "severalBbss"};
    for (int list = 0; list < 2; ++list) {
      json_.open('[', keys[list]);
      for (const File& f : lists[list]) {
        json_.open('{');
        json_.text("file", f.name);
        json_.number("transfers", f.transfers);
        json_.number("bbss", f.bbs_count);
        if (list == 1) {
          json_.open('[', "names");
          const std::string_view names = f.bbss;
          for (std::size_t from = 0; from <= names.size();) {
            const std::size_t end = std::min(names.find('\n', from), names.size());
            json_.text({}, names.substr(from, end - from));
            from = end + 1;
          }
          json_.close(']');
        }
        json_.close('}');
      }
      json_.close(']');
    }
  }

  struct Means {
    int64_t cps_up = 0, cps_down = 0, with_errors = 0, transfers = 0;
    bool any_up = false, any_down = false;
  };

  struct Totals {
    int64_t uploads = 0, downloads = 0, bytes_up = 0, bytes_down = 0, seconds = 0;
  };

  plat::ReadOnlyDatabase& bbs_;
  plat::ReadOnlyDatabase& transfers_;
  std::map<std::string, Means, std::less<>> means_;
  Totals totals_;
  Json json_;
  int64_t transfer_count_ = 0, bbs_count_ = 0;
  int error_ = 0;
  std::string finding_;
};

}  // namespace

ReportFigures report_figures(plat::ReadOnlyDatabase& bbs, plat::ReadOnlyDatabase& transfers) {
  // Each share of the figures reads the transfers on a connection of its
  // own in a thread of its own, so that their passes run at the same time;
  // a share without a connection or a thread of its own runs in this one,
  // on the first connection or its own.
  void (*const jobs[])(Figures&) = {[](Figures& f) { f.of_bbss(); }, [](Figures& f) { f.of_calendar(); },
                                    [](Figures& f) { f.of_protocols(); }, [](Figures& f) { f.of_files(); }};
  constexpr std::size_t kShares = std::size(jobs);
  plat::ReadOnlyDatabase others[kShares - 1];  // the connections of the shares after the first
  std::vector<Figures> shares = {{bbs, transfers}};
  for (plat::ReadOnlyDatabase& other : others)
    shares.emplace_back(bbs, other.open_beside(transfers) == plat::kNoError ? other : transfers);
  {
    std::vector<std::jthread> threads;
    std::vector<std::size_t> here = {0};
    for (std::size_t i = 1; i < kShares; ++i) {
      try {
        if (others[i - 1].is_open()) {
          threads.emplace_back(jobs[i], std::ref(shares[i]));
          continue;
        }
      } catch (const std::system_error&) {  // no thread to be had
      }
      here.push_back(i);
    }
    for (std::size_t i : here) jobs[i](shares[i]);
  }
  ReportFigures figures{"{", shares[0].transfers(), shares[0].bbss(), 0, {}};
  for (const Figures& share : shares) {
    if (share.error()) {
      figures.error = share.error();
      figures.finding = share.finding();
      figures.json.clear();
      return figures;
    }
    if (figures.json.size() > 1) figures.json += ',';
    figures.json += share.members();
  }
  figures.json += '}';
  return figures;
}
