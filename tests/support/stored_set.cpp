/*
 * Turns the data files of a directory into text or numbers through sql_rows(), which opens each
 * file afresh, so a result shows what is stored at the time of the call. Rows are put in order by
 * the queries or by sorting.
 */
#include "support/stored_set.h"

#include <algorithm>
#include <sstream>

#include "support/sql_rows.h"

std::string stored_transfers(const std::string& dir) {
  return sql_rows(dir + "/XferFile.DAT",
                  "SELECT SBBS_ID, S12FNAME, S1XFERTYPE, ILXFERDATE, ILXFERTIME, ILFSIZE, ILXDURATION, ILXFERCPS, "
                  "ILXFERERRORS, SPROTOCOL, SCONFPREFIX, IBRECTYPE, BBTAG FROM XferFile ORDER BY 1, 2, 3, 4, 5");
}

std::string bbs_statistics(const std::string& dir) {
  return sql_rows(dir + "/XferBBS.DAT",
                  "SELECT SBBS_ID, BBTAG, ISPURGEDAYS, ILLASTDATE, ILLASTTIME, ILLASTDATEUL, ILLASTDATEDL, "
                  "ILLASTTIMEUL, ILLASTTIMEDL, SFNAMEUL, SFNAMEDL, ILNBRUL, ILNBRDL, ILBYTESUL, ILBYTESDL, "
                  "ILERRORSUL, ILERRORSDL, CPS_UL, CPS_DL, TOTXFERDAYSU, TOTXFERDAYSD, TOTXFERTIMEU, TOTXFERTIMED "
                  "FROM XferBBS ORDER BY SBBS_ID");
}

std::string whole_data_file(const std::string& path) {
  std::string out = sql_rows(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  std::istringstream tables(sql_rows(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
  // The name heads its table's rows, so equal rows in different tables remain distinct.
  for (std::string table; std::getline(tables, table);)
    out += table + ":\n" + sql_rows(path, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
  return out;
}

std::vector<int64_t> unique_numbers(const std::string& dir) {
  std::vector<int64_t> numbers;
  for (const char* file : {"XferFile", "XferBBS"}) {
    std::istringstream rows(sql_rows(dir + "/" + file + ".DAT", std::string("SELECT ILUNIQUE FROM ") + file));
    // An error text is not a number, so std::stoll throws and an unreadable file cannot pass as
    // one without records.
    for (std::string row; std::getline(rows, row);) numbers.push_back(std::stoll(row));
  }
  // Repeats are kept: 5 and 9 from one file and 5 from the other give 5, 5, 9.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

int64_t next_number(const std::string& dir) {
  const std::string row = sql_rows(dir + "/NDX_CTRL", "SELECT ILNEXTNDX FROM NDX_CTRL WHERE recno = 1");
  // The row ends with a line feed, where std::stoll stops. No record 1 gives an empty text, and so
  // 0.
  return row.empty() || row.starts_with("error") ? 0 : std::stoll(row);
}
