// SPDX-License-Identifier: MIT
#include "session/player.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace drops::session {

namespace {

constexpr std::array kSpeedSteps{0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0};

}  // namespace

std::span<const double> speed_steps() {
  return kSpeedSteps;
}

double faster_speed(double speed) {
  if (!(speed < kSpeedSteps.back())) return speed;  // the fastest step, unthrottled or NaN
  const auto next = std::upper_bound(kSpeedSteps.begin(), kSpeedSteps.end(), speed);
  return *next;
}

double slower_speed(double speed) {
  if (!std::isfinite(speed)) return kSpeedSteps.back();
  if (speed <= kSpeedSteps.front()) return speed;
  const auto next = std::lower_bound(kSpeedSteps.begin(), kSpeedSteps.end(), speed);
  return *(next - 1);
}

double volume_gain(int percent, bool muted) {
  if (muted || percent <= 0) return 0;
  const double level = std::min(percent, 100) / 100.0;
  return level * level;
}

void SpeedResampler::convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out) {
  const std::uint64_t end = converted_ + in.size();
  for (auto sample = static_cast<std::uint64_t>(next_); sample < end;
       sample = static_cast<std::uint64_t>(next_)) {
    out.push_back(in[sample - converted_]);
    next_ += speed_;
  }
  converted_ = end;
}

machine::Cycles Pacer::target(std::int64_t wall_us, machine::Cycles now, double speed) {
  if (!std::isfinite(speed)) {
    started_ = false;
    return machine::kNever;
  }
  if (!started_ || speed != speed_) {
    started_ = true;
    speed_ = speed;
    wall_start_us_ = wall_us;
    virtual_start_ = now;
    return now;
  }
  // In doubles throughout: readings far apart (a clock that jumps, a caller's odd numbers)
  // must not overflow the integers.
  const double elapsed_us = static_cast<double>(wall_us) - static_cast<double>(wall_start_us_);
  const double due = static_cast<double>(virtual_start_) +
                     elapsed_us * speed * static_cast<double>(machine::kCyclesPerMicrosecond);
  // Behind by more than the lag limit: the pace goes on from where the run is.
  const double lag_cycles =
      static_cast<double>(kMostLagUs) * speed * static_cast<double>(machine::kCyclesPerMicrosecond);
  if (due > static_cast<double>(now) + lag_cycles) {
    wall_start_us_ = wall_us;
    virtual_start_ = now;
    return now;
  }
  if (!(due >= static_cast<double>(virtual_start_))) return virtual_start_;
  return static_cast<machine::Cycles>(due);  // below now + lag: inside the clock's range
}

std::int64_t Pacer::wall_time_of(machine::Cycles time, std::int64_t wall_us) const {
  if (!started_ || !std::isfinite(speed_) || time <= virtual_start_) return wall_us;
  const double offset_us = static_cast<double>(time - virtual_start_) /
                           static_cast<double>(machine::kCyclesPerMicrosecond) / speed_;
  const double due_us = static_cast<double>(wall_start_us_) + std::ceil(offset_us);
  // Past what the clock's readings can say: never before the last one.
  if (!(due_us < 0x1p62)) return std::max<std::int64_t>(wall_us, std::int64_t{1} << 62);
  return std::max(wall_us, static_cast<std::int64_t>(due_us));
}

}  // namespace drops::session
