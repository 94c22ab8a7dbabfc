// SPDX-License-Identifier: MIT
// The beeper as recorded: the tone of cycle 1 in the WAV of a run that ends after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "run_binary.h"

namespace drops::testing {
namespace {

std::vector<std::int16_t> wav_samples(const std::string& bytes) {
  // A canonical 44-byte header: 16-bit mono PCM at 48 kHz.
  EXPECT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  std::uint32_t rate = 0;
  std::memcpy(&rate, bytes.data() + 24, 4);
  EXPECT_EQ(rate, 48000u);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST(Audio, CycleOneToneHasItsPitchLengthAndTime) {
  const std::string folder = temporary_folder();
  const RunResult run = run_drops({"--headless", "--keys", "esc@2.0", "--record-audio",
                                   folder + "/run.wav", "--trace", folder + "/run.jsonl"});
  ASSERT_EQ(run.exit_status, 0) << run.err;

  std::smatch tone;
  const std::string trace = read_file(folder + "/run.jsonl");
  ASSERT_TRUE(std::regex_search(trace, tone, std::regex(R"(\{"t":([0-9]+),"ev":"tone","n":1,)")));
  const double traced_seconds = std::stod(tone[1]) / 1e6;

  const std::vector<std::int16_t> samples = wav_samples(read_file(folder + "/run.wav"));
  std::size_t first = samples.size(), last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 100) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last) << "no tone in the recording";
  const double start = first / 48000.0;
  const double length = (last - first + 1) / 48000.0;
  // The note starts at the first tone tick after it is queued: 1.665 ms at 2.4576 MHz.
  EXPECT_GE(start, traced_seconds);
  EXPECT_LE(start, traced_seconds + 0.0025);
  EXPECT_NEAR(length, 33 * 4092 / 2457600.0, 0.0005);  // 33 ticks, 54.95 ms

  int crossings = 0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  const double pitch = crossings / 2.0 / length;
  EXPECT_NEAR(pitch, 2457600.0 / 564, 2457600.0 / 564 * 0.01);  // 4357.4 Hz
}

}  // namespace
}  // namespace drops::testing
