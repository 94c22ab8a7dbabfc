// SPDX-License-Identifier: MIT
// A fatal error of the system level (R6000 and the like): reported and ended at once, with
// exit code 255, without giving anything back.
#pragma once

#include <string_view>

namespace drops::lifetime {

struct SystemFatalError {
  int number;             // 6000, 6002, ...
  std::string_view text;  // ASCII
};

}  // namespace drops::lifetime
