/*
 * Reads and appends text lines over one file descriptor, with a buffer of its own for each
 * direction. Reading pulls chunks at a separate offset, and next() cuts them into lines; append()
 * gathers lines, which write_out() sends once 64 KiB are held or the file closes. Until then they
 * are not in the file, so reads do not see them. Failures are left in the error state, not
 * returned to the caller.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace plat {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

TextFile::TextFile(std::string name) : name_(std::move(name)) {}

TextFile::~TextFile() { close(); }

void TextFile::set_name(std::string name) { name_ = std::move(name); }
const std::string& TextFile::name() const { return name_; }
bool TextFile::is_open() const { return static_cast<bool>(fd_); }

void TextFile::open(Access access) {
  if (fd_) return set_error(kFileAlreadyOpen);
  std::string path = native_path(name_);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return set_error(code_of_errno(errno));
  // A directory can be opened for reading without complaint and would fail only at the first read,
  // so it is refused here.
  if (S_ISDIR(st.st_mode)) return set_error(kAccessDenied);
  bool rw = access == Access::ReadWrite;
  // Appends always go to the end; reading keeps an offset of its own.
  int fd = ::open(path.c_str(), (rw ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return set_error(code_of_errno(errno));
  fd_.reset(fd);
  writable_ = rw;
  created_ = written_ = read_failed_ = false;
  in_.clear();
  in_pos_ = 0;
  read_offset_ = 0;
  clear_error();
}

void TextFile::create() {
  if (fd_) return set_error(kFileAlreadyOpen);
  std::string path = native_path(name_);
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return set_error(code_of_errno(errno));
  fd_.reset(fd);
  writable_ = created_ = true;
  written_ = read_failed_ = false;
  in_.clear();
  in_pos_ = 0;
  read_offset_ = 0;
  clear_error();
}

// Sends the gathered text, going on after a short write from where it stopped. On failure the
// unsent rest is dropped, so a later call does not try it again.
int TextFile::write_out() {
  std::size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = ::write(fd_.get(), out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out_.clear();
      return code_of_errno(errno);
    }
    done += static_cast<std::size_t>(n);
    written_ = true;
  }
  out_.clear();
  return kNoError;
}

// The first failure is the one reported, but the later steps still run, so the descriptor is given
// up in every case.
void TextFile::close() {
  if (!fd_) return clear_error();
  int code = write_out();
  // What was appended, and a new file's name, are on disk when this returns.
  if ((written_ || created_) && ::fsync(fd_.get()) != 0 && code == kNoError) code = kDiskError;
  if (created_ && sync_directory_of(native_path(name_)) != 0 && code == kNoError) code = kDiskError;
  if (fd_.reset() != 0 && code == kNoError) code = kDiskError;
  in_.clear();
  in_pos_ = 0;
  set_error(code);
}

// Refills the buffer only once it is used up. The end of the file is not remembered, so a later
// call reads again and can find lines written since; a read error is remembered until the next
// open() or create().
bool TextFile::has_data() {
  if (in_pos_ < in_.size()) return true;
  if (!fd_ || read_failed_) return false;
  in_.resize(kReadChunk);
  for (;;) {
    ssize_t n = ::pread(fd_.get(), in_.data(), kReadChunk, read_offset_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed_ = true;
    in_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    in_pos_ = 0;
    if (n > 0) read_offset_ += n;
    return n > 0;
  }
}

bool TextFile::at_end() { return !has_data(); }

void TextFile::next() {
  if (!has_data()) return set_error(read_failed_ ? kDiskError : kRecordNotAvailable);
  line_.clear();
  for (;;) {
    const char* start = in_.data() + in_pos_;
    std::size_t left = in_.size() - in_pos_;
    const void* lf = std::memchr(start, '\n', left);
    if (lf) {
      std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
      line_.append(start, n);
      in_pos_ += n + 1;
      // Tested on the joined line, so a CR LF pair split between chunks goes too: with "abc" and
      // CR ending one chunk and LF starting the next, n is 0 and "abc" remains.
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      break;
    }
    // A line running past the bytes read, or the last line without an end.
    line_.append(start, left);
    in_pos_ = in_.size();
    if (!has_data()) break;
  }
  clear_error();
}

std::string TextFile::record() const {
  std::string r = line_.substr(0, kLineBuffer);
  r.resize(kLineBuffer, ' ');
  return r;
}

void TextFile::append(std::string_view text) {
  if (!fd_) return set_error(kFileNotOpen);
  if (!writable_) return set_error(kAccessDenied);
  out_.append(text);
  out_ += "\r\n";
  // Success may mean only that the text is held in memory; a failed write then shows at a later
  // append or at close().
  set_error(out_.size() >= kWriteChunk ? write_out() : kNoError);
}

void TextFile::remove(const std::string& name) {
  std::string path = native_path(name);
  set_error(::unlink(path.c_str()) == 0 ? kNoError : code_of_errno(errno));
}

}  // namespace plat
