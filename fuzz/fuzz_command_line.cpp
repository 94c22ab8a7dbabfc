// SPDX-License-Identifier: MIT
// libFuzzer entry: see command_line_driver.h for what a run checks.
#include <cstddef>
#include <cstdint>

#include "command_line_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drops::fuzz::run_command_line({data, size});
  return 0;
}
