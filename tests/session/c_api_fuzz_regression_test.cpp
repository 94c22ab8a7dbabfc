// SPDX-License-Identifier: MIT
// Every committed input of the C API fuzz target replayed through the same calls the
// fuzzer makes, in this build: each must end normally (a fault aborts it).
#include <gtest/gtest.h>

#include "../../fuzz/c_api_driver.h"
#include "fuzz_replay.h"

namespace drops::fuzz {
namespace {

// The largest corpus, in shards that run as tests of their own, in parallel.
constexpr int kShards = 8;

class FuzzRegressionCApi : public ::testing::TestWithParam<int> {};

TEST_P(FuzzRegressionCApi, InputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("c_api", run_c_api, static_cast<std::size_t>(GetParam()), kShards);
}

INSTANTIATE_TEST_SUITE_P(Shard, FuzzRegressionCApi, ::testing::Range(0, kShards));

}  // namespace
}  // namespace drops::fuzz
