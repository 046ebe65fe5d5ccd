/*
 * Mounts a size-limited tmpfs on a directory so that a test can fill it. A refused mount is kept
 * as a reason, while a directory that cannot be made or a failed resize throws.
 */
#include "support/small_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

std::string size_option(std::size_t bytes) { return "size=" + std::to_string(bytes); }

}  // namespace

SmallDisk::SmallDisk(std::string dir, std::size_t bytes) : dir_(std::move(dir)) {
  if (::mkdir(dir_.c_str(), 0755) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make " + dir_ + ": " + std::strerror(errno));
  if (::mount("tally-test", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              size_option(bytes).c_str()) == 0) {
    mounted_ = true;
    return;
  }
  reason_ = std::string("cannot mount a small tmpfs to fill (") + std::strerror(errno) +
            "); run the tests as root to cover a full disk";
}

SmallDisk::~SmallDisk() {
  // A lazy unmount works even while files there are still open. The directory itself stays.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

void SmallDisk::resize(std::size_t bytes) {
  // A remount sets the flags anew, so they are repeated.
  if (::mount("tally-test", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
              size_option(bytes).c_str()) != 0)
    throw std::runtime_error("cannot resize the tmpfs: " + std::string(std::strerror(errno)));
}
