// --check: each data file opened for shared reading and read whole, the
// counter ahead of every number in use, the archive's last line whole.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "core/open_files.h"
#include "core/rebuild_mark.h"
#include "core/records.h"
#include "platform/base/error.h"

namespace {

struct Verdict {
  bool sound;
  std::string text;
};

// What mends a file's damage: outside its records, and in them.
struct Advice {
  const char* keys;
  const char* records;
};

constexpr Advice kDataFileAdvice{
    "its keys are damaged; tally --rebuild rebuilds them, keeping every record",
    "its records are damaged; tally --rebuild makes this file anew from TRANSFER.001"};
constexpr Advice kCounterAdvice{"damaged around its record, which still reads",
                                "damaged; tally --rebuild makes it anew, ahead of every number in use"};

// What is wrong with a file that does not open, or was found damaged, with
// SQLite's finding when there is one.
Verdict failure(int code, const Advice& advice, const std::string& finding = {}) {
  std::string text;
  switch (code) {
    case plat::kFileNotFound: text = "missing"; break;
    case plat::kRebuildKeys: text = advice.keys; break;
    case plat::kDiskError: text = advice.records; break;
    default: text = plat::error_text_of(code);
  }
  return {false, finding.empty() ? text : text + " (" + finding + ")"};
}

// What --check learns of the data files on the way.
struct Numbers {
  int64_t records = 0;
  int32_t highest = 0;  // the highest unique number of a record
};

// Opens a data file for shared use, so that a running program is no
// obstacle, reads it whole and notes its records' numbers.
Verdict check_data_file(const char* name, plat::KeyedFile& file, int32_t (*number)(), Numbers& numbers) {
  if (dangling_link(name)) return {false, "its name is a link to a file that is not there"};
  file.share();
  std::error_code error;
  if (plat::error_code() == plat::kFileNotFound && std::filesystem::exists(name, error))
    return {false, "empty: it holds no records of its own"};
  if (int code = plat::error_code()) return failure(code, kDataFileAdvice);
  const std::string finding = file.check();
  int code = plat::error_code();
  if (code == plat::kNoError) {
    numbers.records += file.records();
    numbers.highest = std::max(numbers.highest, highest_number(file, number));
    code = plat::error_code();
  }
  file.close();
  if (code != plat::kNoError) return failure(code, kDataFileAdvice, finding);
  return {true, "ok"};
}

// The counter: its one record there, and ahead of every number in use, so
// that no number is handed out twice.
Verdict check_counter(const Numbers& numbers) {
  NDX_CTRL.set_name("NDX_CTRL");
  NDX_CTRL.share();
  int code = plat::error_code();
  if (code == plat::kFileNotFound)
    return numbers.records == 0 ? Verdict{true, "not made yet (no number handed out)"}
                                : Verdict{false, "missing, while the data files hold numbered records"};
  if (code != plat::kNoError) return failure(code, kCounterAdvice);
  const std::string finding = NDX_CTRL.check();
  code = plat::error_code();
  // Damage around the record: whether the record itself still reads.
  if (code == plat::kNoError || code == plat::kRebuildKeys) {
    NDX_CTRL.get_record(1);
    if (plat::error_code() != plat::kNoError) code = plat::error_code();
  }
  NDX_CTRL.close();
  if (code == plat::kRecordNotFound) return {false, "its record is missing"};
  if (code != plat::kNoError) return failure(code, kCounterAdvice, finding);
  if (NDX.ILNEXTNDX == INT32_MAX) return {false, "at its end: no number is left after 2147483646"};
  if (NDX.ILNEXTNDX <= numbers.highest)
    return {false, "behind: it would hand out " + std::to_string(NDX.ILNEXTNDX) + ", and a record has number " +
                       std::to_string(numbers.highest)};
  return {true, "ok"};
}

// The archive ends with a whole line: a last line without its line end was
// cut off by a crash or a full disk.
Verdict check_archive() {
  std::error_code error;
  const auto status = std::filesystem::status("TRANSFER.001", error);
  if (status.type() == std::filesystem::file_type::not_found) return {true, "not made yet (nothing imported)"};
  if (status.type() != std::filesystem::file_type::regular) return {false, "not a file"};
  std::ifstream in("TRANSFER.001", std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size == 0) return {true, "ok"};
  char last = 0;
  if (size < 0 || !in.seekg(size - 1) || !in.get(last)) return {false, "cannot be read"};
  if (last != '\n') return {false, "its last line has no line end (a write cut off by a crash or a full disk)"};
  return {true, "ok"};
}

}  // namespace

int32_t highest_number(plat::KeyedFile& file, int32_t (*number)()) {
  int32_t highest = 0;
  file.set();
  for (file.next(); plat::error_code() == plat::kNoError; file.next()) highest = std::max(highest, number());
  if (plat::error_code() == plat::kRecordNotAvailable) plat::clear_error();
  return highest;
}

int32_t bbs_number() { return BBS.ILUNIQUE; }
int32_t transfer_number() { return FIL.ILUNIQUE; }

int check_command() {
  Numbers numbers;
  struct Line {
    const char* name;
    Verdict verdict;
  } lines[] = {
      {"XferBBS.DAT", check_data_file("XferBBS.DAT", XferBBS, bbs_number, numbers)},
      {"XferFile.DAT", check_data_file("XferFile.DAT", XferFile, transfer_number, numbers)},
      {"NDX_CTRL", check_counter(numbers)},
      {"TRANSFER.001", check_archive()},
  };
  // A data file missing or empty beside files that show records were kept
  // has lost them: the start refuses it, and a rebuild brings them back.
  for (Line* line : {&lines[0], &lines[1]}) {
    const std::string& text = line->verdict.text;
    if ((text == "missing" || text.starts_with("empty")) && records_were_kept(numbers.records))
      line->verdict.text += "; the other files show that it held records: tally --rebuild makes it anew from "
                           "TRANSFER.001";
  }
  bool sound = true;
  for (const Line& line : lines) {
    std::printf("%s: %s\n", line.name, line.verdict.text.c_str());
    sound = sound && line.verdict.sound;
  }
  // Files that read whole still hold only part of the history.
  if (rebuild_unfinished()) {
    std::printf("%s: a rebuild from TRANSFER.001 has not finished; tally --rebuild finishes it\n", kRebuildMark);
    sound = false;
  }
  return sound ? 0 : 1;
}

std::string data_file_problem(const char* name, plat::KeyedFile& file) {
  Numbers numbers;
  const Verdict verdict = check_data_file(name, file, &file == &XferBBS ? bbs_number : transfer_number, numbers);
  return verdict.sound ? std::string() : verdict.text;
}
