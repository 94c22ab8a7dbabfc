// SPDX-License-Identifier: MIT
// libFuzzer entry: see c_api_driver.h for what a run checks.
#include <cstddef>
#include <cstdint>

#include "c_api_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drops::fuzz::run_c_api({data, size});
  return 0;
}
