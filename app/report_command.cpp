// --report: the whole history as one self-contained HTML page. The page is
// its template from report/ with the style, the chart library, the figures
// (report_figures.h) and its script put in; it needs nothing from a network.
// The data files are only read, shared as --check shares them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/report_assets.h"
#include "app/report_figures.h"
#include "core/open_files.h"
#include "core/rebuild_mark.h"
#include "core/records.h"
#include "platform/base/error.h"
#include "platform/files/descriptor.h"
#include "platform/files/errno_codes.h"
#include "platform/files/native_path.h"
#include "platform/files/own_files.h"
#include "platform/keyed/sql_query.h"

namespace {

constexpr const char* kDefaultName = "TALLY-REPORT.html";

// The template with each @NAME@ in it replaced by its part; what a part
// holds is never searched again.
std::string page(std::string_view figures) {
  const struct {
    std::string_view mark, part;
  } parts[] = {
      {"@STYLE@", report_assets::kStyle},
      {"@CHART_LIBRARY@", report_assets::kChartLibrary},
      {"@FIGURES@", figures},
      {"@SCRIPT@", report_assets::kScript},
  };
  std::string out;
  out.reserve(report_assets::kTemplate.size() + report_assets::kChartLibrary.size() + figures.size() +
              report_assets::kScript.size() + report_assets::kStyle.size());
  std::string_view rest = report_assets::kTemplate;
  for (;;) {
    // The mark that comes first in what is left.
    std::size_t at = std::string_view::npos;
    const std::string_view* part = nullptr;
    std::size_t mark_size = 0;
    for (const auto& p : parts) {
      const std::size_t found = rest.find(p.mark);
      if (found < at) at = found, part = &p.part, mark_size = p.mark.size();
    }
    if (!part) break;
    out += rest.substr(0, at);
    out += *part;
    rest.remove_prefix(at + mark_size);
  }
  out += rest;
  return out;
}

// A data file read with SQL: missing (or empty) is empty, as start-up
// would make it where nothing shows that records were kept; any other
// failure of the open is the file's problem.
struct Source {
  plat::KeyedFile& file;
  plat::ReadOnlyDatabase db;
  int code = 0;
  bool missing = false;
  int64_t records = 0;

  explicit Source(plat::KeyedFile& f, const char* path) : file(f) {
    // A link to nothing is a file that is gone (on a disk not mounted).
    if (dangling_link(path)) {
      code = plat::kDataFileMissing;
      return;
    }
    // The share checks the file's make-up and holds it against a rebuild
    // while the report reads; it rolls back what a crash left half written.
    file.share();
    code = plat::error_code();
    if (code == plat::kNoError) records = file.records(), code = db.open(plat::native_path(file.name()));
    if (code == plat::kFileNotFound) code = plat::kNoError, missing = true;
  }
  ~Source() { file.close(); }
};

// The error code of the files' opens; as the run does, a data file gone
// where the other files show that records were kept is a history lost, for
// a rebuild to bring back, and not the start of an empty one.
int history_refused(const Source& bbs, const Source& log) {
  if (bbs.code || log.code) return bbs.code ? bbs.code : log.code;
  if ((bbs.missing || log.missing) && records_were_kept(bbs.records + log.records)) return plat::kDataFileMissing;
  return plat::kNoError;
}

// Prints what --check says of each data file that is not sound, or the
// error's text when both are: 1, the exit code.
int report_failure(int code, const std::string& finding) {
  bool told = false;
  const struct {
    plat::KeyedFile& file;
    const char* name;
  } files[] = {{XferBBS, "XferBBS.DAT"}, {XferFile, "XferFile.DAT"}};
  for (const auto& f : files) {
    const std::string problem = data_file_problem(f.name, f.file);
    if (problem.empty()) continue;
    std::fprintf(stderr, "tally: %s: %s\n", f.name, problem.c_str());
    told = true;
  }
  if (!told)
    std::fprintf(stderr, "tally: the data files could not be read: %s%s%s\n", plat::error_text_of(code).c_str(),
                 finding.empty() ? "" : " ", finding.empty() ? "" : ("(" + finding + ")").c_str());
  return 1;
}

// Writes all of text to fd: an errno, 0 when written.
int write_all(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes the page beside name under a temporary name and renames it, so
// that a failure leaves no half-written report: an errno, 0 when written.
int write_file(const std::string& name, std::string_view text) {
  std::string temp = name + ".XXXXXX";
  plat::UniqueFd fd(::mkstemp(temp.data()));
  if (!fd) return errno;
  int err = 0;
  // As a file made by the user's own programs: the mode from the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd.get(), 0666 & ~mask) != 0) err = errno;
  if (err == 0) err = write_all(fd.get(), text);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (fd.reset() != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

// Whether name is one of the program's own files, by its place or by the
// file there (through a symbolic or a hard link): the page never goes over
// one, nor is its temporary file renamed to one.
bool is_own_file(const std::string& name) {
  if (plat::is_own_file_name(name)) return true;
  const plat::UniqueFd there(::open(name.c_str(), O_PATH | O_CLOEXEC));
  return there && plat::is_own_file(there.get());
}

}  // namespace

int report_command(const char* file) {
  const std::string name = file ? file : kDefaultName;
  if (name != "-" && is_own_file(name)) {
    std::fprintf(stderr, "tally: %s: %s\n", name.c_str(), plat::error_text_of(plat::kAccessDenied).c_str());
    return 1;
  }
  std::string text;
  int64_t transfers = 0, bbss = 0;
  // The files hold only part of the history until the rebuild finishes.
  int code = rebuild_unfinished() ? plat::kRebuildUnfinished : plat::kNoError;
  std::string finding;
  if (code == plat::kNoError) {
    Source bbs(XferBBS, "XferBBS.DAT"), log(XferFile, "XferFile.DAT");
    code = history_refused(bbs, log);
    if (code == plat::kNoError) {
      ReportFigures figures = report_figures(bbs.db, log.db);
      code = figures.error;
      finding = figures.finding;
      transfers = figures.transfers;
      bbss = figures.bbss;
      text = page(figures.json);
    }
  }
  if (code == plat::kRebuildUnfinished || code == plat::kDataFileMissing) {
    std::fprintf(stderr, "tally: %s\n", plat::error_text_of(code).c_str());
    return 1;
  }
  // With the files closed, so that the check may open them.
  if (code != plat::kNoError) return report_failure(code, finding);
  if (name == "-") {
    // Past the stream, which holds nothing yet, so that its end has nothing
    // more to tell; a reader that has gone (| head -c 10) changes nothing,
    // the work being done, as for the other options.
    const int err = write_all(STDOUT_FILENO, text);
    return err == 0 || err == EPIPE ? 0 : output_not_written(err);
  }
  if (int err = write_file(name, text)) {
    std::fprintf(stderr, "tally: the report could not be written to %s: %s\n", name.c_str(),
                 plat::error_text_of(plat::code_of_errno(err)).c_str());
    return 1;
  }
  std::printf("%s written: %lld transfers with %lld BBSs\n", name.c_str(), static_cast<long long>(transfers),
              static_cast<long long>(bbss));
  return 0;
}
