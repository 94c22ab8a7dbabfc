// SPDX-License-Identifier: MIT
#include "host/outputs/gif_timing.h"

#include "machine/display.h"

namespace drops::host {

std::uint64_t gif_slots_before_period(std::uint64_t period) {
  // Slot j starts before period k when j / 50 < k x 100 / 5642 s, so there are
  // ceil(k x 100 x 50 / 5642) of them. (Period starts are whole cycles, rounded down; that
  // never moves one across a slot's start, which lies on a whole 160000 cycles.)
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(period) * 100 * kGifSlotsPerSecond;
  return static_cast<std::uint64_t>((scaled + machine::kRefreshHundredthsHz - 1) /
                                    machine::kRefreshHundredthsHz);
}

std::uint64_t gif_slots_before(machine::Cycles time) {
  constexpr machine::Cycles kCyclesPerSlot = machine::kCyclesPerSecond / kGifSlotsPerSecond;
  return (time + kCyclesPerSlot - 1) / kCyclesPerSlot;
}

}  // namespace drops::host
