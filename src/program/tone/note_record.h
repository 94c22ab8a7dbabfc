// SPDX-License-Identifier: MIT
// A note of the tone queue, and how play_tone turns a frequency and a count of duration
// units into one.
#pragma once

#include <cstdint>
#include <optional>

namespace drops::tone {

inline constexpr std::uint8_t kNoteKindTone = 1;

struct NoteRecord {
  std::uint8_t kind = kNoteKindTone;
  std::uint16_t length = 0;   // in tone ticks
  std::uint16_t divisor = 0;  // timer counter 1's count: the pitch is timer clock / divisor
  bool operator==(const NoteRecord&) const = default;
};

// Tone ticks for `units` (0 to 65535) duration units of 1/22: one and a half ticks per
// unit, rounded down, at most 65535.
std::uint16_t note_length(std::uint32_t units);

// Counter 1's count for a frequency in Hz: 38 to 32767 sound at that pitch; 0 gives the
// count timer clock / 65535, a pitch far above hearing (a silent pause); 1 to 37 and
// negative frequencies have none.
std::optional<std::uint16_t> note_divisor(std::int16_t frequency, std::uint32_t timer_clock_hz);

}  // namespace drops::tone
