// SPDX-License-Identifier: MIT
// MS-DOS (interrupt 21h) apart from the console: version, memory, environment, interrupt
// vectors, Ctrl+C checking, device information of the standard handles and termination.
// The console functions are in dos_console.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/interrupts.h"

namespace drops::machine {

class Machine;

// Device information word of a handle (function 44h, AL = 0): bit 7 set for a device,
// bits 0 and 1 for the console's input and output.
inline constexpr std::uint16_t kDeviceIsCharacter = 0x80;
inline constexpr std::uint16_t kDeviceIsConsoleInput = 0x01;
inline constexpr std::uint16_t kDeviceIsConsoleOutput = 0x02;

class Dos {
 public:
  explicit Dos(Machine& machine);

  struct Version {
    std::uint8_t major = 5;
    std::uint8_t minor = 0;
  };
  Version version();  // function 30h

  // Function 4Ah: keep `paragraphs` of the program's block; false when refused.
  bool resize_memory(std::uint32_t paragraphs);

  // The environment block's strings, "NAME=value", as the program's PSP points to them.
  const std::vector<std::string>& environment() const { return environment_; }

  FarPointer get_vector(std::uint8_t number);           // function 35h
  void set_vector(std::uint8_t number, FarPointer to);  // function 25h

  bool ctrl_c_checking();             // function 33h, AL = 0
  void set_ctrl_c_checking(bool on);  // function 33h, AL = 1

  std::uint16_t device_information(int handle);  // function 44h, AL = 0

  // Function 4Ch. Records the code; the caller unwinds.
  void terminate(std::uint8_t exit_code);
  std::optional<std::uint8_t> exit_code() const { return exit_code_; }

 private:
  Machine& machine_;
  std::vector<std::string> environment_;
  bool ctrl_c_checking_ = true;
  std::optional<std::uint8_t> exit_code_;
};

}  // namespace drops::machine
