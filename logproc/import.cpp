#include "logproc/import.h"

#include <optional>
#include <string>

#include "core/chkerr.h"
#include "core/nextndx.h"
#include "core/records.h"
#include "logproc/counter_text.h"
#include "logproc/log_format.h"
#include "logproc/readcfg.h"
#include "platform/error.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/stop.h"
#include "platform/text_file.h"
#include "platform/values.h"
#include "platform/window.h"

namespace {

constexpr int32_t kOneDay = 8'640'000;  // a day in Time value form
// Lines between two looks for a stop request: cheap, and still between
// lines.
constexpr int kStopPollLines = 64;

// The progress window and its five counters.
class ImportWindow {
 public:
  explicit ImportWindow(std::string_view log_name) : w_(7, 44, 16, 37, 0x13) {
    w_.box(1, 1, 15, 35, plat::Frame::Double, 0x17);
    w_.fill(2, 2, 14, 34, 0x13);
    w_.separator(7, 1, 35, plat::Frame::Single, plat::Frame::Double, 0x17);
    w_.drop_shadow(1, 1, 15, 35);
    w_.text(3, 7, "Processing", 0x1E);
    w_.text(3, 18, plat::pad(log_name, 12), 0x1E);
    w_.text(5, 11, "Please wait ...", 0x9E);
    w_.text(8, 15, "Record:");
    w_.text(9, 12, "New BBS's:");
    w_.text(10, 7, "New Transfer's:");
    w_.text(11, 11, "Duplicates:");
    w_.text(12, 13, "Filtered:");
    w_.text(14, 7, "[ESC] = Stop Processing", 0x1A);
  }

  // Draws the counters that changed since the last call (all at the first).
  void show(const ImportCounts& c) {
    const int32_t values[] = {c.read, c.new_bbs, c.new_transfers, c.duplicates, c.filtered};
    for (int i = 0; i < 5; ++i) {
      if (shown_[i] == values[i]) continue;
      w_.text(8 + i, 23, counter_text(values[i]), 0x1F);
      shown_[i] = values[i];
    }
    plat::refresh_throttled();
  }

