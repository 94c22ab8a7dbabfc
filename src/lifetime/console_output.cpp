#include "lifetime/console_output.h"

#include "platform/dos_console.h"

namespace drops::lifetime {

void write_console(platform::Machine& machine, std::string_view bytes) {
  for (const char byte : bytes) {
    machine.console().character_output(static_cast<std::uint8_t>(byte));
  }
}

}  // namespace drops::lifetime
