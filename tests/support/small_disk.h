// A small disk for filling on purpose: a tmpfs of a given size mounted on a
// new directory, unmounted when destroyed. Mounting needs root (or the right
// to mount); where it is refused, mounted() is false and reason() says why,
// for the test to skip with.
#pragma once
#include <cstddef>
#include <string>

class SmallDisk {
 public:
  SmallDisk(std::string dir, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& dir() const { return dir_; }
  // A new size, the files kept: room again after the disk was filled.
  void resize(std::size_t bytes);

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string reason_;
};
