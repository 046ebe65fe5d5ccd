#include "platform/files/posix_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/base/error.h"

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
    case 0:
      return kNoError;
    // Nothing at that name, or a path that leads nowhere.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ESTALE:
      return kFileNotFound;
    // No descriptor left, in the process or in the system.
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    // Refused: rights, a read-only file system, what is no file (a
    // directory, a device without its driver, a socket, a link that may not
    // or cannot be followed), a program that runs from it, the lock of
    // another copy's exclusive open, a name taken, what the file system
    // cannot do.
    case EACCES:
    case ELOOP:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ETXTBSY:
    case EWOULDBLOCK:
    case EEXIST:
    case ENOTEMPTY:
    case EOPNOTSUPP:
      return kAccessDenied;
    // Held by something else, or a lock that cannot be had.
    case EBUSY:
    case EDEADLK:
    case ENOLCK:
      return kRecordHeld;
    case ENOMEM:
    case ENOBUFS:
      return kInsufficientMemory;
    // A name the file system cannot hold.
    case EILSEQ:
      return kInvalidData;
    // The disk: I/O errors, no room (ENOSPC, EDQUOT, EFBIG), and whatever
    // else goes wrong below the program.
    default:
      return kDiskError;
  }
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

int sync_directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

namespace {

// Holds SIGPIPE back while it lives; one raised meanwhile is taken, so that a
// write to a pipe without a reader only fails with EPIPE.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_, old_;
  bool was_pending_ = false;
};

}  // namespace

int write_within(int fd, std::string_view data, std::chrono::milliseconds stall_limit) {
  SigpipeHeld held;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, static_cast<int>(stall_limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
  }
  return 0;
}

}  // namespace plat
