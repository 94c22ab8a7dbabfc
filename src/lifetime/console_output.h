// Text written by the lifetime code goes to the console byte by byte through MS-DOS.
#pragma once

#include <string_view>

#include "platform/machine.h"

namespace drops::lifetime {

void write_console(platform::Machine& machine, std::string_view bytes);
inline void write_line_end(platform::Machine& machine) {
  write_console(machine, "\r\n");
}

}  // namespace drops::lifetime
