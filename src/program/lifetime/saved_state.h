// SPDX-License-Identifier: MIT
// What start-up takes over from the system, kept so that every way out can give it back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/interrupts.h"
#include "program/screen/console_setup.h"

namespace drops::lifetime {

// The vectors start-up saves before it changes the run's own: 0Ah, 83h, C0h, C5h, EEh,
// EFh and, below MS-DOS 10, F0h.
inline constexpr std::array<std::uint8_t, 7> kRunVectors{0x0A, 0x83, 0xC0, 0xC5, 0xEE, 0xEF, 0xF0};
// Divide error, overflow and critical error go to the program's own handlers.
inline constexpr std::array<std::uint8_t, 3> kTrapVectors{0x00, 0x04, 0x24};

inline constexpr std::uint8_t kKeyboardVector = 0x09;
inline constexpr std::uint8_t kStopKeyVector = 0x06;
inline constexpr std::uint8_t kKeyboardVectorCopy = 0xEF;
inline constexpr std::uint8_t kStopKeyVectorCopy = 0xEE;

struct SavedState {
  std::array<std::optional<machine::FarPointer>, 256> vectors{};  // by number
  bool ctrl_c_checking = true;
  std::optional<screen::ConsoleSaved> console;
  bool screen_used = false;
};

}  // namespace drops::lifetime
