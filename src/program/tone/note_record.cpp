// SPDX-License-Identifier: MIT
#include "program/tone/note_record.h"

#include <algorithm>

namespace drops::tone {

namespace {

constexpr std::int16_t kLowestFrequency = 38;
constexpr std::uint32_t kSilentDivisorBase = 65535;

}  // namespace

std::uint16_t note_length(std::uint32_t units) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(units + units / 2, 65535));
}

std::optional<std::uint16_t> note_divisor(std::int16_t frequency, std::uint32_t timer_clock_hz) {
  if (frequency == 0) return static_cast<std::uint16_t>(timer_clock_hz / kSilentDivisorBase);
  if (frequency < kLowestFrequency) return std::nullopt;
  return static_cast<std::uint16_t>(timer_clock_hz / static_cast<std::uint32_t>(frequency));
}

}  // namespace drops::tone
