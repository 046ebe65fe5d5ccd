// The figures of tally --report, computed with SQL over the two data files:
// aggregates only, the lists capped, so that the page stays small however
// long the history. They come as one JSON text that the page's script
// draws from; every text in it is UTF-8, with <, > and & escaped, so that
// it can stand inside a script element as it is.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyed/sql_query.h"

// The longest lists of files the figures carry.
constexpr int kLargestTransfers = 20;
constexpr int kMostTransferredFiles = 20;
constexpr int kFilesOfSeveralBbss = 50;

struct ReportFigures {
  std::string json;
  int64_t transfers = 0, bbss = 0;
  int error = 0;         // the error code of a failed query, 0 when all ran
  std::string finding;   // SQLite's words for it
};

// bbs: XferBBS.DAT, transfers: XferFile.DAT, both open. The transfers are
// read in shares at the same time, each on a connection of its own opened
// beside transfers (ReadOnlyDatabase::open_beside) in a thread of its own.
ReportFigures report_figures(plat::ReadOnlyDatabase& bbs, plat::ReadOnlyDatabase& transfers);
