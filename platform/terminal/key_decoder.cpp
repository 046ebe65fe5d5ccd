#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "platform/terminal/code_page.h"
#include "platform/terminal/keyboard.h"

namespace plat {
namespace {

// A key before its modifiers are applied: a Unicode character for text keys,
// or one of the named keys below (numbered beyond Unicode).
enum Base : int {
  kNoKey = 0,
  kTabKey = 0x110000, kEnterKey, kEscKey, kBackspaceKey,
  kUpKey, kDownKey, kLeftKey, kRightKey, kHomeKey, kEndKey, kInsKey, kDelKey,
  kPgUpKey, kPgDnKey, kKeypadStarKey, kBeginKey,
  kF1Key,  // kF1Key + n - 1 is Fn, n = 1 .. 10
};

enum Mods : int { kShift = 1, kAlt = 2, kCtrl = 4, kOtherMods = 8 };

// What each named key with each set of modifiers is. A combination not
// listed has no code, except that Shift alone never hides a key. Alt-PgUp
// and Alt-PgDn stand in for Ctrl-PgUp and Ctrl-PgDn, which many terminals
// keep for switching their tabs.
struct Named {
  int base;
  int mods;
  int code;
};
constexpr Named kNamedKeys[] = {
    {kEscKey, 0, key::Esc}, {kEscKey, kCtrl, key::CtrlEsc}, {kEscKey, kAlt, key::CtrlEsc},
    {kEnterKey, 0, key::Enter}, {kEnterKey, kCtrl, key::CtrlEnter},
    {kBackspaceKey, 0, key::Backspace}, {kBackspaceKey, kCtrl, key::CtrlBackspace},
    {kTabKey, 0, key::Tab}, {kTabKey, kShift, key::ShiftTab},
    {kUpKey, 0, key::Up}, {kDownKey, 0, key::Down}, {kLeftKey, 0, key::Left},
    {kRightKey, 0, key::Right}, {kHomeKey, 0, key::Home}, {kEndKey, 0, key::End},
    {kInsKey, 0, key::Ins}, {kDelKey, 0, key::Del},
    {kPgUpKey, 0, key::PgUp}, {kPgUpKey, kCtrl, key::CtrlPgUp}, {kPgUpKey, kAlt, key::CtrlPgUp},
    {kPgDnKey, 0, key::PgDn}, {kPgDnKey, kCtrl, key::CtrlPgDn}, {kPgDnKey, kAlt, key::CtrlPgDn},
    {kKeypadStarKey, 0, key::KeypadStar},
    {kF1Key, 0, key::f(1)}, {kF1Key + 1, 0, key::f(2)}, {kF1Key + 2, 0, key::f(3)},
    {kF1Key + 3, 0, key::f(4)}, {kF1Key + 4, 0, key::f(5)}, {kF1Key + 5, 0, key::f(6)},
    {kF1Key + 6, 0, key::f(7)}, {kF1Key + 7, 0, key::f(8)}, {kF1Key + 8, 0, key::f(9)},
    {kF1Key + 9, 0, key::f(10)},
};

// The final byte of CSI and SS3 sequences that name a key by a letter.
struct Final {
  char byte;
  int base;
  int mods;  // modifiers the letter itself stands for
};
constexpr Final kLetterKeys[] = {
    {'A', kUpKey, 0},   {'B', kDownKey, 0}, {'C', kRightKey, 0}, {'D', kLeftKey, 0},
    {'H', kHomeKey, 0}, {'F', kEndKey, 0},  {'E', kBeginKey, 0}, {'P', kF1Key, 0},
    {'Q', kF1Key + 1, 0}, {'R', kF1Key + 2, 0}, {'S', kF1Key + 3, 0},
    {'Z', kTabKey, kShift},
};
// Arrows in lower case: Shift-arrows after CSI, Ctrl-arrows after SS3.
constexpr Final kLowerArrows[] = {
    {'a', kUpKey, 0}, {'b', kDownKey, 0}, {'c', kRightKey, 0}, {'d', kLeftKey, 0}};
// The numeric keypad in application mode: ESC O and a letter.
constexpr Final kKeypadKeys[] = {
    {'M', kEnterKey, 0}, {'j', kKeypadStarKey, 0}, {'k', '+', 0}, {'l', ',', 0},
    {'m', '-', 0},       {'n', '.', 0},            {'o', '/', 0}, {'X', '=', 0},
    {'p', '0', 0}, {'q', '1', 0}, {'r', '2', 0}, {'s', '3', 0}, {'t', '4', 0},
    {'u', '5', 0}, {'v', '6', 0}, {'w', '7', 0}, {'x', '8', 0}, {'y', '9', 0},
};

// ESC [ n ~: the keys of the editing block and the function keys.
struct Numbered {
  int number;
  int base;
};
constexpr Numbered kTildeKeys[] = {
    {1, kHomeKey}, {2, kInsKey}, {3, kDelKey}, {4, kEndKey}, {5, kPgUpKey}, {6, kPgDnKey},
    {7, kHomeKey}, {8, kEndKey}, {11, kF1Key}, {12, kF1Key + 1}, {13, kF1Key + 2},
    {14, kF1Key + 3}, {15, kF1Key + 4}, {17, kF1Key + 5}, {18, kF1Key + 6},
    {19, kF1Key + 7}, {20, kF1Key + 8}, {21, kF1Key + 9},
};
// Characters of the CSI-u form: control characters that are named keys, and
// the private numbers of the keypad's keys.
constexpr Numbered kCodepointKeys[] = {
    {9, kTabKey}, {13, kEnterKey}, {27, kEscKey}, {127, kBackspaceKey}, {8, kBackspaceKey},
    {57399, '0'}, {57400, '1'}, {57401, '2'}, {57402, '3'}, {57403, '4'}, {57404, '5'},
    {57405, '6'}, {57406, '7'}, {57407, '8'}, {57408, '9'}, {57409, '.'}, {57410, '/'},
    {57411, kKeypadStarKey}, {57412, '-'}, {57413, '+'}, {57414, kEnterKey}, {57415, '='},
    {57416, ','}, {57417, kLeftKey}, {57418, kRightKey}, {57419, kUpKey}, {57420, kDownKey},
    {57421, kPgUpKey}, {57422, kPgDnKey}, {57423, kHomeKey}, {57424, kEndKey},
    {57425, kInsKey}, {57426, kDelKey}, {57427, kBeginKey},
};

const Final* final_key(const auto& table, unsigned char byte) {
  auto it = std::ranges::find(table, static_cast<char>(byte), &Final::byte);
  return it == std::end(table) ? nullptr : it;
}

int numbered(const auto& table, int number) {
  auto it = std::ranges::find(table, number, &Numbered::number);
  return it == std::end(table) ? kNoKey : it->base;
}

int from_codepoint(int cp) {
  if (int base = numbered(kCodepointKeys, cp)) return base;
  if (cp < 0x20 || cp >= 0xE000) return kNoKey;  // other controls, private keys
  return cp;
}

// The modifier parameter of a sequence: 1 plus the bits Shift 1, Alt 2,
// Ctrl 4; Caps Lock and Num Lock (64, 128) do not matter; others spoil.
int mods_of(int param) {
  int bits = (std::max(param, 1) - 1) & ~(64 | 128);
  return (bits & 7) | ((bits & ~7) ? kOtherMods : 0);
}

int named_code(int base, int mods) {
  for (const Named& row : kNamedKeys)
    if (row.base == base && row.mods == mods) return row.code;
  return 0;
}

// The key code of a base key with modifiers; 0 for a combination that has
// none (it is dropped).
int resolve(int base, int mods) {
  if (base == kNoKey || (mods & kOtherMods)) return 0;
  if (base >= kTabKey) {
    if (int code = named_code(base, mods)) return code;
    return (mods & kShift) ? named_code(base, mods & ~kShift) : 0;
  }
  if ((base >= 'a' && base <= 'z') || (base >= 'A' && base <= 'Z')) {
    char upper = static_cast<char>(base & ~0x20);
    if ((mods & kCtrl) && (mods & kAlt)) return 0;
    if (mods & kCtrl) return upper == 'L' ? kRepaintRequest : key::ctrl(upper);
    if (mods & kAlt) return key::alt(upper);
    return (mods & kShift) ? upper : base;
  }
  // Alt-1 .. Alt-9 and Alt-0 stand in for F1 .. F10, for terminals that
  // keep function keys for themselves.
  if (mods == kAlt && base >= '0' && base <= '9') return key::f(base == '0' ? 10 : base - '0');
  if (mods & (kCtrl | kAlt)) return 0;
  uint8_t ch = unicode_to_cp437(static_cast<char32_t>(base));
  return ch == 0xFF ? 0 : ch;  // 0xFF is a blank, not a character one types
}

// The numbers of a sequence: up to four fields split by ';', each of up to
// three parts split by ':'; -1 where a number is left out.
struct Params {
  int v[4][3];
  int get(int field, int part, int dflt) const { return v[field][part] < 0 ? dflt : v[field][part]; }
};

bool parse(std::string_view text, Params& p) {
  for (auto& field : p.v) std::fill(std::begin(field), std::end(field), -1);
  int field = 0, part = 0;
  for (char c : text) {
    if (c == ';') {
      if (++field == 4) return false;
      part = 0;
    } else if (c == ':') {
      if (++part == 3) return false;
    } else if (c >= '0' && c <= '9') {
      int& n = p.v[field][part];
      n = std::min((n < 0 ? 0 : n) * 10 + (c - '0'), 0x7FFFFF);
    } else {
      return false;  // private markers and intermediates: not a key
    }
  }
  return true;
}

constexpr std::size_t kMaxParams = 32;

}  // namespace

void KeyDecoder::reset() {
  state_ = State::Ground;
  alt_ = false;
  params_.clear();
  overlong_ = false;
  utf8_left_ = 0;
}

void KeyDecoder::emit(int base, int mods, std::vector<int>& out) {
  if (int code = resolve(base, mods | (alt_ ? kAlt : 0))) out.push_back(code);
  alt_ = false;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<int>& out) {
  for (char c : bytes) byte(static_cast<unsigned char>(c), out);
}

void KeyDecoder::byte(unsigned char b, std::vector<int>& out) {
  switch (state_) {
    case State::Ground:
      ground(b, out);
      return;
    case State::Esc:
      if (b == 0x1B && !alt_) {
        alt_ = true;  // Esc Esc: Ctrl-Esc unless a sequence follows
      } else if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::Csi : State::Ss3;
      } else if (alt_) {
        emit(kEscKey, 0, out);
        reset();
        byte(b, out);  // a third Esc starts afresh
      } else {
        alt_ = true;
        state_ = State::Ground;
        ground(b, out);
      }
      return;
    case State::Csi:
    case State::Ss3:
      sequence_byte(b, out);
      return;
    case State::LinuxFkey:
      if (b >= 'A' && b <= 'E') {
        emit(kF1Key + (b - 'A'), 0, out);
        reset();
      } else {
        reset();
        if (b < 0x20 || b >= 0x7F) ground(b, out);
      }
      return;
    case State::Utf8:
      if ((b & 0xC0) != 0x80) {  // broken off: drop it, take b afresh
        reset();
        ground(b, out);
        return;
      }
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      if (--utf8_left_ > 0) return;
      state_ = State::Ground;
      {
        const bool overlong = (utf8_length_ == 3 && utf8_ < 0x800) ||
                              (utf8_length_ == 4 && utf8_ < 0x10000);
        const bool surrogate = utf8_ >= 0xD800 && utf8_ <= 0xDFFF;
        if (overlong || surrogate || utf8_ > 0x10FFFF)
          alt_ = false;
        else
          emit(static_cast<int>(utf8_), 0, out);
      }
      return;
  }
}

