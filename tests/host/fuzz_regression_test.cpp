// Every committed input of the command-line and key-script fuzz targets replayed
// through the same runs the fuzzer makes, in this build: each run must end normally (a
// fault aborts it). The inputs are the seeds under fuzz/corpus/ and whatever the fuzzer
// found worth keeping, crashes it found among them once fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/command_line_driver.h"
#include "../../fuzz/key_script_driver.h"

namespace drops::fuzz {
namespace {

std::vector<std::filesystem::path> corpus(const std::string& target) {
  const std::filesystem::path folder =
      std::filesystem::path(DROPS_EXPECTED_DIR) / ".." / ".." / "fuzz" / "corpus" / target;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One child process per input, so that a fault names its input.
template <typename Run>
void replay_each(const std::string& target, Run run) {
  const std::vector<std::filesystem::path> inputs = corpus(target);
  ASSERT_FALSE(inputs.empty()) << "no inputs for " << target;
  for (const std::filesystem::path& input : inputs) {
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

TEST(FuzzRegression, CommandLineInputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("command_line", run_command_line);
}

TEST(FuzzRegression, KeyScriptInputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("key_script", run_key_script);
}

}  // namespace
}  // namespace drops::fuzz
