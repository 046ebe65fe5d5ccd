/*
 * Closes, syncs and writes descriptors, handing failures back as return values. write_within keeps
 * a SigpipeHeld for its whole loop, so each return restores the thread's signal mask.
 * sync_directory_of leaves closing the directory to a UniqueFd.
 */
#include "platform/files/descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace plat {

int UniqueFd::reset(int fd) {
  int rc = 0;
  if (fd_ >= 0) rc = ::close(fd_);
  fd_ = fd;
  return rc;
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

int sync_directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  // errno is read before fd's destructor calls close, which could change it.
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
    // A SIGPIPE already pending was not raised by this write, so the destructor must leave it
    // pending.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      // The zero timeout makes this take the signal without waiting; it must happen before the old
      // mask returns, or the signal would be delivered.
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
      // Each wait gets the full limit again, so a slow reader that keeps taking bytes never times
      // out.
      ready = ::poll(&p, 1, static_cast<int>(stall_limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
  }
  return 0;
}

}  // namespace plat
