#include "core/nextndx.h"

#include <algorithm>
#include <climits>
#include <string>

#include "core/records.h"
#include "platform/base/error.h"
#include "platform/ui/stop.h"

namespace {

struct State {
  uint8_t error_flag = 0;
  int32_t result = 0;
  bool just_created = false;
  bool first_open = false;  // opened by this call, not found open: once a run
  int32_t lock = 0;
};

// ILUNIQUE, the first field of both data files.
constexpr int kUniqueField = 0;

// The highest unique number held in the open data files: in the records
// added last (cheap), or in all of them (a whole read of both).
int64_t highest_in_use(plat::KeyedFile::Among among) {
  int64_t highest = 0;
  for (plat::KeyedFile* file : {&XferBBS, &XferFile})
    if (file->is_open()) highest = std::max(highest, file->highest(kUniqueField, among));
  return highest;
}

// Opens the counter file for shared use, creating it on first use. The file
// is made with its record 1 already in it ({0, 1}: nothing handed out, 1
// next), so that no crash can leave a counter file without its record.
void open_step(State& s) {
  s.just_created = false;
  for (;;) {
    NDX_CTRL.share();
    int code = plat::error_code();
    s.first_open = code == plat::kNoError;
    if (code == plat::kNoError || code == plat::kFileAlreadyOpen) {
      if (s.lock != 0) {
        NDX_CTRL.lock();
        if (plat::error_code() != plat::kNoError) s.error_flag = 1;
      }
      return;
    }
    if (code == plat::kFileNotFound) {
      const NdxCtrlRecord first{0, 1};
      NDX_CTRL.create(&first);
      if (plat::error_code() == plat::kNoError) {
        s.just_created = true;
        NDX_CTRL.close();
        continue;
      }
      // A create that fails is any other error: the user decides.
    }
    plat::stop("NextNdx.SHARE(): ERROR()=" + plat::error_text());
    s.error_flag = 1;
  }
}

// Reads record 1 (already there when just created) and rewrites it with
// the fields set by change.
template <class Change>
void update_counter(State& s, Change change) {
  NDX_CTRL.get_record(1);
  if (plat::error_code() != plat::kNoError) return;
  change();
  NDX_CTRL.put();
  if (plat::error_code() != plat::kNoError) {
    s.result = 0;
    plat::stop("NextNdx: Can't PUT() new index!");
  }
}

// A counter made anew (missing, or without its record) or behind the
// numbers in use would hand out numbers that records hold: it goes on after
// the highest of them, and is left read into NDX. The data files are read
// whole only on that path, and looked at only when this call opened the
// counter (once a run): the usual call costs nothing more.
void mend_counter(State& s) {
  const bool without_record = plat::error_code() == plat::kRecordNotFound;
  if (!without_record && plat::error_code() != plat::kNoError) return;
  const bool made_anew = without_record || (s.just_created && NDX.ILNEXTNDX == 1);
  if (!made_anew && NDX.ILNEXTNDX >= 1 &&
      !(s.first_open && NDX.ILNEXTNDX <= highest_in_use(plat::KeyedFile::Among::LastAdded)))
    return;
  const int64_t highest = highest_in_use(plat::KeyedFile::Among::All);
  if (!made_anew && NDX.ILNEXTNDX >= 1 && NDX.ILNEXTNDX > highest) return;
  const NdxCtrlRecord counter{static_cast<int32_t>(std::min<int64_t>(highest, INT32_MAX)),
                              static_cast<int32_t>(std::min<int64_t>(highest + 1, INT32_MAX))};
  if (without_record) {
    // Made anew with its record, in one step.
    NDX_CTRL.close();
    NDX_CTRL.create(&counter);
  } else {
    NDX = counter;
    NDX_CTRL.put();
  }
  if (plat::error_code() == plat::kNoError) NDX_CTRL.get_record(1);
}

void next_number(State& s) {
  open_step(s);
  if (s.error_flag) {
    plat::stop("bbError=" + std::to_string(s.error_flag) + ", ERROR()=" +
               std::to_string(plat::error_code()) + " " + plat::error_text());
    return;
  }
  NDX_CTRL.get_record(1);
  mend_counter(s);
  if (plat::error_code() != plat::kNoError) return;
  // The largest 32-bit number is never handed out: the number after it
  // could not be kept.
  if (NDX.ILNEXTNDX == INT32_MAX) {
    plat::stop("NextNdx: No number left after 2147483646!");
    return;
  }
  // A counter just made holds {0, 1}, so this hands out 1 and leaves {1, 2}.
  NDX.ILPREVNDX = NDX.ILNEXTNDX;
  s.result = NDX.ILNEXTNDX;
  NDX.ILNEXTNDX += 1;
  NDX_CTRL.put();
  if (plat::error_code() != plat::kNoError) {
    s.result = 0;
    plat::stop("NextNdx: Can't PUT() new index!");
  }
}

void reset_counter(State& s, int32_t reset) {
  open_step(s);
  if (s.error_flag) return;
  if (s.just_created) {
    update_counter(s, [&] {
      s.result = 0;
      NDX.ILPREVNDX = 0;
      NDX.ILNEXTNDX = reset;
    });
  } else {
    update_counter(s, [&] {
      s.result = 0;
      NDX.ILPREVNDX = NDX.ILNEXTNDX;
      NDX.ILNEXTNDX = reset;
    });
  }
}

}  // namespace

int32_t NEXTNDX(std::optional<int32_t> lock, std::optional<int32_t> reset,
                std::optional<int32_t> close) {
  State s;
  s.lock = lock.value_or(0);
  NDX_CTRL.set_name("NDX_CTRL");
  int32_t reset_value = reset.value_or(0);
  if (reset && *reset < 1) {
    plat::stop("NextNdx: Reset val < 1!");
    s.error_flag = 1;
  }
  if (!s.error_flag) {
    if (reset_value == 0) next_number(s);
    else reset_counter(s, reset_value);
  }
  NDX_CTRL.unlock();
  if (close.value_or(0) != 0) NDX_CTRL.close();
  return s.result;
}
