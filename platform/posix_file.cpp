/*
 * Small helpers over POSIX calls: a descriptor owner that reports how closing went, a name
 * clean-up and a directory sync. The sync returns a raw errno, which code_of_errno can turn into
 * one of the program's codes, kDiskError standing for values it does not list.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace plat {

int UniqueFd::reset(int fd) {
  int rc = 0;
  if (fd_ >= 0) rc = ::close(fd_);
  fd_ = fd;
  return rc;
}

std::string native_path(std::string_view name) {
  if (name.starts_with(".\\")) name.remove_prefix(2);
  return std::string(name);
}

int code_of_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK:
      return kAccessDenied;
    case ENOMEM:
      return kInsufficientMemory;
    default:
      return kDiskError;
  }
}

int sync_directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace plat
