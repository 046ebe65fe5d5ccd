/*
 * Checks that the source is a regular file that can be locked, then renames it, its SQLite
 * companions after it, and syncs the target directory.
 */
#include "platform/keyed/move_aside.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/error.h"
#include "platform/files/descriptor.h"
#include "platform/files/errno_codes.h"
#include "platform/files/native_path.h"

namespace plat {

int move_aside(const std::string& name, const std::string& new_name) {
  const std::string from = native_path(name), to = native_path(new_name);
  struct stat info;
  if (::stat(from.c_str(), &info) != 0) return code_of_errno(errno);
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  // A program that has the file open holds a lock on it; it keeps the file.
  UniqueFd fd(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return code_of_errno(errno);
  // LOCK_NB fails at once instead of waiting for the holder, and the lock stays through the
  // renames.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return code_of_errno(errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return code_of_errno(errno);
  // The file itself has moved by now; a companion that does not exist is passed over.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string companion = from + suffix;
    if (::rename(companion.c_str(), (to + suffix).c_str()) != 0 && errno != ENOENT) return code_of_errno(errno);
  }
  return sync_directory_of(to) == 0 ? kNoError : kDiskError;
}

}  // namespace plat
