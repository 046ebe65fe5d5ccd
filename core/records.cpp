#include "core/records.h"

#include <bit>
#include <cstddef>
#include <string>

#include "core/fresh_state.h"
#include "core/rebuild_mark.h"
#include "platform/files/own_files.h"

// The record buffers are the files' byte images: LONG and SHORT are stored
// least significant byte first, as this machine keeps them.
static_assert(std::endian::native == std::endian::little);

namespace {

using plat::FieldDef;
using plat::FieldType;
using plat::FileDef;

// The views for people reading a file with the sqlite3 shell: readable
// names, ISO dates and times, durations in seconds, directions in words (as
// the screens read them: an upload is "U" or "u", anything else, a blank
// type too, a download).

// A duration: it carries the extra hundredth of the Time value form.
std::string seconds(const std::string& hundredths) {
  return "CASE WHEN " + hundredths + " > 0 THEN (" + hundredths + " - 1) / 100 END";
}

const std::string kTransfersView =
    "CREATE VIEW transfers AS SELECT SBBS_ID AS bbs, S12FNAME AS file, "
    "CASE WHEN " + upload_sql("S1XFERTYPE") + " THEN 'upload' ELSE 'download' END AS direction, "
    "ILFSIZE AS size, ILXFERCPS AS cps, ILXFERERRORS AS errors, SPROTOCOL AS protocol, " +
    date_time_sql("ILXFERDATE", "ILXFERTIME") + " AS started, " + seconds("ILXDURATION") +
    " AS duration FROM XferFile";

const std::string kStatisticsView =
    "CREATE VIEW bbs_statistics AS SELECT SBBS_ID AS bbs, ILNBRUL AS uploads, ILNBRDL AS downloads, "
    "CAST(ILBYTESUL AS INTEGER) AS upload_bytes, CAST(ILBYTESDL AS INTEGER) AS download_bytes, "
    "ILERRORSUL AS upload_errors, "
    "ILERRORSDL AS download_errors, CPS_UL AS upload_cps, CPS_DL AS download_cps, " +
    total_seconds_sql("TOTXFERDAYSU", "TOTXFERTIMEU", "ILNBRUL") + " AS upload_seconds, " +
    total_seconds_sql("TOTXFERDAYSD", "TOTXFERTIMED", "ILNBRDL") + " AS download_seconds, " +
    date_time_sql("ILLASTDATE", "ILLASTTIME") + " AS last_transfer, " +
    date_time_sql("ILLASTDATEUL", "ILLASTTIMEUL") + " AS last_upload, " +
    date_time_sql("ILLASTDATEDL", "ILLASTTIMEDL") + " AS last_download, SFNAMEUL AS last_upload_file, "
    "SFNAMEDL AS last_download_file FROM XferBBS";

#define FIELD(Record, name, type) \
  FieldDef { #name, offsetof(Record, name), FieldType::type, sizeof(Record::name) }

const FileDef kXferBBS{
    "XferBBS",
    sizeof(XferBBSRecord),
    {
        FIELD(XferBBSRecord, ILUNIQUE, Long),        // 0
        FIELD(XferBBSRecord, SBBS_ID, String),       // 1
        FIELD(XferBBSRecord, BBTAG, Byte),           // 2
        FIELD(XferBBSRecord, ISPURGEDAYS, Short),
        FIELD(XferBBSRecord, ILLASTDATE, Long),
        FIELD(XferBBSRecord, ILLASTTIME, Long),
        FIELD(XferBBSRecord, ILLASTDATEUL, Long),
        FIELD(XferBBSRecord, ILLASTDATEDL, Long),
        FIELD(XferBBSRecord, ILLASTTIMEUL, Long),
        FIELD(XferBBSRecord, ILLASTTIMEDL, Long),
        FIELD(XferBBSRecord, SFNAMEUL, String),
        FIELD(XferBBSRecord, SFNAMEDL, String),
        FIELD(XferBBSRecord, ILNBRUL, Long),
        FIELD(XferBBSRecord, ILNBRDL, Long),
        FIELD(XferBBSRecord, ILBYTESUL, Real),
        FIELD(XferBBSRecord, ILBYTESDL, Real),
        FIELD(XferBBSRecord, ILERRORSUL, Long),
        FIELD(XferBBSRecord, ILERRORSDL, Long),
        FIELD(XferBBSRecord, CPS_UL, Long),
        FIELD(XferBBSRecord, CPS_DL, Long),
        FIELD(XferBBSRecord, TOTXFERDAYSU, Long),
        FIELD(XferBBSRecord, TOTXFERDAYSD, Long),
        FIELD(XferBBSRecord, TOTXFERTIMEU, Long),
        FIELD(XferBBSRecord, TOTXFERTIMED, Long),
    },
    {
        {"KPRIMARY", {1}, true},  // SBBS_ID
        {"KTAGGED", {2}, false},  // BBTAG
    },
    {kStatisticsView},
    // A file made before the sums were kept starts from the best figure it
    // holds, the mean times the count.
    {
        {"CPS_SUM_UL", "CPS_UL * ILNBRUL"},  // BbsColumns::CPS_SUM_UL
        {"CPS_SUM_DL", "CPS_DL * ILNBRDL"},
    },
};

const FileDef kXferFile{
    "XferFile",
    sizeof(XferFileRecord),
    {
        FIELD(XferFileRecord, ILUNIQUE, Long),      // 0
        FIELD(XferFileRecord, SBBS_ID, String),     // 1
        FIELD(XferFileRecord, S12FNAME, String),    // 2
        FIELD(XferFileRecord, ILFSIZE, Long),       // 3
        FIELD(XferFileRecord, S1XFERTYPE, String),  // 4
        FIELD(XferFileRecord, ILXFERDATE, Long),    // 5
        FIELD(XferFileRecord, ILXFERTIME, Long),    // 6
        FIELD(XferFileRecord, ILXDURATION, Long),
        FIELD(XferFileRecord, ILXFERCPS, Long),
        FIELD(XferFileRecord, ILXFERERRORS, Long),
        FIELD(XferFileRecord, SPROTOCOL, String),
        FIELD(XferFileRecord, SCONFPREFIX, String),
        FIELD(XferFileRecord, IBRECTYPE, Byte),
        FIELD(XferFileRecord, BBTAG, Byte),         // 13
    },
    {
        // The list of one BBS counts its transfers over this key's range.
        {"KBBSACT", {1, 2, 4, 5, 6}, true},                    // BBS, file, direction, date, time
        {"KFILACTIVITY", {2, 4, 1, 5, 6}, true, false, true},  // file, direction, BBS, date, time
        // No screen reads by date or by tag: their indexes wait for the
        // first read.
        {"KBATCH", {5}, false, true},                          // date
        {"KTAGGED", {13}, false, true},                        // BBTAG
    },
    {kTransfersView},
};

const FileDef kNdxCtrl{
    "NDX_CTRL",
    sizeof(NdxCtrlRecord),
    {
        FIELD(NdxCtrlRecord, ILPREVNDX, Long),
        FIELD(NdxCtrlRecord, ILNEXTNDX, Long),
    },
    {},
};

#undef FIELD

template <std::size_t N>
constexpr FixedString<N> blanks() {
  FixedString<N> s{};
  for (char& c : s.data) c = ' ';
  return s;
}

}  // namespace

std::string date_time_sql(const std::string& date, const std::string& time) {
  return "CASE WHEN " + date + " > 0 THEN datetime(" + julian_day_sql(date) + ", '+' || (max(" + time +
         " - 1, 0) / 100) || ' seconds') END";
}

// Whole days plus the rest, less the extra hundredth of each of the count's
// durations.
std::string total_seconds_sql(const char* days, const char* rest, const char* count) {
  return "(" + std::string(days) + " * 86400 + (" + rest + " - " + count + ") / 100)";
}

std::string upload_sql(const std::string& type) { return "upper(" + type + ") = 'U'"; }

std::string julian_day_sql(const std::string& date) {
  constexpr int32_t first_day_of_1970 = 61730;  // the Date value of 1 January 1970
  return "julianday(julianday('1800-12-28') + " + date + ", CASE WHEN " + date + " < " +
         std::to_string(first_day_of_1970) + " THEN '+100 years' ELSE '+0 years' END)";
}

// Aligned, so that the fields at naturally aligned offsets are.
alignas(8) XferBBSRecord BBS;
alignas(8) XferFileRecord FIL;
alignas(8) NdxCtrlRecord NDX;

plat::KeyedFile XferBBS(kXferBBS, &BBS, ".\\XferBBS.DAT");
plat::KeyedFile XferFile(kXferFile, &FIL, ".\\XferFile.DAT");
plat::KeyedFile NDX_CTRL(kNdxCtrl, &NDX, "NDX_CTRL");

namespace {
// The buffers start cleared, as before every new record.
void clear_buffers() {
  XferBBS.clear();
  XferFile.clear();
  NDX_CTRL.clear();
}
const struct ClearedAtStart {
  ClearedAtStart() { clear_buffers(); }
} cleared_at_start;

// The files whose history the program keeps, the log while an import reads
// it under another name, the directory's marker and the mark of a rebuild
// not finished: no text file, printer or report is ever one of them under
// another name.
const plat::OwnFiles own_files({XferBBS.name(), XferFile.name(), NDX_CTRL.name(), "TRANSFER.001",
                                "TRANSFER.LOG", "TRANSFER.LOG.importing", "TALLY.CFG", kRebuildMark});
}  // namespace

int16_t RecordAction = RecordActions::None;
FixedString<52> StatusText = blanks<52>();
FixedString<30> MessageText = blanks<30>();
uint8_t ExportDone = 0;

void reset_records() {
  clear_buffers();
  RecordAction = RecordActions::None;
  StatusText = blanks<52>();
  MessageText = blanks<30>();
  ExportDone = 0;
}
