// SPDX-License-Identifier: MIT
// --speaker filtered through the built program: the WAV takes what is heard, the exact
// wave through the speaker filter, unless --record-audio-exact keeps the exact one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/scratch_folder.h"
#include "host/video_run.h"
#include "session/speaker_filter.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

// The samples of a WAV file drops wrote (16-bit mono after a 44-byte header).
std::vector<std::int16_t> wav_samples(const std::string& path) {
  const std::string bytes = testing::contents(path);
  std::vector<std::int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST(SpeakerRecordings, TheWavTakesWhatIsHeardUnlessAskedForTheExactWave) {
  ScratchFolder scratch;
  const auto record = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> argv{DROPS_BINARY, "--headless", "--keys",         "",
                                  "--duration", "5",          "--record-audio", scratch.file(name)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const testing::Finished run = testing::run_to_end(argv, scratch.file("drops"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return wav_samples(scratch.file(name));
  };
  std::vector<std::int16_t> exact = record("exact.wav", {});
  const std::vector<std::int16_t> filtered = record("filtered.wav", {"--speaker", "filtered"});
  const std::vector<std::int16_t> kept =
      record("kept.wav", {"--speaker", "filtered", "--record-audio-exact"});
  ASSERT_GT(exact.size(), 4u * 48'000);
  EXPECT_EQ(kept, exact);
  EXPECT_NE(filtered, exact);
  session::SpeakerFilter filter;
  filter.filter(exact);
  EXPECT_EQ(filtered, exact);

  const testing::Finished refused = testing::run_to_end(
      {DROPS_BINARY, "--headless", "--keys", "", "--speaker", "loud"}, scratch.file("refused"));
  EXPECT_EQ(refused.exit_code, 2);
}

}  // namespace
}  // namespace drops::host
