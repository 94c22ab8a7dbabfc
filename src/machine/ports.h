// SPDX-License-Identifier: MIT
// Port I/O (IN and OUT): each access charges its cost and reaches the device that
// answers at that port. The master interrupt controller answers at 00h and 02h, the text
// display controller at 60h and 62h, the interval timer and system ports at 37h, 42h,
// 71h, 77h, 3FDBh and 3FDFh; other ports read FFh and ignore writes.
#pragma once

#include <cstdint>

namespace drops::machine {

class Machine;

inline constexpr std::uint16_t kPortInterruptCommand = 0x00;  // 20h: end of interrupt
inline constexpr std::uint16_t kPortInterruptMask = 0x02;     // bit n blocks IRQ n
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;

void write_port(Machine& machine, std::uint16_t port, std::uint8_t value);
std::uint8_t read_port(Machine& machine, std::uint16_t port);

}  // namespace drops::machine
