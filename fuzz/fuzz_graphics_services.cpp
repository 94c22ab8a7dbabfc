// SPDX-License-Identifier: MIT
// libFuzzer entry: see graphics_services_driver.h for what a run checks.
#include <cstddef>
#include <cstdint>

#include "graphics_services_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drops::fuzz::run_graphics_services({data, size});
  return 0;
}
