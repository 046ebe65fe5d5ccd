/*
 * Keeps the alert ranges and the alias list while a screen changes them, and puts them back
 * afterwards. The alert ranges are written straight into the caller's area, but the alias list
 * stays in a map here and the area gets just its handle. SAVEKEYS and RESTKEYS check the areas,
 * call the table routines and turn the error state these leave into a stop with a message. A copy
 * stays in the map until its area is released or the map is cleared.
 */
#include "core/key_state.h"

#include <cstring>
#include <map>
#include <new>
#include <string>

#include "core/fresh_state.h"
#include "platform/base/error.h"
#include "platform/terminal/keyboard.h"
#include "platform/ui/stop.h"

namespace {

constexpr std::size_t kMinAliasArea = 14;

// The saved copies of alias lists live here; an area holds only the number
// of its copy (0: the area is empty).
std::map<uint32_t, plat::AliasList>& saved_copies() {
  static std::map<uint32_t, plat::AliasList> copies;
  return copies;
}
// Starts at 1 because a handle of 0 would make the area read as empty.
uint32_t g_next_handle = 1;

uint32_t handle_of(std::span<const uint8_t> area) {
  uint32_t h;
  // Copied bytewise, as a byte area need not be aligned for a 32-bit number. The caller makes sure
  // that the area has at least four bytes.
  std::memcpy(&h, area.data(), sizeof h);
  return h;
}

bool area_empty(std::span<const uint8_t> area) {
  for (uint8_t b : area)
    if (b != 0) return false;
  return true;
}

// Checks the alias area for the restore routines; returns the saved copy or
// nullptr with the error set.
plat::AliasList* saved_copy(std::span<uint8_t> area) {
  if (area.size() < kMinAliasArea) {
    plat::set_error(plat::kInvalidData);
    return nullptr;
  }
  // An empty area is treated like a handle that finds no copy, so both end in the access denied
  // error.
  auto it = area_empty(area) ? saved_copies().end() : saved_copies().find(handle_of(area));
  if (it == saved_copies().end()) {
    plat::set_error(plat::kAccessDenied);
    return nullptr;
  }
  return &it->second;
}

void release(std::span<uint8_t> area) { FORGET_ALIAS(area); }

// Puts the saved aliases back; keep_copy false also releases the copy.
void restore_aliases(std::span<uint8_t> area, bool keep_copy) {
  plat::AliasList* copy = saved_copy(area);
  if (!copy) return;
  try {
    plat::set_aliases(*copy);
    plat::clear_error();
  } catch (const std::bad_alloc&) {
    plat::set_error(plat::kInsufficientMemory);
  }
  // The copy is released whether or not set_aliases() succeeded. FORGET_ALIAS sets no error, so
  // the result recorded above still reaches the caller.
  if (!keep_copy) release(area);
}

// The argument checks shared by SAVEKEYS and RESTKEYS; false after a stop.
bool areas_ok(std::span<uint8_t> alert, std::span<uint8_t> alias, const char* omitted,
              const char* who) {
  // Tested before the sizes, since an omitted area is an empty span and would otherwise be
  // reported as one of the wrong size.
  if (alert.data() == nullptr || alias.data() == nullptr) {
    plat::stop(omitted);
    return false;
  }
  if (alert.size() != sizeof(AlertArea)) {
    plat::stop(std::string(who) + ":xgSaveAlert wrong size: " + std::to_string(alert.size()));
    return false;
  }
  if (alias.size() < kMinAliasArea) {
    plat::stop(std::string(who) + ":xgSaveAlias wrong size: " + std::to_string(alias.size()));
    return false;
  }
  return true;
}

}  // namespace

void reset_key_state() {
  saved_copies().clear();
  // Numbering starts over, so an area still holding 1 from before would match the next copy saved;
  // areas must be emptied before they are used again.
  g_next_handle = 1;
}

