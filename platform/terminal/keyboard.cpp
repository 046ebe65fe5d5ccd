/*
 * Queues the codes a KeySource delivers and hands them out in order, with all state in the one
 * global g_kb. Polling calls go through key_waiting, which asks the source only when the queue is
 * empty and never blocks; wait_key runs the idle procedure and sends the screen before each
 * blocking fetch. Codes stay untranslated in the queue, so an alias set or removed later still
 * affects keys already waiting. Alerted ranges are only stored and tested here; taking a key does
 * not consult them.
 */
#include "platform/terminal/keyboard.h"

#include <algorithm>
#include <deque>

#include "platform/base/error.h"
#include "platform/terminal/screen.h"

namespace plat {
namespace {

// How long one wait for input lasts between two calls of the idle
// procedure: often enough for a clock showing seconds, rare enough to cost
// no measurable processor time.
constexpr int kIdleTickMs = 100;

struct Keyboard {
  KeySource* source = nullptr;
  std::deque<int> typed;  // keys taken from the source but not yet read, untranslated
  int last = 0;
  AlertTable alerts{};
  AliasList aliases;
  IdleProc idle = nullptr;
  bool in_idle = false;
};
Keyboard g_kb;

// Moves one key from the source into the queue, waiting up to timeout_ms.
void fetch(int timeout_ms) {
  if (!g_kb.source) return;
  if (int code = g_kb.source->next_key(timeout_ms)) g_kb.typed.push_back(code);
}

int take() {
  g_kb.last = translate(g_kb.typed.front());
  g_kb.typed.pop_front();
  return g_kb.last;
}

// The flag stops an idle procedure that itself waits for a key from being entered again. The
// guard's destructor clears it even when the procedure throws.
void run_idle() {
  if (!g_kb.idle || g_kb.in_idle) return;
  g_kb.in_idle = true;
  struct Done {
    ~Done() { g_kb.in_idle = false; }
  } done;
  g_kb.idle();
}

}  // namespace

void set_key_source(KeySource* source) {
  g_kb.source = source;
  g_kb.typed.clear();
}

bool key_waiting() {
  refresh_throttled();
  if (g_kb.typed.empty()) fetch(0);
  return !g_kb.typed.empty();
}

int peek_key() { return key_waiting() ? translate(g_kb.typed.front()) : 0; }

int read_key() { return key_waiting() ? take() : 0; }

int wait_key() {
  for (;;) {
    run_idle();
    refresh();
    // Checked after the idle procedure because that may have polled the keyboard and so queued a
    // key; fetching first could block with a key already there.
    if (!g_kb.typed.empty()) return take();
    if (!g_kb.source) throw KeysExhausted{};
    fetch(g_kb.idle ? kIdleTickMs : -1);
    if (!g_kb.typed.empty()) return take();
  }
}

void discard_keys() {
  while (key_waiting()) take();
}

int last_key() { return g_kb.last; }
void set_last_key(int code) { g_kb.last = code; }

void alert(int low, int high) {
  if (high == 0) high = low;
  if (low == 0 && high == 0) return;
  // A 0, 0 entry marks a free slot. With all 16 taken the error is set and the table stays as it
  // was.
  auto free = std::find(g_kb.alerts.begin(), g_kb.alerts.end(), std::pair<uint16_t, uint16_t>{});
  if (free == g_kb.alerts.end()) {
    set_error(kInsufficientMemory);
    return;
  }
  *free = {static_cast<uint16_t>(low), static_cast<uint16_t>(high)};
}

void clear_alerts() { g_kb.alerts = {}; }

bool is_alerted(int code) {
  if (code <= 0) return false;
  return std::any_of(g_kb.alerts.begin(), g_kb.alerts.end(), [code](const auto& range) {
    return range != std::pair<uint16_t, uint16_t>{} && range.first <= code && code <= range.second;
  });
}

AlertTable get_alerts() { return g_kb.alerts; }
void put_alerts(const AlertTable& table) { g_kb.alerts = table; }

void alias(int code, int acts_as) {
  auto it = std::find_if(g_kb.aliases.begin(), g_kb.aliases.end(),
                         [code](const auto& pair) { return pair.first == code; });
  if (it != g_kb.aliases.end())
    it->second = acts_as;
  else
    g_kb.aliases.emplace_back(code, acts_as);
}

void remove_alias(int code) {
  std::erase_if(g_kb.aliases, [code](const auto& pair) { return pair.first == code; });
}

void clear_aliases() { g_kb.aliases.clear(); }
const AliasList& aliases() { return g_kb.aliases; }
void set_aliases(AliasList list) { g_kb.aliases = std::move(list); }

int translate(int code) {
  // The first match is final and is not looked up again: with 5 acting as 6 and 6 acting as 7,
  // code 5 gives 6.
  for (const auto& [from, to] : g_kb.aliases)
    if (from == code) return to;
  return code;
}

void set_idle(IdleProc proc) { g_kb.idle = proc; }
IdleProc idle_proc() { return g_kb.idle; }

void reset_keyboard() {
  KeySource* source = g_kb.source;
  g_kb = Keyboard{};
  g_kb.source = source;
}

}  // namespace plat
