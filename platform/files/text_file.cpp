#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/error.h"
#include "platform/files/errno_codes.h"
#include "platform/files/native_path.h"
#include "platform/files/own_files.h"

namespace plat {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;

// Sets the error of an open that failed; -1 stands for the descriptor.
int refuse(int code) {
  set_error(code);
  return -1;
}

// Opens a regular file without ever waiting: whatever else stands under the
// name (a FIFO, a socket, a device, a directory) is refused with 5 before it
// is opened, and again when one was put there in the meantime; so is one of
// the program's own files under another name, before anything is emptied,
// read or written. A missing file is 2 unless flags create it. -1 with the
// error set on failure.
int open_regular(const std::string& path, int flags) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse(kAccessDenied);
  } else if (errno != ENOENT || !(flags & O_CREAT)) {
    return refuse(code_of_errno(errno));
  }
  UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) return refuse(code_of_errno(errno));
  if (::fstat(fd.get(), &st) != 0) return refuse(code_of_errno(errno));
  if (!S_ISREG(st.st_mode) || is_own_file(fd.get(), path)) return refuse(kAccessDenied);
  if (::fcntl(fd.get(), F_SETFL, flags & O_APPEND) != 0) return refuse(code_of_errno(errno));
  return fd.release();
}

// Does a CR stand alone in the bytes, not followed by an LF (a CR at their
// end counts)? One cheap pass over a read, so that a file without one is
// searched for LF alone.
bool has_lone_cr(std::string_view bytes) {
  if (bytes.empty()) return false;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  // Sixteen bytes at a time, each beside the byte after it.
  using Bytes = signed char __attribute__((vector_size(16)));
  Bytes lone{};
  std::size_t i = 0;
  for (; i + sizeof(Bytes) < n; i += sizeof(Bytes)) {
    Bytes here, next;
    std::memcpy(&here, p + i, sizeof here);
    std::memcpy(&next, p + i + 1, sizeof next);
    lone |= (here == '\r') & (next != '\n');
  }
  bool found = p[n - 1] == '\r';
  for (std::size_t k = 0; k < sizeof(Bytes); ++k) found |= lone[k] != 0;
  for (; i + 1 < n; ++i) found |= p[i] == '\r' && p[i + 1] != '\n';
  return found;
}

}  // namespace

TextFile::TextFile(std::string name) : name_(std::move(name)) {}

TextFile::~TextFile() { close(); }

void TextFile::set_name(std::string name) { name_ = std::move(name); }
const std::string& TextFile::name() const { return name_; }
bool TextFile::is_open() const { return static_cast<bool>(fd_); }

void TextFile::open(Access access) {
  if (fd_) return set_error(kFileAlreadyOpen);
  bool rw = access == Access::ReadWrite;
  // Appends always go to the end; reading keeps an offset of its own.
  int fd = open_regular(native_path(name_), rw ? O_RDWR | O_APPEND : O_RDONLY);
  if (fd < 0) return;
  start(fd, rw, false);
}

void TextFile::create() {
  if (fd_) return set_error(kFileAlreadyOpen);
  UniqueFd fd(open_regular(native_path(name_), O_RDWR | O_APPEND | O_CREAT));
  if (!fd) return;
  // Emptied only once it is known to be a regular file.
  if (::ftruncate(fd.get(), 0) != 0) return set_error(code_of_errno(errno));
  start(fd.release(), true, true);
}

void TextFile::start(int fd, bool writable, bool created) {
  fd_.reset(fd);
  writable_ = writable;
  created_ = created;
  written_ = read_failed_ = false;
  in_.clear();
  in_pos_ = 0;
  read_offset_ = 0;
  ahead_ = skip_lf_ = growing_ = false;
  clear_error();
}

int TextFile::write_out() {
  if (out_.empty()) return kNoError;
  const std::string_view lines = out_;
  auto written_out = [this](int code) {
    out_.clear();
    return code;
  };
  // The file holds whole lines only: one found ending inside a line (cut
  // off by a full disk or a crash) gets its line end before anything else.
  const off_t end = ::lseek(fd_.get(), 0, SEEK_END);
  if (end < 0) return written_out(code_of_errno(errno));
  char last = '\n';
  if (end > 0 && ::pread(fd_.get(), &last, 1, end - 1) != 1) return written_out(kDiskError);
  const std::string_view repair = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
  std::size_t done = 0;
  for (std::string_view part : {repair, lines}) {
    while (!part.empty()) {
      ssize_t n = ::write(fd_.get(), part.data(), part.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int code = code_of_errno(errno);
        // Back to the end of the last line written whole.
        off_t whole = end;
        if (done >= repair.size()) {
          const std::size_t written = done - repair.size();
          const std::size_t lf = written ? lines.rfind('\n', written - 1) : std::string::npos;
          whole += static_cast<off_t>(repair.size() + (lf == std::string::npos ? 0 : lf + 1));
        }
        return written_out(::ftruncate(fd_.get(), whole) == 0 ? code : kDiskError);
      }
      part.remove_prefix(static_cast<std::size_t>(n));
      done += static_cast<std::size_t>(n);
      written_ = true;
    }
  }
  return written_out(kNoError);
}

