// File descriptors: owning one, writing through one so that a failed write
// is an errno value and never a signal that ends the program, and making a
// change to a directory durable.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace plat {

// Owns one file descriptor; closes it when destroyed or reset.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (if any) and takes fd; returns close()'s result.
  int reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, a disk
// error as a full disk is, instead of ending the process with SIGXFSZ, so
// that it is reported and nothing is left half done. Called once at start.
void ignore_file_size_signal();

// Makes a rename or unlink in the directory of path durable.
int sync_directory_of(const std::string& path);

// Writes all of data to a descriptor opened non-blocking (a device, FIFO or
// pipe that may stop taking bytes): 0 when done, ETIMEDOUT when it took
// nothing for stall_limit, else the errno of the failed write. A reader that
// has gone gives EPIPE, never the signal that would end the program.
int write_within(int fd, std::string_view data, std::chrono::milliseconds stall_limit);

}  // namespace plat
