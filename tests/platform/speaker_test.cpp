/*
 * Plays tones with a counting function as the bell, so that the bell's rate limit and the tone
 * trace can be checked without sound. SetUp installs the bell and clears the count for each test,
 * since both outlive a fixture.
 */
#include "platform/terminal/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/headless/headless.h"

namespace {

using plat::Tone;

int g_rings = 0;
void ring() { ++g_rings; }

class Speaker : public testing::Test {
 protected:
  void SetUp() override {
    g_rings = 0;
    plat::set_bell(ring);
  }
  void TearDown() override { plat::set_bell(nullptr); }
  plat::HeadlessSession session;
};

TEST_F(Speaker, TonesAreTracedInOrder) {
  plat::beep();
  plat::sounds({{2000, 10}, {0, 5}, {1000, 10}});
  EXPECT_EQ(plat::sound_trace(),
            (std::vector<Tone>{{150, 16}, {2000, 10}, {0, 5}, {1000, 10}}));
}

TEST_F(Speaker, ABurstRingsTheBellOnceAndAPauseNever) {
  plat::sound(0, 100);
  EXPECT_EQ(g_rings, 0);
  const auto start = std::chrono::steady_clock::now();
  // The tones follow the first ring too closely to ring again: 50 calls, 100 audible tones, one
  // ring.
  for (int i = 0; i < 50; ++i) plat::sounds({{200, 4}, {0, 2}, {200, 4}});
  EXPECT_EQ(g_rings, 1);
  // Beeps ring again only once a fifth of a second has passed.
  while (g_rings == 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    plat::beep();
    std::this_thread::yield();
  }
  EXPECT_EQ(g_rings, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(Speaker, TraceKeepsTheLatestTones) {
  for (int i = 0; i < 100000; ++i) plat::sound(i, 1);
  const auto& trace = plat::sound_trace();
  EXPECT_LT(trace.size(), 100000u);
  EXPECT_EQ(trace.back(), (Tone{99999, 1}));
  // Pitches count up by one, so an unbroken tail satisfies this: a front of 90000 goes with 10000
  // entries.
  EXPECT_EQ(trace.front().hz + static_cast<int>(trace.size()), 100000);
}

}  // namespace
