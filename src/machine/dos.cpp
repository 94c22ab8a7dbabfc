// SPDX-License-Identifier: MIT
#include "machine/dos.h"

#include "machine/machine.h"

namespace drops::machine {

Dos::Dos(Machine& machine) : machine_(machine), environment_(machine.config().environment) {}

Dos::Version Dos::version() {
  machine_.charge(machine_.costs().dos_call);
  return {machine_.config().dos_major, machine_.config().dos_minor};
}

bool Dos::resize_memory(std::uint32_t paragraphs) {
  machine_.charge(machine_.costs().dos_call);
  // A 640 KB machine with MS-DOS resident leaves the program about 560 KB.
  return paragraphs <= 0x8C00;
}

FarPointer Dos::get_vector(std::uint8_t number) {
  machine_.charge(machine_.costs().dos_call);
  return machine_.interrupts().vector(number);
}

void Dos::set_vector(std::uint8_t number, FarPointer to) {
  machine_.charge(machine_.costs().dos_call);
  machine_.interrupts().set_vector(number, to);
}

bool Dos::ctrl_c_checking() {
  machine_.charge(machine_.costs().dos_call);
  return ctrl_c_checking_;
}

void Dos::set_ctrl_c_checking(bool on) {
  machine_.charge(machine_.costs().dos_call);
  ctrl_c_checking_ = on;
}

std::uint16_t Dos::device_information(int handle) {
  machine_.charge(machine_.costs().dos_call);
  const MachineConfig& config = machine_.config();
  if (handle == 0) {
    return config.stdin_is_console ? kDeviceIsCharacter | kDeviceIsConsoleInput : 0;
  }
  if (handle == 1) {
    return config.stdout_is_console ? kDeviceIsCharacter | kDeviceIsConsoleOutput : 0;
  }
  return 0;
}

void Dos::terminate(std::uint8_t exit_code) {
  machine_.charge(machine_.costs().dos_call);
  exit_code_ = exit_code;
}

}  // namespace drops::machine
