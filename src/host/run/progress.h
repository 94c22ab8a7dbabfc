// One line of progress on a terminal for a headless run that writes files: virtual time
// done, drop cycles done and the speed against wall time, rewritten in place a few times a
// second of wall time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace drops::host {

class ProgressLine {
 public:
  using WallClock = std::chrono::steady_clock;

  // Writes to `fd` from wall time `start` on.
  ProgressLine(int fd, WallClock::time_point start) : fd_(fd), start_(start) {}

  void count_cycle() { ++cycles_; }
  // Rewrites the line when it was last written long enough ago (or never).
  void update(platform::Cycles now, WallClock::time_point wall);
  // Takes the line off the terminal before other text is written there; the next update
  // brings it back.
  void clear();
  // Ends the terminal's current line (other text left unfinished) for the line to come
  // below it.
  void break_line();
  // The last figures, and the line ended.
  void finish(platform::Cycles now, WallClock::time_point wall);

  // The line's text: `now` of virtual time after `wall_seconds` of wall time.
  static std::string text(platform::Cycles now, std::uint64_t cycles, double wall_seconds);

  // The wall time between two rewrites.
  static constexpr std::chrono::milliseconds kInterval{250};

 private:
  void write(const std::string& bytes);

  int fd_;
  WallClock::time_point start_;
  WallClock::time_point last_{};
  bool shown_ = false;  // the line is on the terminal now
  bool written_ = false;
  std::uint64_t cycles_ = 0;
};

}  // namespace drops::host
