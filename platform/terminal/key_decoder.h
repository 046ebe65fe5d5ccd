// Turns the bytes a terminal sends into key codes (keyboard.h): control
// bytes, UTF-8 text, and the xterm-style escape sequences (CSI and SS3,
// with modifiers, modifyOtherKeys ESC[27;m;c~ and the CSI-u form ESC[c;mu).
// It keeps no clock: the caller calls expire() when no further byte came
// within the Esc delay, which settles a lone Esc, an Alt-key or a double Esc.
// A sequence it does not know, or one broken off, is dropped whole.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Not a key: Ctrl-L asks for the whole terminal to be painted again.
constexpr int kRepaintRequest = -1;

class KeyDecoder {
 public:
  // bs_is_backspace: the terminal's Backspace key sends BS (0x08). Otherwise
  // Backspace sends DEL (0x7F), and BS is what Ctrl-Backspace sends.
  explicit KeyDecoder(bool bs_is_backspace = false) : bs_is_backspace_(bs_is_backspace) {}

  // Decodes the bytes, appending every key completed to out.
  void feed(std::string_view bytes, std::vector<int>& out);
  // True while the bytes so far may still begin something longer.
  bool pending() const { return state_ != State::Ground; }
  // No byte followed in time: Esc alone is Esc, Esc Esc is Ctrl-Esc, Esc O is
  // Alt-O; anything unfinished is dropped.
  void expire(std::vector<int>& out);

 private:
  enum class State { Ground, Esc, Csi, Ss3, LinuxFkey, Utf8 };
  void byte(unsigned char b, std::vector<int>& out);
  void ground(unsigned char b, std::vector<int>& out);
  void sequence_byte(unsigned char b, std::vector<int>& out);
  void finish_sequence(unsigned char final_byte, std::vector<int>& out);
  void emit(int base, int mods, std::vector<int>& out);
  void reset();

  bool bs_is_backspace_;
  State state_ = State::Ground;
  bool alt_ = false;     // an Esc came first: the key that follows had Alt
  std::string params_;   // parameter and intermediate bytes of a sequence
  bool overlong_ = false;
  char32_t utf8_ = 0;    // the character being assembled
  int utf8_left_ = 0;    // continuation bytes still due
  int utf8_length_ = 0;  // its length in bytes
};

}  // namespace plat
