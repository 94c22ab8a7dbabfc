// The display: a vertical refresh at 56.42 Hz that scans page 0 of the graphics and the
// text plane out into a frame for the host.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/frame.h"

namespace drops::platform {

class Machine;

inline constexpr std::uint64_t kRefreshHundredthsHz = 5642;  // 56.42 Hz

class Display {
 public:
  explicit Display(Machine& machine);

  // Starts the refresh events (the display runs from power-on).
  void start();
  std::uint64_t refresh_count() const { return refreshes_; }
  static Cycles refresh_time(std::uint64_t n) {
    return n * kCyclesPerSecond * 100 / kRefreshHundredthsHz;
  }

  // The picture as the display shows it now: graphics with the text plane over it.
  void compose(Frame& frame) const;

 private:
  void refresh();

  Machine& machine_;
  std::uint64_t refreshes_ = 0;
  Frame frame_;
};

}  // namespace drops::platform
