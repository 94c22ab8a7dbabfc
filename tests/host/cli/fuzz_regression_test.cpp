// SPDX-License-Identifier: MIT
// Every committed input of the command-line and key-script fuzz targets replayed
// through the same runs the fuzzer makes, in this build: each run must end normally (a
// fault aborts it). The inputs are the seeds under fuzz/corpus/ and whatever the fuzzer
// found worth keeping, crashes it found among them once fixed.
#include <gtest/gtest.h>

#include "../../../fuzz/command_line_driver.h"
#include "../../../fuzz/key_script_driver.h"
#include "fuzz_replay.h"

namespace drops::fuzz {
namespace {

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
