// SPDX-License-Identifier: MIT
// The emulated machine's settings, as the launcher chooses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drops::machine {

struct MachineConfig {
  int text_lines = 25;                    // the console's line count at start-up: 20 or 25
  bool sixteen_colours = true;            // 16-colour graphics hardware, or 8
  std::uint32_t timer_clock = 2'457'600;  // interval timer input clock in Hz, or 1'996'800
  std::uint8_t dos_major = 5;
  std::uint8_t dos_minor = 0;
  std::vector<std::string> environment;  // "NAME=value" strings, in order
  bool stdin_is_console = true;          // false: redirected from a file or pipe
  bool stdout_is_console = true;         // false: redirected
};

}  // namespace drops::machine
