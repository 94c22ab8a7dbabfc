// SPDX-License-Identifier: MIT
#include "host/run/progress.h"

#include <fmt/format.h>

#include "host/system/streams.h"

namespace drops::host {

namespace {

constexpr const char* kToLineStart = "\r";
constexpr const char* kEraseToLineEnd = "\033[K";

}  // namespace

std::string ProgressLine::text(machine::Cycles now, std::uint64_t cycles, double wall_seconds) {
  const double virtual_seconds = static_cast<double>(now) / machine::kCyclesPerSecond;
  const std::string speed = wall_seconds > 0
                                ? fmt::format("{:.1f}x real time", virtual_seconds / wall_seconds)
                                : std::string("- real time");
  return fmt::format("drops: {:.1f} s virtual time, {} {}, {}", virtual_seconds, cycles,
                     cycles == 1 ? "cycle" : "cycles", speed);
}

std::string ProgressLine::player_text(machine::Cycles now, std::uint64_t cycle,
                                      const std::string& state) {
  return fmt::format("drops: {:.1f} s, cycle {}, {}",
                     static_cast<double>(now) / machine::kCyclesPerSecond, cycle, state);
}

std::string ProgressLine::fit(std::string text, int columns) {
  // The last column stays free: a line that fills it wraps on some terminals.
  if (columns > 1 && text.size() >= static_cast<std::size_t>(columns)) {
    text.resize(static_cast<std::size_t>(columns - 1));
  }
  return text;
}

std::string ProgressLine::erase_after(std::size_t width) const {
  if (escapes_) return kEraseToLineEnd;
  // Spaces over what the last line had past this one's end.
  return std::string(width_ > width ? width_ - width : 0, ' ');
}

void ProgressLine::write(const std::string& bytes) {
  // A terminal that cannot take the line loses it; the run goes on.
  system::write_all(fd_, bytes);
}

void ProgressLine::update(machine::Cycles now, WallClock::time_point wall) {
  if (written_ && wall - last_ < kInterval) return;
  written_ = true;
  last_ = wall;
  shown_ = true;
  const double wall_seconds = std::chrono::duration<double>(wall - start_).count();
  const int columns = system::terminal_columns(fd_);
  const std::string line =
      player_.empty() ? text(now, cycles_, wall_seconds) : player_text(now, cycles_, player_);
  const std::string fitted = fit(line, columns);
  std::string shown(kToLineStart);
  shown.append(fitted).append(erase_after(fitted.size()));
  width_ = fitted.size();
  write(shown);
}

void ProgressLine::clear() {
  if (!shown_) return;
  shown_ = false;
  written_ = false;  // back at the next update
  std::string erased(kToLineStart);
  erased.append(erase_after(0));
  if (!escapes_) erased.append(kToLineStart);
  width_ = 0;
  write(erased);
}

void ProgressLine::break_line() {
  clear();
  write("\n");
}

void ProgressLine::finish(machine::Cycles now, WallClock::time_point wall) {
  written_ = false;
  update(now, wall);
  write("\n");
  shown_ = false;
}

}  // namespace drops::host
