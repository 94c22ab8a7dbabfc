// SPDX-License-Identifier: MIT
// libFuzzer entry: see key_stream_driver.h for what a run checks.
#include <cstddef>
#include <cstdint>

#include "key_stream_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drops::fuzz::run_key_stream({data, size});
  return 0;
}
