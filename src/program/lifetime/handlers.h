// SPDX-License-Identifier: MIT
// Where the program's own interrupt handlers sit in its code.
#pragma once

#include "machine/interrupts.h"

namespace drops::lifetime {

inline constexpr std::uint16_t kRuntimeCodeSegment = 0x0A3C;
inline constexpr machine::FarPointer kDivideErrorHandler{kRuntimeCodeSegment, 0x0120};
inline constexpr machine::FarPointer kOverflowHandler{kRuntimeCodeSegment, 0x0138};
inline constexpr machine::FarPointer kCriticalErrorHandler{kRuntimeCodeSegment, 0x0150};
inline constexpr machine::FarPointer kStopKeyHandler{kRuntimeCodeSegment, 0x0168};

}  // namespace drops::lifetime
