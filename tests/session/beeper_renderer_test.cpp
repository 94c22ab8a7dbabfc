// SPDX-License-Identifier: MIT
#include "session/beeper_renderer.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace drops::session {
namespace {

using machine::BeeperChange;
using machine::seconds_to_cycles;

constexpr std::uint32_t kClock = 2'457'600;

// Sign changes between samples, ignoring exact zeros.
int zero_crossings(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int crossings = 0;
  int last_sign = 0;
  for (std::size_t i = from; i < to; ++i) {
    const int sign = (samples[i] > 0) - (samples[i] < 0);
    if (sign != 0 && last_sign != 0 && sign != last_sign) ++crossings;
    if (sign != 0) last_sign = sign;
  }
  return crossings;
}

bool silent(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  return std::all_of(samples.begin() + from, samples.begin() + to, [](auto s) { return s == 0; });
}

// The beeper on from `on_s` to `off_s` at `divisor`, rendered up to `end_s`.
std::vector<std::int16_t> render_note(std::uint32_t clock, std::uint16_t divisor, double on_s,
                                      double off_s, double end_s) {
  BeeperRenderer renderer(clock);
  renderer.add({seconds_to_cycles(on_s), true, divisor});
  renderer.add({seconds_to_cycles(off_s), false, divisor});
  std::vector<std::int16_t> samples;
  renderer.render_until(seconds_to_cycles(end_s), samples);
  return samples;
}

TEST(BeeperRenderer, NotesHaveTheirPitchAndLength) {
  struct Case {
    std::uint32_t clock;
    std::uint16_t divisor;
  };
  // 38 Hz, about 1 kHz, 4357 Hz and 5000 Hz at both timer clocks.
  const Case cases[] = {{kClock, 64673}, {kClock, 2458},   {kClock, 564},
                        {kClock, 491},   {1'996'800, 458}, {1'996'800, 52547}};
  for (const Case& c : cases) {
    const auto samples = render_note(c.clock, c.divisor, 0.25, 1.25, 1.5);
    ASSERT_EQ(samples.size(), 72'000u);
    EXPECT_TRUE(silent(samples, 0, 12'000));
    EXPECT_TRUE(silent(samples, 60'000, 72'000));
    const double frequency = static_cast<double>(c.clock) / c.divisor;
    const int expected = static_cast<int>(2 * frequency);  // one second on
    EXPECT_NEAR(zero_crossings(samples, 12'000, 60'000), expected, 2) << frequency << " Hz";
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_LT(*low, -8000) << frequency << " Hz";
    EXPECT_GT(*high, 8000) << frequency << " Hz";
  }
}

TEST(BeeperRenderer, PitchesAboveHalfTheSampleRateAreSilent) {
  // The silent note: divisors 37 and 30, about 66 kHz.
  EXPECT_TRUE(silent(render_note(kClock, 37, 0, 1, 1), 0, 48'000));
  EXPECT_TRUE(silent(render_note(1'996'800, 30, 0, 1, 1), 0, 48'000));
  EXPECT_FALSE(silent(render_note(kClock, 125, 0, 1, 1), 0, 48'000));  // 19.7 kHz still sounds
}

TEST(BeeperRenderer, RenderingInPiecesGivesTheSameSamples) {
  const std::vector<BeeperChange> changes = {{seconds_to_cycles(0.01), true, 1000},
                                             {seconds_to_cycles(0.05), true, 3000},
                                             {seconds_to_cycles(0.08), false, 3000},
                                             {seconds_to_cycles(0.09), true, 700}};
  BeeperRenderer whole(kClock), pieces(kClock);
  std::vector<std::int16_t> at_once, in_pieces;
  for (const auto& change : changes) whole.add(change);
  whole.render_until(seconds_to_cycles(0.1), at_once);

  // Changes given as they happen, rendering up to odd times in between.
  std::size_t next = 0;
  for (machine::Cycles until = 0; until <= seconds_to_cycles(0.1); until += 12345) {
    while (next < changes.size() && changes[next].time <= until) pieces.add(changes[next++]);
    pieces.render_until(until, in_pieces);
  }
  pieces.render_until(seconds_to_cycles(0.1), in_pieces);
  EXPECT_EQ(in_pieces, at_once);
  EXPECT_EQ(pieces.samples_rendered(), 4800u);
}

TEST(BeeperRenderer, SampleCountFollowsVirtualTime) {
  EXPECT_EQ(BeeperRenderer::samples_before(0), 0u);
  EXPECT_EQ(BeeperRenderer::samples_before(1), 1u);    // sample 0 is at time 0
  EXPECT_EQ(BeeperRenderer::samples_before(167), 2u);  // sample 1 is at 166.67 cycles
  EXPECT_EQ(BeeperRenderer::samples_before(machine::kCyclesPerSecond), 48'000u);
}

}  // namespace
}  // namespace drops::session
