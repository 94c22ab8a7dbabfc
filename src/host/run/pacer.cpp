#include "host/run/pacer.h"

#include <algorithm>
#include <cmath>

#include "host/system/sleep.h"

namespace drops::host {

namespace {

// Beyond this lag the pace starts afresh.
constexpr std::chrono::milliseconds kMostLag{250};

}  // namespace

void Pacer::wait_until(platform::Cycles now, const volatile std::sig_atomic_t& stop,
                       bool at_most_real_time) {
  const double speed = at_most_real_time ? std::min(speed_, 1.0) : speed_;
  if (speed != paced_speed_) {
    paced_speed_ = speed;
    started_ = false;  // a new pace starts from here
  }
  if (!std::isfinite(speed)) return;
  const auto wall_now = WallClock::now();
  if (!started_ || now < virtual_start_) {
    started_ = true;
    wall_start_ = wall_now;
    virtual_start_ = now;
    return;
  }
  constexpr double kNanosecondsPerCycle = 1e9 / platform::kCyclesPerSecond;
  const auto wall_offset = std::chrono::nanoseconds(
      static_cast<std::int64_t>((now - virtual_start_) * kNanosecondsPerCycle / speed));
  const auto due = wall_start_ + wall_offset;
  if (wall_now > due + kMostLag) {
    wall_start_ = wall_now;
    virtual_start_ = now;
    return;
  }
  system::sleep_until(due, stop);
}

}  // namespace drops::host