void KeyDecoder::ground(unsigned char b, std::vector<int>& out) {
  switch (b) {
    case 0x1B: state_ = State::Esc; return;
    case '\r': emit(kEnterKey, 0, out); return;
    case '\n': emit(kEnterKey, kCtrl, out); return;  // Ctrl-J: Ctrl-Enter
    case '\t': emit(kTabKey, 0, out); return;
    case 0x7F: emit(kBackspaceKey, 0, out); return;
    case 0x08: emit(kBackspaceKey, bs_is_backspace_ ? 0 : kCtrl, out); return;
    default: break;
  }
  if (b >= 1 && b <= 26) {
    emit('a' + b - 1, kCtrl, out);
  } else if (b >= 0x20 && b < 0x7F) {
    emit(b, 0, out);
  } else if (b >= 0xC2 && b <= 0xF4) {
    utf8_length_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    utf8_left_ = utf8_length_ - 1;
    utf8_ = b & (0x7F >> utf8_length_);
    state_ = State::Utf8;
  } else {
    alt_ = false;  // NUL, Ctrl-\ .. Ctrl-_, stray continuation bytes
  }
}

void KeyDecoder::sequence_byte(unsigned char b, std::vector<int>& out) {
  if (state_ == State::Csi && b == '[' && params_.empty()) {
    state_ = State::LinuxFkey;
  } else if (b >= 0x20 && b <= 0x3F) {
    if (params_.size() < kMaxParams)
      params_ += static_cast<char>(b);
    else
      overlong_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    finish_sequence(b, out);
  } else {  // broken off by a control byte or non-ASCII: drop it, take b afresh
    reset();
    ground(b, out);
  }
}

