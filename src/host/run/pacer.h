// Keeps virtual time in step with wall time at a chosen speed by sleeping (never by
// spinning). The front ends call it at each display refresh.
#pragma once

#include <chrono>
#include <csignal>

#include "platform/clock.h"

namespace drops::host {

class Pacer {
 public:
  // `speed`: virtual seconds per wall second; kUnthrottled never waits.
  explicit Pacer(double speed) : speed_(speed) {}

  // Sleeps until wall time has caught up with virtual time `now`; returns early once
  // `stop` is set (a signal arrived). A host that falls far behind (a stopped process, a
  // slow machine) carries on from where it is instead of rushing to catch up.
  // `at_most_real_time`: virtual time may not run faster than wall time now, whatever
  // the speed (the program waits for a key that only a person can give).
  void wait_until(platform::Cycles now, const volatile std::sig_atomic_t& stop,
                  bool at_most_real_time = false);
  // Paces afresh from the next wait on, at `speed` (after a pause, a seek, a new speed).
  void restart(double speed) {
    speed_ = speed;
    started_ = false;
  }

 private:
  using WallClock = std::chrono::steady_clock;

  double speed_;
  double paced_speed_ = 0;  // the speed the current start point was taken for
  bool started_ = false;
  WallClock::time_point wall_start_{};
  platform::Cycles virtual_start_ = 0;
};

}  // namespace drops::host
