// SPDX-License-Identifier: MIT
// What every front end's player shares: the speed steps, the fast-forward speed, the
// volume curve, the sound resampled for the speed, and the pacing of virtual time by wall
// time. One table or function each, so that the window, the terminal and the page behave
// alike.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "machine/clock.h"

namespace drops::session {

// Virtual seconds per wall second with no pacing at all (--speed max).
inline constexpr double kUnthrottled = std::numeric_limits<double>::infinity();

// The speeds the faster and slower controls step through, slowest first.
std::span<const double> speed_steps();
// The next step up or down from `speed` (unthrottled steps down to the fastest step; the
// ends stay where they are).
double faster_speed(double speed);
double slower_speed(double speed);
// The pace while fast-forward is held: a top speed, not unthrottled, so that a short hold
// moves a short way.
inline constexpr double kFastForwardSpeed = 16;

// The sound's level for a volume of 0 to 100 %, as a gain of 0 to 1 (volume squared: even
// steps of the control sound like even steps of loudness). Muted is 0.
double volume_gain(int percent, bool muted);
inline constexpr int kVolumeStep = 10;  // % a press of volume up or down moves

// Virtual-time samples to wall-time samples at a speed: output sample n is virtual sample
// floor(n x speed), so the sound lasts 1/speed as long and sounds speed times as high.
class SpeedResampler {
 public:
  explicit SpeedResampler(double speed = 1) : speed_(speed) {}

  // Appends to `out` the output samples that come from `in`, the next virtual samples.
  void convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out);
  double speed() const { return speed_; }

 private:
  double speed_;
  double next_ = 0;              // the virtual sample the next output sample is
  std::uint64_t converted_ = 0;  // virtual samples given so far
};

// Wall time to virtual time at a speed. The front end asks, with the wall clock's reading
// in microseconds, how far the run may go; a run that falls far behind (a stopped process,
// a hidden tab, a slow machine) carries on from where it is instead of rushing to catch up.
class Pacer {
 public:
  // Beyond this lag, in wall microseconds, the pace starts afresh.
  static constexpr std::int64_t kMostLagUs = 250'000;

  // The virtual time the run may reach at wall time `wall_us`, when it stands at `now` and
  // runs at `speed` (kUnthrottled: kNever).
  machine::Cycles target(std::int64_t wall_us, machine::Cycles now, double speed);
  // The wall time at which virtual time `time` is due at the current pace (for a front end
  // that sleeps until then); `wall_us` when it is due already or the pace is unthrottled.
  std::int64_t wall_time_of(machine::Cycles time, std::int64_t wall_us) const;
  // Paces afresh from the next call on (after a pause, a seek, a new speed).
  void restart() { started_ = false; }

 private:
  bool started_ = false;
  double speed_ = 0;
  std::int64_t wall_start_us_ = 0;
  machine::Cycles virtual_start_ = 0;
};

}  // namespace drops::session
