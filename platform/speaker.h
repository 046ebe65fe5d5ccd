// The speaker: tones of a frequency in Hz for a duration in hundredths of a
// second; 0 Hz is a pause. Sounds never hold the program up: each tone is
// heard as the terminal bell and kept in a trace that tests read.
#pragma once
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

std::vector<Tone>& sound_trace();

}  // namespace plat
