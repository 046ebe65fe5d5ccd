/*
 * Keeps the rebuild's state in one small file whose existence is the flag and whose lines name the
 * data files. Nothing is cached: each query looks at the disk again.
 */
#include "core/rebuild_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/base/error.h"
#include "platform/files/descriptor.h"
#include "platform/files/errno_codes.h"

namespace {

constexpr const char* kHeading = "A rebuild from TRANSFER.001 has not finished; tally --rebuild finishes it.\n";

}  // namespace

// Only a definite ENOENT means no mark; any other failure, such as EACCES, counts as unfinished.
bool rebuild_unfinished() { return ::access(kRebuildMark, F_OK) == 0 || errno != ENOENT; }

std::vector<std::string> files_being_rebuilt() {
  std::vector<std::string> files;
  std::ifstream in(kRebuildMark);
  // The heading is no file's name.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

int mark_rebuild(const std::vector<std::string>& files) {
  std::string text = kHeading;
  for (const std::string& f : files) text += f + "\n";
  // Written whole under another name first: a crash leaves no half mark.
  const std::string temp = std::string(kRebuildMark) + "-new";
  plat::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return plat::code_of_errno(errno);
  int code = plat::write_within(fd.get(), text, std::chrono::seconds(10));
  // Synced before the rename, so that the mark's name never leads to text not yet on disk.
  if (code == 0 && ::fsync(fd.get()) != 0) code = errno;
  if (code == 0 && fd.reset() != 0) code = errno;
  if (code == 0 && ::rename(temp.c_str(), kRebuildMark) != 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return plat::code_of_errno(code);
  }
  // When this sync fails, kDiskError is returned though the new mark is already in place.
  return plat::sync_directory_of(kRebuildMark) == 0 ? plat::kNoError : plat::kDiskError;
}

int unmark_rebuild() {
  // A mark already gone counts as removed.
  if (::unlink(kRebuildMark) != 0 && errno != ENOENT) return plat::code_of_errno(errno);
  return plat::sync_directory_of(kRebuildMark) == 0 ? plat::kNoError : plat::kDiskError;
}
