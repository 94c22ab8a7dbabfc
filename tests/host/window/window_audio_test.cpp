// SPDX-License-Identifier: MIT
// The window's sound: the lead of samples kept for the device, and a tone's way from its
// virtual time to the device, measured with SDL's file-writing audio driver.
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include "host/audio_playback.h"
#include "host/scratch_folder.h"
#include "host/window/audio_output.h"
#include "host/window/sdl_session.h"
#include "host/window/window_sound.h"
#include "machine/display.h"
#include "session/beeper_renderer.h"
#include "session/player.h"

namespace drops::host {
namespace {

using OwnFolder = testing::ScratchFolder;

std::vector<std::int16_t> counting(std::size_t count, std::int16_t first = 1) {
  std::vector<std::int16_t> samples(count);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

TEST(SampleRing, StartsWithTheLeastLeadOfSilenceAfterTheSamples) {
  SampleRing ring(4096);
  const SampleLead lead{.least = 1024, .trim_to = 1536, .most = 2560};
  ring.put(counting(851), lead);
  EXPECT_EQ(ring.waiting(), 1024u);
  EXPECT_EQ(ring.put_position(), 1024u);
  std::vector<std::int16_t> out(1000);
  EXPECT_EQ(ring.take(out), 1000u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[850], 851);
  EXPECT_EQ(out[851], 0);
  // Running dry: what is there, then silence.
  EXPECT_EQ(ring.take(out), 24u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(ring.taken_position(), 1024u);
}

TEST(SampleRing, InTheBandNothingIsAddedOrDropped) {
  SampleRing ring(4096);
  const SampleLead lead{.least = 1024, .trim_to = 1536, .most = 2560};
  ring.put(counting(2000), lead);
  ring.put(counting(500, 3000), lead);
  EXPECT_EQ(ring.waiting(), 2500u);
  std::vector<std::int16_t> out(2500);
  ring.take(out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1999], 2000);
  EXPECT_EQ(out[2000], 3000);
}

TEST(SampleRing, TooLongALeadDropsTheOldest) {
  SampleRing ring(4096);
  const SampleLead lead{.least = 1024, .trim_to = 1536, .most = 2560};
  ring.put(counting(3000), lead);
  EXPECT_EQ(ring.waiting(), 1536u);
  EXPECT_EQ(ring.taken_position(), 3000u - 1536u);
  std::vector<std::int16_t> out(1);
  ring.take(out);
  EXPECT_EQ(out[0], 3000 - 1536 + 1);  // the newest samples stay
}

TEST(SampleRing, AFullRingKeepsTheNewest) {
  SampleRing ring(100);
  const SampleLead lead{.least = 10, .trim_to = 50, .most = 1000};
  ring.put(counting(150), lead);
  EXPECT_EQ(ring.waiting(), 100u);
  std::vector<std::int16_t> out(1);
  ring.take(out);
  EXPECT_EQ(out[0], 51);
}

// Samples made ahead are played when the next put comes late; the put then replaces those
// still waiting and skips as many of its own as the device played, so the sound keeps its
// place in time.
TEST(SampleRing, SamplesMadeAheadBridgeALatePutAndGiveWayToIt) {
  SampleRing ring(4096);
  const SampleLead lead{.least = 100, .trim_to = 1000, .most = 2000};
  ring.put(counting(300), lead);
  ring.put_ahead(counting(300, 1001));
  EXPECT_EQ(ring.waiting(), 300u);  // those made ahead do not count
  std::vector<std::int16_t> out(400);
  EXPECT_EQ(ring.take(out), 400u);
  EXPECT_EQ(out[299], 300);
  EXPECT_EQ(out[300], 1001);  // into the samples made ahead
  // The late put: its first 100 were played (as made ahead), the rest follow them.
  ring.put(counting(300, 2001), lead);
  EXPECT_EQ(ring.put_position(), 600u);
  EXPECT_EQ(ring.waiting(), 200u);
  ring.put_ahead(counting(300, 3001));
  std::vector<std::int16_t> next(250);
  EXPECT_EQ(ring.take(next), 250u);
  EXPECT_EQ(next[0], 2101);
  EXPECT_EQ(next[199], 2300);
  EXPECT_EQ(next[200], 3001);
  EXPECT_EQ(ring.taken_position(), 650u);
  // A put in time drops the samples made ahead that still wait.
  ring.put(counting(300, 4001), lead);
  EXPECT_EQ(ring.waiting(), 250u);
  std::vector<std::int16_t> last(250);
  ring.take(last);
  EXPECT_EQ(last[0], 4051);
}

TEST(SpeedResampler, TakesEverySpeedthVirtualSampleAcrossCalls) {
  struct Case {
    double speed;
    std::vector<std::int16_t> device;  // from virtual samples 1, 2, 3, ... 10 in two calls
  };
  const Case cases[] = {
      {1.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2.0, {1, 3, 5, 7, 9}},
      {4.0, {1, 5, 9}},
      {0.5, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10}},
      {1.5, {1, 2, 4, 5, 7, 8, 10}},
  };
  for (const Case& c : cases) {
    session::SpeedResampler resampler(c.speed);
    std::vector<std::int16_t> out;
    resampler.convert(counting(3), out);  // a call that ends between two device samples
    resampler.convert(counting(7, 4), out);
    EXPECT_EQ(out, c.device) << "speed " << c.speed;
  }
}

int peak_of(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// The longest stretch of samples in which no half period of a 1000 Hz tone (24 samples)
// passes without one of them reaching `level`: the tone sounding on.
int longest_run_above(const std::vector<std::int16_t>& samples, int level) {
  int longest = 0, run = 0, since_loud = 1'000;
  for (const std::int16_t s : samples) {
    since_loud = std::abs(static_cast<int>(s)) >= level ? 0 : since_loud + 1;
    run = since_loud <= 24 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// SDL's "disk" audio driver writes what the device plays to a file, taking one buffer
// every buffer's time, as a sound card would.
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string error;
    if (!sdl.open_audio(error)) GTEST_SKIP() << "no disk audio driver: " << error;
  }
  void TearDown() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }

  std::vector<std::int16_t> written() const {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  OwnFolder scratch;
  std::string file = scratch.file("device.raw");
  SdlSession sdl;
};

TEST_F(DiskAudio, TheDevicePlaysTheToneAndNothingWhileMuted) {
  for (const bool muted : {false, true}) {
    std::remove(file.c_str());
    {
      AudioSettings settings;
      settings.buffer_samples = 480;
      WindowSound sound;
      sound.set_muted(muted);
      std::string error;
      ASSERT_TRUE(sound.open(settings, error)) << error;
      play(sound, {machine::seconds_to_cycles(0.05)}, machine::seconds_to_cycles(0.25));
    }
    const std::vector<std::int16_t> samples = written();
    ASSERT_GT(samples.size(), 4800u);
    // Levels relative to the tone itself, rendered here as the window renders it. A busy
    // machine may make the device drop some of the tone (the sound keeps in step rather
    // than drift), so what counts is that the tone's level reached it, for at least a
    // whole period of the tone, and that nothing did while muted.
    session::BeeperRenderer renderer(2'457'600);
    renderer.add({.time = 0, .on = true, .divisor = kDivisorFor1000Hz});
    std::vector<std::int16_t> tone;
    renderer.render_until(machine::seconds_to_cycles(0.05), tone);
    const int tone_peak = peak_of(tone);
    ASSERT_GT(tone_peak, 1000);
    if (muted) {
      EXPECT_LT(peak_of(samples), tone_peak / 100);
    } else {
      EXPECT_GT(peak_of(samples), tone_peak / 2);
      EXPECT_GE(longest_run_above(samples, tone_peak / 4), 48);  // 1 ms: a 1000 Hz period
    }
  }
}

}  // namespace
}  // namespace drops::host