 private:
  plat::Window w_;
  int32_t shown_[5] = {-1, -1, -1, -1, -1};  // counts are never negative: all drawn at first
};

// The mean throughput of a BBS's transfers in one direction: the sum of
// their throughputs, kept in 64 bits beside the record, over their count,
// truncated toward zero. A mean worked out afresh from the exact sum at
// every transfer never drifts, as a running mean of truncated means would.
int sum_column(bool upload) { return upload ? BbsColumns::CPS_SUM_UL : BbsColumns::CPS_SUM_DL; }

int32_t mean_of(int64_t sum, int32_t count) { return static_cast<int32_t>(sum / int64_t{count}); }

// A sum in a 32-bit field wraps as it does in 32 bits.
int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool later(int32_t date, int32_t time, int32_t than_date, int32_t than_time) {
  return date > than_date || (date == than_date && time > than_time);
}

// One direction's statistics of a BBS record, copied out of the packed
// record so that it can be worked on, and copied back.
struct Direction {
  int32_t last_date, last_time;
  std::string file_name;
  int32_t count;
  double bytes;
  int32_t errors, cps, time_total, days_total;
};

Direction load(const XferBBSRecord& b, bool upload) {
  if (upload)
    return {b.ILLASTDATEUL, b.ILLASTTIMEUL, std::string(b.SFNAMEUL.view()), b.ILNBRUL,
            b.ILBYTESUL,    b.ILERRORSUL,   b.CPS_UL,   b.TOTXFERTIMEU, b.TOTXFERDAYSU};
  return {b.ILLASTDATEDL, b.ILLASTTIMEDL, std::string(b.SFNAMEDL.view()), b.ILNBRDL,
          b.ILBYTESDL,    b.ILERRORSDL,   b.CPS_DL,   b.TOTXFERTIMED, b.TOTXFERDAYSD};
}

void store(XferBBSRecord& b, bool upload, const Direction& d) {
  if (upload) {
    b.ILLASTDATEUL = d.last_date, b.ILLASTTIMEUL = d.last_time, b.SFNAMEUL = d.file_name;
    b.ILNBRUL = d.count, b.ILBYTESUL = d.bytes, b.ILERRORSUL = d.errors, b.CPS_UL = d.cps;
    b.TOTXFERTIMEU = d.time_total, b.TOTXFERDAYSU = d.days_total;
  } else {
    b.ILLASTDATEDL = d.last_date, b.ILLASTTIMEDL = d.last_time, b.SFNAMEDL = d.file_name;
    b.ILNBRDL = d.count, b.ILBYTESDL = d.bytes, b.ILERRORSDL = d.errors, b.CPS_DL = d.cps;
    b.TOTXFERTIMED = d.time_total, b.TOTXFERDAYSD = d.days_total;
  }
}

// Creates the BBS record of a stored transfer's BBS, missing so far.
void create_bbs(ImportCounts& c) {
  ++c.new_bbs;
  plat::sound(200, 4);
  BBS.ILUNIQUE = NEXTNDX();
  BBS.ILLASTDATE = FIL.ILXFERDATE;
  BBS.ILLASTTIME = FIL.ILXFERTIME;
  const Direction d{FIL.ILXFERDATE, FIL.ILXFERTIME, std::string(FIL.S12FNAME.view()),
                    1, static_cast<double>(FIL.ILFSIZE), FIL.ILXFERERRORS, FIL.ILXFERCPS,
                    FIL.ILXDURATION, 0};
  const bool upload = FIL.S1XFERTYPE == "U";
  store(BBS, upload, d);
  XferBBS.set_extra(sum_column(upload), FIL.ILXFERCPS);
  XferBBS.set_extra(sum_column(!upload), 0);
  XferBBS.add();
}

// Adds a stored transfer to its BBS's running statistics.
void update_bbs() {
  if (later(FIL.ILXFERDATE, FIL.ILXFERTIME, BBS.ILLASTDATE, BBS.ILLASTTIME)) {
    BBS.ILLASTDATE = FIL.ILXFERDATE;
    BBS.ILLASTTIME = FIL.ILXFERTIME;
  }
  const bool upload = FIL.S1XFERTYPE == "U";
  Direction d = load(BBS, upload);
  if (later(FIL.ILXFERDATE, FIL.ILXFERTIME, d.last_date, d.last_time)) {
    d.last_date = FIL.ILXFERDATE;
    d.last_time = FIL.ILXFERTIME;
  }
  const int64_t sum = XferBBS.extra(sum_column(upload)) + FIL.ILXFERCPS;
  d.file_name = FIL.S12FNAME.view();
  ++d.count;
  d.cps = mean_of(sum, d.count);
  XferBBS.set_extra(sum_column(upload), sum);
  d.bytes += FIL.ILFSIZE;
  d.errors = wrapping_add(d.errors, FIL.ILXFERERRORS);
  d.time_total += FIL.ILXDURATION;
  while (d.time_total > kOneDay) {
    d.time_total -= kOneDay;
    ++d.days_total;
  }
  store(BBS, upload, d);
  XferBBS.put();
}

// The statistics step for a transfer just stored.
void update_statistics(ImportCounts& c) {
  XferBBS.clear();
  BBS.SBBS_ID = FIL.SBBS_ID.view();
  XferBBS.get(BBS.KPRIMARY);
  switch (plat::error_code()) {
    case plat::kRecordNotFound: create_bbs(c); break;
    case plat::kNoError: update_bbs(); break;
    default: break;  // held by another program, or unreadable: skipped
  }
}

// Files one log line: a number is drawn for it before it is classified.
void process_line(const std::string& buffer, ImportCounts& c) {
  XferFile.clear();
  bool parsed = false;
  FIL.ILUNIQUE = NEXTNDX();
  FIL.IBRECTYPE = static_cast<uint8_t>(REC_ID(buffer));
  if (FIL.IBRECTYPE == 1) parsed = take_transfer_line(buffer, FIL);
  if (!parsed) {
    ++c.filtered;
    return;
  }
  bool stored = false;
  XferFile.add();
  switch (plat::error_code()) {
    case plat::kNoError:
      ++c.new_transfers;
      stored = true;
      break;
    case plat::kDuplicateKey:
      ++c.duplicates;
      plat::sounds({{200, 4}, {0, 2}, {200, 4}});
      break;
    case plat::kAccessDenied:
      CHKERR();
      break;
    default:
      break;
  }
  if (stored) update_statistics(c);
}

// The stop box with the current error: "ERROR() 5 ACCESS DENIED".
void stop_with_error() {
  plat::stop("ERROR() " + std::to_string(plat::error_code()) + " " + plat::error_text());
}

// The archive could not be opened, created or written: the log must stay.
void archive_failed(plat::TextFile& archive, bool& stop) {
  stop_with_error();
  stop = true;
  archive.close();
}

// The full screen's import: the progress window, Esc from the keyboard.
class WindowObserver : public ImportObserver {
 public:
  void begin(std::string_view log_name, const ImportCounts& c) override {
    window_.emplace(log_name);
    window_->show(c);
  }
  void started() override { plat::discard_keys(); }
  void show(const ImportCounts& c) override { window_->show(c); }
  bool stop_requested() override {
    if (!plat::key_waiting()) return false;
    if (plat::read_key() == plat::key::Esc) return true;
    plat::discard_keys();
    return false;
  }
  // The final counts stay in view, before the window closes, while the end
  // sound lasts.
  void finish(const ImportCounts&) override { plat::hold(10 + 8 + 10); }

