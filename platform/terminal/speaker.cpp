/*
 * Records each tone in a trace and rings the installed bell for audible ones, at most once per
 * gap; durations are only recorded, never waited for.
 */
#include "platform/terminal/speaker.h"

#include <chrono>

namespace plat {
namespace {

constexpr std::size_t kTraceLimit = 4096;
constexpr auto kBellGap = std::chrono::milliseconds(200);

void (*g_ring)() = nullptr;
std::chrono::steady_clock::time_point g_last_ring;

}  // namespace

std::vector<Tone>& sound_trace() {
  static std::vector<Tone> trace;
  return trace;
}

void sound(int hz, int hundredths) {
  auto& trace = sound_trace();
  // Dropping the older half at once, 2048 of 4096 tones, spares shifting the vector on each later
  // call.
  if (trace.size() >= kTraceLimit) trace.erase(trace.begin(), trace.begin() + kTraceLimit / 2);
  trace.push_back({hz, hundredths});
  if (hz <= 0 || !g_ring) return;
  // A burst of tones is one bell: a terminal ringing for each would flood.
  auto now = std::chrono::steady_clock::now();
  // Skipped tones do not extend the gap: tones at 0, 150 and 250 ms ring at 0 and 250.
  if (now - g_last_ring < kBellGap) return;
  g_last_ring = now;
  g_ring();
}

void beep() { sound(150, 16); }

void sounds(std::initializer_list<Tone> tones) {
  for (const Tone& tone : tones) sound(tone.hz, tone.hundredths);
}

void set_bell(void (*ring)()) {
  g_ring = ring;
  g_last_ring = {};
}

}  // namespace plat
