// SPDX-License-Identifier: MIT
// The local calendar time of a moment, thread-safe (localtime_r; localtime_s on Windows).
#pragma once

#include <ctime>

namespace drops::host::system {

std::tm local_time(std::time_t moment);

}  // namespace drops::host::system
