// SPDX-License-Identifier: MIT
// Every committed input of the terminal key decoder's fuzz target replayed through the
// same run the fuzzer makes, in this build: each run must end normally (a fault aborts
// it). The inputs are the seeds under fuzz/corpus/terminal_keys/ and whatever the fuzzer
// found worth keeping.
#include <gtest/gtest.h>

#include "../../../fuzz/terminal_keys_driver.h"
#include "fuzz_replay.h"

namespace drops::fuzz {
namespace {

TEST(FuzzRegression, TerminalKeysInputsRunClean) {
  GTEST_FLAG_SET(death_test_style, "fast");
  replay_each("terminal_keys", run_terminal_keys);
}

}  // namespace
}  // namespace drops::fuzz
