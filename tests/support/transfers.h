// Stores transfers and BBS records directly, for the tests of the lists and
// forms.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/records.h"

struct Transfer {
  std::string_view bbs;
  std::string_view name;
  std::string_view type = "U";
  int32_t date = 69'000;     // a day in 1990
  int32_t time = 3'600'001;  // 10:00:00
  int32_t size = 1'000;
  std::string_view protocol = "ZMODEM";
};

// Adds the transfer as a new record; returns its record number.
inline int32_t store(const Transfer& t) {
  XferFile.clear();
  FIL.SBBS_ID = t.bbs;
  FIL.S12FNAME = t.name;
  FIL.S1XFERTYPE = t.type;
  FIL.ILXFERDATE = t.date;
  FIL.ILXFERTIME = t.time;
  FIL.ILFSIZE = t.size;
  FIL.SPROTOCOL = t.protocol;
  FIL.IBRECTYPE = 1;
  XferFile.add();
  return XferFile.pointer();
}

// Adds a BBS record with the given ID; returns its record number.
inline int32_t store_bbs(std::string_view id) {
  XferBBS.clear();
  BBS.SBBS_ID = id;
  XferBBS.add();
  return XferBBS.pointer();
}