void TextFile::close() {
  if (!fd_) return clear_error();
  int code = write_out();
  // What was appended, and a new file's name, are on disk when this returns.
  if ((written_ || created_) && ::fsync(fd_.get()) != 0 && code == kNoError) code = kDiskError;
  if (created_ && sync_directory_of(native_path(name_)) != 0 && code == kNoError) code = kDiskError;
  if (fd_.reset() != 0 && code == kNoError) code = kDiskError;
  in_.clear();
  in_pos_ = 0;
  ahead_ = false;
  set_error(code);
}

bool TextFile::has_data() {
  if (in_pos_ < in_.size()) return true;
  if (!fd_ || read_failed_) return false;
  in_.resize(kReadChunk);
  next_lf_ = next_cr_ = kNotSearched;
  for (;;) {
    ssize_t n = ::pread(fd_.get(), in_.data(), kReadChunk, read_offset_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed_ = true;
    in_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    in_pos_ = 0;
    if (n > 0) read_offset_ += n;
    lone_cr_ = has_lone_cr(in_);
    return n > 0;
  }
}

std::size_t TextFile::find(char c, std::size_t& at) const {
  if (at == kNotSearched || at < in_pos_) {
    const void* p = std::memchr(in_.data() + in_pos_, c, in_.size() - in_pos_);
    at = p ? static_cast<std::size_t>(static_cast<const char*>(p) - in_.data()) : in_.size();
  }
  return at;
}

bool TextFile::read_line(std::string& into) {
  into.clear();
  std::size_t taken = 0;  // bytes of this line read so far
  for (;;) {
    if (!has_data()) {
      if (taken == 0 || !growing_) return taken > 0;  // a last line without an end counts
      // The rest of the line is still to come: it is read again from its
      // start.
      read_offset_ -= static_cast<long long>(taken);
      in_.clear();
      in_pos_ = 0;
      into.clear();
      return false;
    }
    if (skip_lf_) {  // the LF of a CR LF read apart from its CR
      skip_lf_ = false;
      if (in_[in_pos_] == '\n') {
        ++in_pos_;
        continue;
      }
    }
    const std::size_t lf = find('\n', next_lf_);
    const std::size_t end = lone_cr_ ? std::min(lf, find('\r', next_cr_)) : lf;
    into.append(in_, in_pos_, end - in_pos_);
    taken += end - in_pos_;
    in_pos_ = end;
    if (end == in_.size()) continue;  // a line running past the bytes read
    skip_lf_ = in_[end] == '\r';
    ++in_pos_;
    // Without a lone CR, each CR stands just before an LF.
    if (!lone_cr_ && !into.empty() && into.back() == '\r') into.pop_back();
    return true;
  }
}

bool TextFile::at_end() {
  if (!ahead_) ahead_ = read_line(ahead_line_);
  return !ahead_;
}

void TextFile::next() {
  if (!ahead_ && !read_line(ahead_line_))
    return set_error(read_failed_ ? kDiskError : kRecordNotAvailable);
  ahead_ = false;
  line_.swap(ahead_line_);
  clear_error();
}

void TextFile::set_growing(bool growing) { growing_ = growing; }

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
  set_error(out_.size() >= kWriteChunk ? write_out() : kNoError);
}

void TextFile::discard() {
  out_.clear();
  // Emptied through a descriptor, so also the file that a link at the name
  // leads to; after a close that failed, through the name once more.
  UniqueFd fd = std::move(fd_);
  if (!fd) fd.reset(open_regular(native_path(name_), O_WRONLY));
  const bool emptied = !fd || ::ftruncate(fd.get(), 0) == 0;
  fd.reset();
  in_.clear();
  in_pos_ = 0;
  remove(name_);
  if (!emptied && error_code() == kNoError) set_error(kDiskError);
}

void TextFile::remove(const std::string& name) {
  std::string path = native_path(name);
  // A text file, and nothing else standing under its name, is deleted.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return set_error(kAccessDenied);
  set_error(::unlink(path.c_str()) == 0 ? kNoError : code_of_errno(errno));
}

void TextFile::rename(const std::string& name, const std::string& new_name, bool replace) {
  const std::string from = native_path(name), to = native_path(new_name);
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return set_error(code_of_errno(errno));
  if (!S_ISREG(st.st_mode)) return set_error(kAccessDenied);
  // Without replacing: a second name first, which fails where one is taken.
  const bool moved = replace ? ::rename(from.c_str(), to.c_str()) == 0
                             : ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
  if (!moved) return set_error(errno == EEXIST ? kAccessDenied : code_of_errno(errno));
  set_error(sync_directory_of(to) == 0 ? kNoError : kDiskError);
}

}  // namespace plat
