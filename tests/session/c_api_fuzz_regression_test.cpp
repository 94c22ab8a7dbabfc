// SPDX-License-Identifier: MIT
// Every committed input of the C API fuzz target replayed through the same calls the
// fuzzer makes, in this build: each must end normally (a fault aborts it).
#include <gtest/gtest.h>

#include "../../fuzz/c_api_driver.h"
#include "fuzz_replay.h"

namespace drops::fuzz {
namespace {

TEST(FuzzRegression, CApiInputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("c_api", run_c_api);
}

}  // namespace
}  // namespace drops::fuzz
