#include "logproc/import.h"

#include <optional>
#include <string>

#include "core/chkerr.h"
#include "core/nextndx.h"
#include "core/records.h"
#include "logproc/counter_text.h"
#include "logproc/log_format.h"
#include "logproc/readcfg.h"
#include "platform/base/error.h"
#include "platform/terminal/keyboard.h"
#include "platform/base/program.h"
#include "platform/terminal/speaker.h"
#include "platform/ui/stop.h"
#include "platform/files/text_file.h"
#include "platform/base/values.h"
#include "platform/ui/window.h"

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

// Files one log line, as far as the line buffer holds it (the readers of
// the line take what is short of the buffer as blanks): a number is drawn
// for it before it is classified.
void process_line(std::string_view buffer, ImportCounts& c) {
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
void archive_failed(plat::TextFile& archive, bool& keep) {
  stop_with_error();
  keep = true;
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

// One batch: lines of the log, each archived and then stored, until none
// is left for now, committed together. A program end inside the batch (the
// stop box ended, CHKERR, the terminal gone) rolls it back instead, so that
// nothing is stored of a run that did not end. keep is set when the log
// must stay; false when no more is read (stopped, or a failure).
bool import_batch(plat::TextFile& log, plat::TextFile& archive, ImportObserver& observer, ImportCounts& c,
                  bool& keep) {
  XferBBS.stream();
  XferFile.stream();
  const plat::EndHandler roll_back([] {
    XferBBS.discard();
    XferFile.discard();
  });
  bool goes_on = true;
  while (!log.at_end()) {
    if (c.read % kStopPollLines == 0 && observer.stop_requested()) {
      plat::sounds({{2000, 10}, {0, 5}, {1000, 10}});
      goes_on = false;
      break;
    }
    log.next();
    ++c.read;
    if (archive.is_open()) {
      archive.append(log.line());
      if (plat::error_code() != plat::kNoError) archive_failed(archive, keep);
    }
    process_line(std::string_view(log.line()).substr(0, plat::kLineBuffer), c);
    observer.show(c);
  }
  if (log.read_failed()) {
    // The rest of the log could not be read: it stays for the next start.
    plat::set_error(plat::kDiskError);
    stop_with_error();
    goes_on = false;
  }
  XferBBS.flush();
  int flushed = plat::error_code();
  XferFile.flush();
  if (flushed == plat::kNoError) flushed = plat::error_code();
  if (flushed != plat::kNoError) {
    plat::set_error(flushed);
    stop_with_error();
    goes_on = false;
  }
  if (!goes_on) keep = true;
  return goes_on;
}

// Opens (or creates) the archive for appending; a failure is reported, and
// the log must stay.
void open_archive(plat::TextFile& archive, bool& keep) {
  if (archive.name().empty()) return;
  archive.open();
  if (plat::error_code() == plat::kFileNotFound) archive.create();
  if (plat::error_code() != plat::kNoError) archive_failed(archive, keep);
}

// The archive's lines on disk, and the archive closed.
void close_archive(plat::TextFile& archive, bool& keep) {
  if (!archive.is_open()) return;
  archive.close();
  if (plat::error_code() != plat::kNoError) archive_failed(archive, keep);
}

// Imports one file of lines whole: batch after batch while lines come, when
// another program may still be appending to it, and its last line without
// an end once no more comes. keep is set when the file must stay.
void import_file(const std::string& name, bool growing, plat::TextFile& archive, ImportObserver& observer,
                 ImportCounts& c, bool& keep) {
  plat::TextFile log(name);
  log.open(plat::TextFile::Access::ReadOnly);
  // Not reported, but a log that could not be read is not deleted either.
  if (plat::error_code() != plat::kNoError) keep = true;
  log.set_growing(growing);
  bool goes_on;
  do {
    goes_on = import_batch(log, archive, observer, c, keep);
    if (goes_on && log.at_end()) log.set_growing(false);
  } while (goes_on && !log.at_end());
}

// The log taken aside, imported, and deleted once every line of it is in
// the archive and every transfer on disk, so that no line is ever lost.
void import_aside(const std::string& aside, plat::TextFile& archive, ImportObserver& observer,
                  ImportCounts& c, bool& keep) {
  import_file(aside, true, archive, observer, c, keep);
  close_archive(archive, keep);
  if (!keep) plat::TextFile::remove(aside);
}

}  // namespace

ImportEnd import_log(const ImportSource& source, ImportObserver& observer, ImportCounts& c) {
  const std::string& log_name = source.log;
  // The log is read under another name: the lines that the communications
  // program appends meanwhile go to a new log, left for the next import.
  // One found there already is from an import that did not end; its lines
  // are older than the log's, so it comes first.
  const std::string aside = log_name + ".importing";
  const bool left_over = source.remove_log && FILEEXIST(aside);
  if (!left_over && !FILEEXIST(log_name)) return ImportEnd::NoLog;

  bool keep = false;
  c = {};
  observer.begin(log_name, c);
  plat::TextFile archive(source.archive);
  open_archive(archive, keep);
  plat::sound(4000, 10);
  observer.started();
  if (!source.remove_log) {
    import_file(log_name, false, archive, observer, c, keep);
    close_archive(archive, keep);
  } else {
    // A log that stays goes back under its name, unless a new one is there;
    // also when the program ends on the way.
    const auto give_back = [&] { plat::TextFile::rename(aside, log_name, false); };
    const plat::EndHandler give_back_at_end(give_back);
    if (left_over) import_aside(aside, archive, observer, c, keep);
    if (!left_over || (!keep && FILEEXIST(log_name))) {
      if (left_over) open_archive(archive, keep);
      plat::TextFile::rename(log_name, aside, true);
      if (plat::error_code() == plat::kNoError) {
        import_aside(aside, archive, observer, c, keep);
      } else {
        stop_with_error();
        keep = true;
      }
    }
    if (keep) give_back();
  }
  plat::sounds({{4000, 10}, {0, 8}, {4000, 10}});
  observer.finish(c);
  return keep ? ImportEnd::Kept : ImportEnd::Imported;
}

void PROCESSLOG() {
  WindowObserver window;
  ImportCounts counts;
  import_log({"TRANSFER.LOG", "TRANSFER.001", true}, window, counts);
}
