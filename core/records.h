// The data files, their record buffers and the globals shared by several
// procedures. Each file has exactly one record buffer for the whole program.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/fixed_string.h"
#include "platform/keyed/keyed_file.h"

using plat::FixedString;

// SQL that reads the files' values, for the readable views and the report.
// A Date value counts days from 28 December 1800; a Time value is
// hundredths of a second since midnight, plus one; 0 is none in both.
//
// The log's two-digit years are stored as 19yy, as the duplicate test and
// the screens need them; no transfer predates 1970, so these read a stored
// year before 1970 as a century later: a transfer of 12/20/26 reads
// 2026-12-20, after 1999.
//
// The Julian day of a Date value column (test the column for 0 first).
std::string julian_day_sql(const std::string& date);
// Whether a transfer type column is an upload, as the screens read it: "U"
// or "u"; anything else, a blank type too, is a download.
std::string upload_sql(const std::string& type);
// "YYYY-MM-DD HH:MM:SS" of a Date and a Time column; NULL for no date.
std::string date_time_sql(const std::string& date, const std::string& time);
// The seconds of a total time kept as whole days and a rest in the Time
// value form, summed over count durations.
std::string total_seconds_sql(const char* days, const char* rest, const char* count);

#pragma pack(push, 1)

// One record per BBS, with running statistics of its transfers (128 bytes).
struct XferBBSRecord {
  int32_t ILUNIQUE;           // unique number from NEXTNDX
  FixedString<15> SBBS_ID;    // BBS identifier; the file's key field
  uint8_t BBTAG;              // tag flag (never set)
  int16_t ISPURGEDAYS;        // reserved (always 0)
  int32_t ILLASTDATE;         // latest transfer, either direction
  int32_t ILLASTTIME;
  int32_t ILLASTDATEUL;       // latest upload date
  int32_t ILLASTDATEDL;       // latest download date
  int32_t ILLASTTIMEUL;       // latest upload time
  int32_t ILLASTTIMEDL;       // latest download time
  FixedString<13> SFNAMEUL;   // file of the upload processed last
  FixedString<13> SFNAMEDL;   // file of the download processed last
  int32_t ILNBRUL;            // number of uploads
  int32_t ILNBRDL;            // number of downloads
  double ILBYTESUL;           // total bytes uploaded (a floating-point total)
  double ILBYTESDL;           // total bytes downloaded
  int32_t ILERRORSUL;
  int32_t ILERRORSDL;
  int32_t CPS_UL;             // mean throughput of uploads (see BbsColumns)
  int32_t CPS_DL;
  int32_t TOTXFERDAYSU;       // whole days of total upload time
  int32_t TOTXFERDAYSD;
  int32_t TOTXFERTIMEU;       // rest of the total upload time, Time value form
  int32_t TOTXFERTIMED;

  static constexpr int KPRIMARY = 0;  // SBBS_ID, unique
  static constexpr int KTAGGED = 1;   // BBTAG, duplicates allowed
};

// Kept in the BBS file beside each record's fields (XferBBS.extra()): the
// sums of the throughputs of the uploads and of the downloads counted in
// ILNBRUL and ILNBRDL, of which CPS_UL and CPS_DL are the means.
namespace BbsColumns {
constexpr int CPS_SUM_UL = 0, CPS_SUM_DL = 1;
}

// One record per file transfer taken from the log (74 bytes).
struct XferFileRecord {
  int32_t ILUNIQUE;           // unique number from NEXTNDX
  FixedString<15> SBBS_ID;    // BBS of the transfer
  FixedString<12> S12FNAME;   // file name (DOS 8.3)
  int32_t ILFSIZE;            // bytes
  FixedString<1> S1XFERTYPE;  // "U" upload, "D" download
  int32_t ILXFERDATE;         // Date value
  int32_t ILXFERTIME;         // Time value
  int32_t ILXDURATION;        // Time value form
  int32_t ILXFERCPS;          // characters per second
  int32_t ILXFERERRORS;
  FixedString<15> SPROTOCOL;
  FixedString<1> SCONFPREFIX; // the group GCONFERENCE holds only this field
  uint8_t IBRECTYPE;          // record-type code of the log line
  uint8_t BBTAG;              // tag flag (never set)

  static constexpr int KBBSACT = 0;       // SBBS_ID, S12FNAME, S1XFERTYPE, date, time; unique
  static constexpr int KFILACTIVITY = 1;  // S12FNAME, S1XFERTYPE, SBBS_ID, date, time; unique
  static constexpr int KBATCH = 2;        // ILXFERDATE, duplicates allowed
  static constexpr int KTAGGED = 3;       // BBTAG, duplicates allowed
};

// The one record of the counter file (8 bytes).
struct NdxCtrlRecord {
  int32_t ILPREVNDX;  // the number handed out last
  int32_t ILNEXTNDX;  // the number the next call hands out
};

#pragma pack(pop)

static_assert(sizeof(XferBBSRecord) == 128);
static_assert(sizeof(XferFileRecord) == 74);
static_assert(sizeof(NdxCtrlRecord) == 8);

extern XferBBSRecord BBS;
extern XferFileRecord FIL;
extern NdxCtrlRecord NDX;

extern plat::KeyedFile XferBBS;   // ".\XferBBS.DAT"
extern plat::KeyedFile XferFile;  // ".\XferFile.DAT"
extern plat::KeyedFile NDX_CTRL;  // "NDX_CTRL"

// Globals shared by several procedures.
extern int16_t RecordAction;          // 0 none or done, 1 add, 2 change, 3 delete, 4 view
extern FixedString<52> StatusText;    // trail of open screens on the status line
extern FixedString<30> MessageText;   // message line of lists and forms
extern uint8_t ExportDone;            // set by OEXPORT, tested and cleared by MEXPORT

namespace RecordActions {
constexpr int16_t None = 0, Add = 1, Change = 2, Delete = 3, View = 4;
}
