// SPDX-License-Identifier: MIT
// Replays the committed inputs of a fuzz target through the same run the fuzzer makes, one
// child process per input, so that a fault names its input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace drops::fuzz {

inline std::vector<std::filesystem::path> corpus(const std::string& target) {
  const std::filesystem::path folder =
      std::filesystem::path(DROPS_EXPECTED_DIR) / ".." / ".." / "fuzz" / "corpus" / target;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

inline std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With `shards` above 1, only the inputs whose place in the sorted list is `shard` modulo
// `shards`: a large corpus split over several tests, which run at once.
template <typename Run>
void replay_each(const std::string& target, Run run, std::size_t shard = 0,
                 std::size_t shards = 1) {
  const std::vector<std::filesystem::path> inputs = corpus(target);
  ASSERT_GT(inputs.size(), shard) << "no inputs for " << target;
  for (std::size_t i = shard; i < inputs.size(); i += shards) {
    const std::filesystem::path& input = inputs[i];
    const std::vector<std::uint8_t> bytes = bytes_of(input);
    EXPECT_EXIT(
        {
          run(std::span<const std::uint8_t>(bytes));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << input.filename();
  }
}

}  // namespace drops::fuzz