void FORGET_ALIAS(std::span<uint8_t> area) {
  // An area already empty is left alone, so releasing twice does no harm, as when a KeySave ends
  // after REST_ALIAS has released its copy.
  if (area.size() < sizeof(uint32_t) || area_empty(area)) return;
  saved_copies().erase(handle_of(area));
  std::memset(area.data(), 0, area.size());
}

// Handles are never given twice, so an area from before cannot find a
// later copy.
void forget_saved_aliases() { saved_copies().clear(); }

// Each range takes four bytes, low then high, so the third starts at byte 8. The size is not
// checked here: the area must have room for all 16 ranges.
void GETALERT(std::span<uint8_t> area) {
  plat::AlertTable table = plat::get_alerts();
  uint8_t* out = area.data();
  for (const auto& [low, high] : table) {
    std::memcpy(out, &low, 2);
    std::memcpy(out + 2, &high, 2);
    out += 4;
  }
}

void PUTALERT(std::span<const uint8_t> area) {
  plat::AlertTable table{};
  const uint8_t* in = area.data();
  for (auto& [low, high] : table) {
    std::memcpy(&low, in, 2);
    std::memcpy(&high, in + 2, 2);
    in += 4;
  }
  plat::put_alerts(table);
}

void SAVE_ALIAS(std::span<uint8_t> area) {
  if (area.size() < kMinAliasArea) return plat::set_error(plat::kInvalidData);
  // Writing a new handle over one in use would leave the earlier copy in the map with no area to
  // release it.
  if (!area_empty(area)) return plat::set_error(plat::kAccessDenied);
  try {
    uint32_t h = g_next_handle++;
    saved_copies().emplace(h, plat::aliases());
    // The handle is written once the copy is in the map, so a save that runs out of memory leaves
    // the area empty.
    std::memcpy(area.data(), &h, sizeof h);
    plat::clear_error();
  } catch (const std::bad_alloc&) {
    plat::set_error(plat::kInsufficientMemory);
  }
}

void REST_ALIAS(std::span<uint8_t> area) { restore_aliases(area, false); }

void PUT_ALIAS(std::span<uint8_t> area) { restore_aliases(area, true); }

void SAVEKEYS(std::span<uint8_t> alert, std::span<uint8_t> alias) {
  if (!areas_ok(alert, alias, "SaveKeys: Parameters cannot be omitted!", "SaveKeys")) return;
  // Forget an earlier copy, so that the alias area counts as empty.
  if (!area_empty(alias)) release(alias);
  std::memset(alert.data(), 0, alert.size());
  GETALERT(alert);
  SAVE_ALIAS(alias);
  std::string text = plat::error_text();
  if (text == "INSUFFICIENT MEMORY") plat::stop(text + ": Can't save ALIAS keys.");
  else if (text == "INVALID DATA") plat::stop(text + ": Can't save ALIAS, parm too short.");
  else if (!text.empty() && text != "ACCESS DENIED")
    plat::stop(text + ": Unexpected ALIAS Save error.");
}

void RESTKEYS(std::span<uint8_t> alert, std::span<uint8_t> alias, int mode) {
  if (!areas_ok(alert, alias, "RestKeys: 1st two parameters cannot be omitted!", "RestKeys"))
    return;
  // The alert ranges go back whatever the mode, which governs the aliases alone: 3 releases the
  // copy, 4 keeps it for another restore.
  PUTALERT(alert);
  if (mode == 3) REST_ALIAS(alias);
  else if (mode == 4) PUT_ALIAS(alias);
  else return plat::stop("RestKeys(): Undefined ACTION!");
  std::string text = plat::error_text();
  // Access denied is what an area without a saved copy gives, so having no aliases to restore
  // passes quietly.
  if (text == "ACCESS DENIED" || text.empty()) return;
  if (text == "INSUFFICIENT MEMORY") plat::stop(text + ": Can't restore ALIAS keys.");
  else if (text == "INVALID DATA") plat::stop(text + ": Can't restore ALIAS, parm too short.");
  else plat::stop(text + ": (Unexpected ALIAS Restore error).");
}
