// The files a program keeps (its data files, its archive, its log): a text
// file or a printer path is never one of them under another name, through a
// symbolic or a hard link, so that writing or reading it can never empty,
// overwrite or feed on one of them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Names the own files (a leading ".\" means the current directory) while it
// lives; the names named before come back when it goes.
class OwnFiles {
 public:
  explicit OwnFiles(std::vector<std::string> names);
  ~OwnFiles();
  OwnFiles(const OwnFiles&) = delete;
  OwnFiles& operator=(const OwnFiles&) = delete;

 private:
  std::vector<std::string> before_;
};

// True when the open file fd is one of the own files: the same device and
// inode as the file under one of their names. A file opened by an own
// file's name (`name`) may be that file itself.
bool is_own_file(int fd, std::string_view name = {});

// True when path names the place of an own file: the same directory (by
// device and inode) and the same last name, whether a file is there yet or
// not.
bool is_own_file_name(const std::string& path);

}  // namespace plat
