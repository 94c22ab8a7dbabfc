// SPDX-License-Identifier: MIT
// libFuzzer entry: see terminal_keys_driver.h for what a run checks.
#include <cstddef>
#include <cstdint>

#include "terminal_keys_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drops::fuzz::run_terminal_keys({data, size});
  return 0;
}
