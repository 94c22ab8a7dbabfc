// SPDX-License-Identifier: MIT
// A numbered run-time error: thrown by the service that meets a bad argument or state and
// caught once, by the run-time error stop, which reports it and ends the program.
#pragma once

namespace drops {

struct RuntimeError {
  int number;  // 5 argument out of range, 6 overflow, 7 memory, 9 index, 11 division, 16 strings
};

}  // namespace drops
