// SPDX-License-Identifier: MIT
// What read_input_file says of a file it refuses, the same on every system (each system's
// side of read_input_file uses these).
#pragma once

#include <cstddef>
#include <string>

#include "host/cli/input_file.h"

namespace drops::host {

InputFileRead input_file_refused(std::string reason);
// "is larger than 64 KiB, too large for what it should hold"
std::string input_file_too_large(std::size_t most_bytes);

}  // namespace drops::host
