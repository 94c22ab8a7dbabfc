// SPDX-License-Identifier: MIT
#include "program/lifetime/console_output.h"

#include "machine/dos_console.h"

namespace drops::lifetime {

void write_console(machine::Machine& machine, std::string_view bytes) {
  for (const char byte : bytes) {
    machine.console().character_output(static_cast<std::uint8_t>(byte));
  }
}

}  // namespace drops::lifetime