void KeyDecoder::finish_sequence(unsigned char final_byte, std::vector<int>& out) {
  const bool csi = state_ == State::Csi;
  Params p;
  if (overlong_ || !parse(params_, p)) {
    reset();
    return;
  }
  int base = kNoKey;
  // CSI puts the modifiers second (ESC [ 1 ; 5 A), SS3 may put them first
  // (ESC O 5 A).
  int mods = mods_of(csi || p.v[1][0] >= 0 ? p.get(1, 0, 1) : p.get(0, 0, 1));
  if (csi && (final_byte == '~' || final_byte == '^' || final_byte == '@')) {
    const int number = p.get(0, 0, -1);
    if (final_byte == '~' && number == 27) {  // modifyOtherKeys: ESC [ 27 ; mods ; char ~
      base = from_codepoint(p.get(2, 0, -1));
    } else {
      base = numbered(kTildeKeys, number);
      if (final_byte == '^') mods |= kCtrl;
      if (final_byte == '@') mods |= kCtrl | kShift;
    }
  } else if (csi && final_byte == 'u') {  // CSI-u: ESC [ char ; mods[:event] u
    const bool release = p.get(1, 1, 1) == 3;
    base = release ? kNoKey : from_codepoint(p.get(0, 0, -1));
  } else if (const Final* arrow = final_key(kLowerArrows, final_byte)) {
    base = arrow->base;
    mods |= csi ? kShift : kCtrl;
  } else if (const Final* letter = final_key(kLetterKeys, final_byte)) {
    base = letter->base;
    mods |= letter->mods;
  } else if (const Final* pad = final_key(kKeypadKeys, final_byte); pad && !csi) {
    base = pad->base;
  }
  emit(base, mods, out);
  reset();
}

void KeyDecoder::expire(std::vector<int>& out) {
  if (state_ == State::Esc) {
    emit(kEscKey, 0, out);  // with alt_ set: Esc Esc, Ctrl-Esc
  } else if (state_ == State::Ss3 && params_.empty() && !alt_) {
    alt_ = true;
    emit('O', 0, out);
  }
  reset();
}

}  // namespace plat
