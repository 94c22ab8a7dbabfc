// SPDX-License-Identifier: MIT
// Every committed input of the graphics-services and key-stream fuzz targets replayed
// through the same runs the fuzzer makes, in this build: each run must end normally (a
// fault aborts it). The inputs are the seeds under fuzz/corpus/ and whatever the fuzzer
// found worth keeping, crashes it found among them once fixed.
#include <gtest/gtest.h>

#include "../../../fuzz/graphics_services_driver.h"
#include "../../../fuzz/key_stream_driver.h"
#include "fuzz_replay.h"

namespace drops::fuzz {
namespace {

TEST(FuzzRegression, GraphicsServicesInputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("graphics_services", run_graphics_services);
}

TEST(FuzzRegression, KeyStreamInputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("key_stream", run_key_stream);
}

// The program's own drop drawn through the services with the seed's arguments: the
// replay really reaches the captures and draws, not only their errors.
TEST(FuzzRegression, DropSpriteSeedDrawsAndErasesTheDrop) {
  const std::vector<std::uint8_t> bytes =
      bytes_of(std::filesystem::path(DROPS_EXPECTED_DIR) / ".." / ".." / "fuzz" / "corpus" /
               "graphics_services" / "drop_sprite");
  FuzzInput in(bytes);
  GraphicsServicesRun run(in);
  run.run(256);
  EXPECT_EQ(run.array(0).words[0], 15);  // width
  EXPECT_EQ(run.array(0).words[1], 33);  // height
  EXPECT_EQ(run.array(1).words[0], 15);
  int lit = 0;
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    for (int x = 0; x < machine::kScreenWidth; ++x) {
      lit += run.machine().graphics().vram().pixel(0, x, y) != 0;
    }
  }
  EXPECT_EQ(lit, 0);  // the seed ends with a clear
}

}  // namespace
}  // namespace drops::fuzz
