// The trail of open screens on the status line. A screen procedure keeps a
// StatusTrail for its lifetime: on entry StatusText gets 0xAF and the
// procedure's short name appended (cut to its 52 characters); on every way
// out the text it had before is put back.
#pragma once
#include <string>
#include <string_view>

#include "core/records.h"

class StatusTrail {
 public:
  explicit StatusTrail(std::string_view short_name) : saved_(StatusText.str()) {
    StatusText = saved_ + '\xAF' + std::string(short_name);
  }
  ~StatusTrail() { restore(); }
  StatusTrail(const StatusTrail&) = delete;
  StatusTrail& operator=(const StatusTrail&) = delete;

  void restore() { StatusText = saved_; }

 private:
  std::string saved_;  // the 60-character copy kept on entry
};
