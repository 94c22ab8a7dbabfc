// SPDX-License-Identifier: MIT
// Every display refresh of the whole run with an untouched keyboard (to the stop at the
// 395th landing): a hash of each composed frame and every change of the beeper, compared
// as text with tests/expected/full_run.frames.txt. Runs in both configurations that
// scripts/test builds, so the optimised and the unoptimised core must agree with it.
//
// Drawing may be batched or skipped where nothing can see it; the second test holds the
// run that composes no frame to the golden run's beeper changes and to what it leaves
// behind (its last line: trace, pages, text and palette checksums).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "full_run_frames.h"
#include "run_binary.h"

namespace drops::animation {
namespace {

const std::string kExpectedFrames = std::string(DROPS_EXPECTED_DIR) + "/full_run.frames.txt";

// zlib's checksums, built optimised in every configuration.
std::uint32_t zlib_crc32(std::uint32_t value, const void* data, std::size_t bytes) {
  return static_cast<std::uint32_t>(
      crc32(value, static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}
std::uint32_t zlib_adler32(std::uint32_t value, const void* data, std::size_t bytes) {
  return static_cast<std::uint32_t>(
      adler32(value, static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}
const drops::testing::FullRunChecksums kZlib{{zlib_crc32, 0}, {zlib_adler32, 1}};

using drops::testing::WholeRun;
WholeRun run_whole(bool composes) {
  return drops::testing::run_whole(composes, kZlib);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_same_lines(const std::string& actual, const std::string& expected) {
  const std::vector<std::string> a = lines_of(actual), b = lines_of(expected);
  ASSERT_FALSE(b.empty());
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
  }
  ASSERT_EQ(a.size(), b.size());
}

std::string expected_frames() {
  const std::string expected = drops::testing::read_file(kExpectedFrames);
  EXPECT_FALSE(expected.empty()) << "missing " << kExpectedFrames;
  return expected;
}

TEST(FullRunFrames, EveryRefreshAndBeeperChangeMatchesTheGolden) {
  const WholeRun run = run_whole(/*composes=*/true);
  if (drops::testing::update_expected()) {
    std::ofstream(kExpectedFrames, std::ios::binary) << run.screen << run.end_line;
  }
  expect_same_lines(run.screen + run.end_line, expected_frames());
  EXPECT_GT(run.refreshes, 40'000u);
  EXPECT_GT(run.composed, 5'000);
  EXPECT_EQ(run.unmarked_changes, 0);
}

// The run that composes no frame hears the same beeper and ends with the same trace,
// pages, text and palette as the golden run that composes them.
TEST(FullRunFrames, ComposingNoFrameChangesNothingTheRunDoes) {
  const WholeRun unseen = run_whole(/*composes=*/false);
  EXPECT_EQ(unseen.composed, 0);
  std::string expected_beeper_and_end;
  for (const std::string& line : lines_of(expected_frames())) {
    if (line.rfind("frame ", 0) != 0) expected_beeper_and_end += line + "\n";
  }
  expect_same_lines(unseen.screen + unseen.end_line, expected_beeper_and_end);
}

}  // namespace
}  // namespace drops::animation
