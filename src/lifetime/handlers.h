// Where the program's own interrupt handlers sit in its code.
#pragma once

#include "platform/interrupts.h"

namespace drops::lifetime {

inline constexpr std::uint16_t kRuntimeCodeSegment = 0x0A3C;
inline constexpr platform::FarPointer kDivideErrorHandler{kRuntimeCodeSegment, 0x0120};
inline constexpr platform::FarPointer kOverflowHandler{kRuntimeCodeSegment, 0x0138};
inline constexpr platform::FarPointer kCriticalErrorHandler{kRuntimeCodeSegment, 0x0150};
inline constexpr platform::FarPointer kStopKeyHandler{kRuntimeCodeSegment, 0x0168};

}  // namespace drops::lifetime
