// SPDX-License-Identifier: MIT
// The one table of what a run accepts, for both doors into it: the command line (and the
// settings file, the key files, the page's parameters) and the C API refuse the same
// values, each with its own words. A value inside these ranges runs; none outside does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/clock.h"

namespace drops::session::limits {

// --- The machine.
inline constexpr std::array<int, 2> kTextLines{20, 25};
inline constexpr std::array<int, 2> kColours{8, 16};
inline constexpr std::array<std::uint32_t, 2> kTimerClocksHz{2'457'600, 1'996'800};
// MS-DOS's version times 100. 1.x had no version query to ask (the program would end at
// once without a word); 2.00 to 2.09 run it to its "2.10 or later" message. A version is
// one or two digits, a point and two more: 99.99 at most.
inline constexpr int kOldestDosVersion = 200;
inline constexpr int kNewestDosVersion = 9999;

// --- Virtual time. Every time given to a run (a key's, the host's end, --duration,
// --start-at, a screenshot's, a seek's target) is at most this: 24 hours. The whole run
// takes about 12 minutes; a time past it only matters while the program waits for a key,
// and that wait is emulated refresh by refresh, so the bound keeps the longest run any
// accepted input can ask for to a fraction of a second of work unthrottled.
inline constexpr machine::Cycles kLatestTime = 24ull * 60 * 60 * machine::kCyclesPerSecond;
inline constexpr std::uint64_t kLatestTimeSeconds = kLatestTime / machine::kCyclesPerSecond;
inline constexpr double kLatestTimeMicroseconds =
    static_cast<double>(kLatestTime / machine::kCyclesPerMicrosecond);

// --- Keys scheduled on a run: as many as the largest key file can hold (16 MiB of
// four-byte items such as "a@1,").
inline constexpr std::size_t kMostScheduledKeys = 4 * 1024 * 1024;

// --- The player.
// Virtual seconds per wall second: from the slowest to the fastest, or unthrottled.
inline constexpr double kSlowestSpeed = 0.01;
inline constexpr double kFastestSpeed = 1000;
// A wall-clock reading in microseconds, either side of zero: 2^53, the integers a double
// holds exactly (285 years).
inline constexpr double kMostWallMicroseconds = 9007199254740992.0;

template <typename Value, std::size_t N>
constexpr bool one_of(Value value, const std::array<Value, N>& values) {
  for (const Value allowed : values) {
    if (allowed == value) return true;
  }
  return false;
}

}  // namespace drops::session::limits
