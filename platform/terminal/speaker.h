// The speaker: tones of a frequency in Hz for a duration in hundredths of a
// second; 0 Hz is a pause. Sounds never hold the program up: each tone is
// heard as the terminal bell and kept in a trace that tests read.
#pragma once
#include <initializer_list>
#include <vector>

namespace plat {

struct Tone {
  int hz;
  int hundredths;
  bool operator==(const Tone&) const = default;
};

void sound(int hz, int hundredths);
void beep();  // the default beep: 150 Hz for 16 hundredths
void sounds(std::initializer_list<Tone> tones);

// Every tone sounded, oldest first; tests read and clear it. It keeps the
// latest few thousand tones only.
std::vector<Tone>& sound_trace();

// How the bell is rung (the terminal installs it; nullptr: silence). Tones
// that follow each other within a fifth of a second ring it once.
void set_bell(void (*ring)());

}  // namespace plat