 private:
  std::optional<ImportWindow> window_;
};

}  // namespace

ImportEnd import_log(const ImportSource& source, ImportObserver& observer, ImportCounts& c) {
  const std::string& log_name = source.log;
  if (!FILEEXIST(log_name)) return ImportEnd::NoLog;

  bool stop = false;
  c = {};
  observer.begin(log_name, c);

  plat::TextFile archive(source.archive);
  if (!source.archive.empty()) {
    archive.open();
    if (plat::error_code() == plat::kFileNotFound) archive.create();
    if (plat::error_code() != plat::kNoError) archive_failed(archive, stop);
  }

  plat::TextFile log(log_name);
  log.open(plat::TextFile::Access::ReadOnly);
  // Not reported, but a log that could not be read is not deleted either.
  if (plat::error_code() != plat::kNoError) stop = true;
  plat::sound(4000, 10);
  observer.started();
  XferBBS.stream();
  XferFile.stream();

  while (!log.at_end()) {
    if (c.read % kStopPollLines == 0 && observer.stop_requested()) {
      plat::sounds({{2000, 10}, {0, 5}, {1000, 10}});
      stop = true;
      break;
    }
    log.next();
    ++c.read;
    if (archive.is_open()) {
      archive.append(log.line());
      if (plat::error_code() != plat::kNoError) archive_failed(archive, stop);
    }
    process_line(log.record(), c);
    observer.show(c);
  }
  if (log.read_failed()) {
    // The rest of the log could not be read: it stays for the next start.
    plat::set_error(plat::kDiskError);
    stop_with_error();
    stop = true;
  }

  // The log goes only when every transfer is on disk and the archive holds
  // every line, so that no line is ever lost.
  XferBBS.flush();
  int flushed = plat::error_code();
  XferFile.flush();
  if (flushed == plat::kNoError) flushed = plat::error_code();
  if (flushed != plat::kNoError) {
    plat::set_error(flushed);
    stop_with_error();
    stop = true;
  }
  if (archive.is_open()) {
    archive.close();
    if (plat::error_code() != plat::kNoError) archive_failed(archive, stop);
  }
  log.close();
  plat::sounds({{4000, 10}, {0, 8}, {4000, 10}});
  if (!stop && source.remove_log) plat::TextFile::remove(log_name);
  observer.finish(c);
  return stop ? ImportEnd::Kept : ImportEnd::Imported;
}

void PROCESSLOG() {
  WindowObserver window;
  ImportCounts counts;
  import_log({"TRANSFER.LOG", "TRANSFER.001", true}, window, counts);
}
