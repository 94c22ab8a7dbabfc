// SPDX-License-Identifier: MIT
// Text written by the lifetime code goes to the console byte by byte through MS-DOS.
#pragma once

#include <string_view>

#include "machine/machine.h"

namespace drops::lifetime {

void write_console(machine::Machine& machine, std::string_view bytes);
inline void write_line_end(machine::Machine& machine) {
  write_console(machine, "\r\n");
}

}  // namespace drops::lifetime
