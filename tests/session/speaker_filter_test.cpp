// SPDX-License-Identifier: MIT
// The speaker filter: it takes the square wave's steady level away (a high-pass) and rounds
// its edges (a low-pass); through the session, what is heard is the exact wave filtered,
// and exact stays the default.
#include "session/speaker_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "session/session.h"

namespace drops::session {
namespace {

TEST(SpeakerFilter, ASteadyLevelDiesAwayAndAnEdgeIsRounded) {
  std::vector<std::int16_t> samples(4'800, 10'000);  // 0.1 s of a level held
  SpeakerFilter filter;
  filter.filter(samples);
  EXPECT_GT(samples[1], 0);
  EXPECT_LT(samples[1], 10'000);            // the edge is rounded off, not passed at once
  EXPECT_LT(std::abs(samples.back()), 10);  // 300 Hz: the level is gone in a few ms
  // Going on from where it was: two halves filtered one after the other are the whole.
  std::vector<std::int16_t> whole(960), halves(960);
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = halves[i] = (i / 24) % 2 ? 8000 : -8000;
  SpeakerFilter once, twice;
  once.filter(whole);
  twice.filter(std::span(halves).first(333));
  twice.filter(std::span(halves).subspan(333));
  EXPECT_EQ(whole, halves);
}

TEST(SpeakerFilter, TheSessionPlaysTheExactWaveFilteredWhenAsked) {
  const auto heard = [](Speaker speaker) {
    SessionConfig config;
    config.keys_closed = true;
    config.machine.stdout_is_console = false;
    config.speed = 1;
    config.speaker = speaker;
    Session session(config);
    std::vector<std::int16_t> samples;
    // The first landing's tone comes at 1.98 s.
    for (machine::Cycles at = 0; at < 3 * machine::kCyclesPerSecond;
         at += machine::kCyclesPerSecond / 10) {
      session.advance_to(at);
      const std::vector<std::int16_t>& sound = session.take_sound();
      samples.insert(samples.end(), sound.begin(), sound.end());
    }
    return samples;
  };
  EXPECT_EQ(SessionConfig{}.speaker, Speaker::kExact);
  std::vector<std::int16_t> exact = heard(Speaker::kExact);
  const std::vector<std::int16_t> filtered = heard(Speaker::kFiltered);
  ASSERT_EQ(exact.size(), filtered.size());
  EXPECT_NE(exact, filtered);
  SpeakerFilter filter;
  filter.filter(exact);
  EXPECT_EQ(exact, filtered);
}

}  // namespace
}  // namespace drops::session
