// SPDX-License-Identifier: MIT
#include "machine/ports.h"

#include "machine/machine.h"

namespace drops::machine {

void write_port(Machine& machine, std::uint16_t port, std::uint8_t value) {
  machine.charge(machine.costs().port_access);
  switch (port) {
    case kPortInterruptCommand:
      machine.interrupts().write_command(value);
      break;
    case kPortInterruptMask:
      machine.interrupts().write_mask(value);
      break;
    case kPortTextParameter:
    case kPortTextCommand:
      machine.text().write(port, value);
      break;
    default:
      machine.timer().write(port, value);
      break;
  }
}

std::uint8_t read_port(Machine& machine, std::uint16_t port) {
  machine.charge(machine.costs().port_access);
  switch (port) {
    case kPortInterruptCommand:
      return 0;  // the request register: nothing this program reads
    case kPortInterruptMask:
      return machine.interrupts().mask();
    case kPortTextStatus:
    case kPortTextData:
      return machine.text().read(port);
    default:
      return machine.timer().read(port);
  }
}

}  // namespace drops::machine
