// Line-oriented text files. Lines end in CR LF, LF alone or CR alone; a
// last line without an end counts; every byte is kept. The line read is
// available whole (line()) and as the program's 255-character buffer
// (record()), blank-padded or cut.
#pragma once
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"

namespace plat {

constexpr int kLineBuffer = 255;

class TextFile {
 public:
  explicit TextFile(std::string name = {});
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void set_name(std::string name);
  const std::string& name() const;

  enum class Access { ReadOnly, ReadWrite };
  // An existing file, positioned at its first line; appends go to its end.
  // Codes 0, 2, 4, 5, 51. Only a regular file opens: a FIFO, socket, device
  // or directory is 5 at once, and is never opened in a way that waits; one
  // of the program's own files under another name (platform/files/own_files.h) is
  // 5 too.
  void open(Access access = Access::ReadWrite);
  // A new empty file (an existing one is emptied), left open; a name that
  // holds no regular file, or one of the own files, is 5 and is left alone.
  void create();
  // Flushes what was appended to disk (fsync) and closes; a second close,
  // or closing a file never opened, does nothing.
  void close();
  bool is_open() const;

  // Reads the next line. On a file that is not open or at its end: 33, and
  // the buffer is unchanged.
  void next();
  bool at_end();  // true when no line is left to read
  // For a file that another program may still be appending to: a last line
  // without its end is left unread (at_end() holds) until its end comes, or
  // until this is switched off again, when it counts as a line.
  void set_growing(bool growing);
  // True once a read failed (an I/O error): at_end() then holds, though the
  // file was not read to its end.
  bool read_failed() const { return read_failed_; }
  const std::string& line() const { return line_; }
  std::string record() const;  // the line in 255 characters

  // Appends one line and CR LF. Harmless on a file that is not open. Lines
  // are held and written in chunks; the file only ever holds whole lines: a
  // write that fails (a full disk) cuts the file back to the end of the last
  // line written whole, and a file found ending inside a line gets its line
  // end before the first line appended.
  void append(std::string_view text);

  // Gives up a file that was being written (open, or closed by a close
  // that failed) whose lines are not all there: empties it, closes it and
  // deletes its name, so that nothing is left that looks whole (codes as
  // remove()).
  void discard();

  // Deletes a file by name (codes 0, 2, 5); anything but a regular file is
  // 5 and stays.
  static void remove(const std::string& name);
  // Gives a file a new name (codes 0, 2, 5); anything but a regular file is
  // 5 and stays. Unless `replace`, a name already taken is 5 and both files
  // stay (a crash on the way may leave the file under both names). The new
  // name is on disk when it returns.
  static void rename(const std::string& name, const std::string& new_name, bool replace);

 private:
  void start(int fd, bool writable, bool created);  // takes an opened file
  bool has_data();  // true while unread bytes are left, reading more as needed
  // The next line into `into`: false when there is none (yet).
  bool read_line(std::string& into);
  // Where the next byte c lies in the bytes read, from in_pos_ on (their
  // end when there is none); kept in `at`, so that each read is searched
  // once for each kind of line end.
  std::size_t find(char c, std::size_t& at) const;
  static constexpr std::size_t kNotSearched = static_cast<std::size_t>(-1);
  int write_out();  // writes the appended lines held
  std::string name_;
  UniqueFd fd_;
  bool writable_ = false;
  bool created_ = false;
  bool written_ = false;
  bool read_failed_ = false;
  bool growing_ = false;
  bool skip_lf_ = false;  // the last line ended in CR: an LF next is its end too
  bool ahead_ = false;    // at_end() has read the next line into ahead_line_
  std::string line_, ahead_line_;
  std::string in_;  // bytes read ahead, from in_pos_ on
  std::size_t in_pos_ = 0;
  std::size_t next_lf_ = kNotSearched, next_cr_ = kNotSearched;  // see find()
  bool lone_cr_ = false;  // the bytes read hold a CR that is no CR LF
  long long read_offset_ = 0;
  std::string out_;  // lines appended, not yet written
};

}  // namespace plat
