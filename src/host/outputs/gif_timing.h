// SPDX-License-Identifier: MIT
// The time line of a GIF recording. GIF delays are whole centiseconds, and viewers
// (browsers, ffmpeg) show an image with a delay below 2 cs for 10 cs instead, so a display
// refreshing 56.42 times a second cannot be shown frame by frame at its pace. The GIF is
// therefore a sampling of the screen every 2 cs: slot j, from j/50 s on, shows the screen as
// shown at j/50 s (the frame of the last refresh at or before then). A frame period
// (1/56.42 s) holds the start of one slot or of none.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace drops::host {

inline constexpr std::uint64_t kGifSlotsPerSecond = 50;
inline constexpr std::uint64_t kGifCentisecondsPerSlot = 100 / kGifSlotsPerSecond;

// The number of slots that start before frame period `period` does.
std::uint64_t gif_slots_before_period(std::uint64_t period);
// The number of slots that start before virtual time `time`.
std::uint64_t gif_slots_before(machine::Cycles time);

}  // namespace drops::host
