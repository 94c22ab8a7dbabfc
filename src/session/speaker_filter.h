// SPDX-License-Identifier: MIT
// The beeper as people heard it, opt-in (--speaker filtered): the square wave through a
// small speaker's response, a first-order high-pass (the cone gives little below its
// resonance) and a first-order low-pass (the cone's mass and the coil roll the top off).
// The exact square wave stays the default and the reference every build matches bit for
// bit; the filter is plain double arithmetic (no library function), so it too gives the
// same samples on every IEEE machine.
#pragma once

#include <cstdint>
#include <span>

namespace drops::session {

enum class Speaker { kExact, kFiltered };

// The corners, in hertz (the README says where they come from).
inline constexpr double kSpeakerHighPassHz = 300;
inline constexpr double kSpeakerLowPassHz = 4'500;

class SpeakerFilter {
 public:
  // Filters 48 kHz samples in place, going on from the samples filtered before.
  void filter(std::span<std::int16_t> samples);

 private:
  double last_in_ = 0;  // the high-pass's input and output one sample back
  double last_high_ = 0;
  double last_out_ = 0;  // the low-pass's output one sample back
};

}  // namespace drops::session
