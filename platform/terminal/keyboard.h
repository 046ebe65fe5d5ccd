// The keyboard: key codes, the queue of typed keys, the last key, alerted
// keys, key aliases and the idle procedure.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace plat {

namespace key {
constexpr int Esc = 256, Enter = 257, Backspace = 258, Tab = 259, KeypadStar = 260;
constexpr int Up = 262, PgUp = 263, Down = 269, PgDn = 270, Ins = 271, Del = 272;
constexpr int ShiftTab = 276, CtrlEsc = 279, CtrlEnter = 280, CtrlBackspace = 281;
constexpr int CtrlPgUp = 284, CtrlPgDn = 288;
constexpr int CtrlA = 577;   // Ctrl-A .. Ctrl-Z: 577 .. 602
constexpr int AltA = 1089;   // Alt-A .. Alt-Z: 1089 .. 1114
constexpr int F1 = 2049;     // F1 .. F10: 2049 .. 2058
// Codes of our own for keys that have none above; clear of them and of 999.
constexpr int Left = 4001, Right = 4002, Home = 4003, End = 4004;
constexpr int ctrl(char letter) { return CtrlA + (letter - 'A'); }
constexpr int alt(char letter) { return AltA + (letter - 'A'); }
constexpr int f(int n) { return F1 + n - 1; }
}  // namespace key

// Where keys come from: the terminal, or a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key code, waiting up to timeout_ms (0: do not wait, -1: for
  // ever); 0 when none came.
  virtual int next_key(int timeout_ms) = 0;
};
void set_key_source(KeySource* source);

// Thrown by wait_key when no key can ever come: there is no key source, or
// a test's script has no keys left.
struct KeysExhausted {};

// True when a key is waiting (typed ahead); never waits, never idles. Long
// operations poll it, so it also sends the screen now and then (at most
// about 30 times a second) to keep their progress in view.
bool key_waiting();
// The code of the next waiting key (after aliases) without taking it; 0 if
// none. Keys typed ahead stay in the order they were typed.
int peek_key();
// Takes a waiting key, 0 when none; never waits.
int read_key();
// Waits for a key. The idle procedure runs on entering the wait (also when
// a key is already waiting) and again about ten times a second while no
// key comes; the screen is sent after each run.
int wait_key();
// Takes every waiting key; the last one taken becomes the last key.
void discard_keys();
// The code of the key taken last (after aliases), and forgetting it.
int last_key();
void set_last_key(int code);

// Alerted keys: 16 ranges of codes; an unused entry is 0, 0.
using AlertTable = std::array<std::pair<uint16_t, uint16_t>, 16>;
void alert(int low, int high = 0);  // high 0: the one key `low`
void clear_alerts();
bool is_alerted(int code);
AlertTable get_alerts();
void put_alerts(const AlertTable& table);

// Key aliases: pairs (key, the key it acts as), applied when a key is taken.
using AliasList = std::vector<std::pair<int, int>>;
void alias(int code, int acts_as);
void remove_alias(int code);
void clear_aliases();
const AliasList& aliases();
void set_aliases(AliasList list);
int translate(int code);  // the code after aliases

// The idle procedure, called again and again while a key is awaited
// (nullptr: none).
using IdleProc = void (*)();
void set_idle(IdleProc proc);
IdleProc idle_proc();

// Back to the state at program start: no waiting keys, last key 0, no
// alerts, no aliases, no idle procedure. The key source stays.
void reset_keyboard();

}  // namespace plat
