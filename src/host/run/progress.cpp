// SPDX-License-Identifier: MIT
#include "host/run/progress.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "host/system/language.h"
#include "host/system/streams.h"
#include "host/terminal/shown_text.h"

namespace drops::host {

namespace {

constexpr const char* kToLineStart = "\r";
constexpr const char* kEraseToLineEnd = "\033[K";
// To the line below the cursor and back, with the cursor where it was: down and up once
// first (at the bottom the screen scrolls, and the line below exists), then the cursor
// saved, down a line; the cursor restored after.
constexpr const char* kToLineBelow = "\033D\033M\0337\033D\r";
constexpr const char* kBackFromLineBelow = "\0338";

}  // namespace

std::string ProgressLine::text(machine::Cycles now, std::uint64_t cycles, double wall_seconds) {
  const double virtual_seconds = static_cast<double>(now) / machine::kCyclesPerSecond;
  const std::string speed = wall_seconds > 0
                                ? tr_format("{:.1f}x real time", virtual_seconds / wall_seconds)
                                : std::string(tr("- real time"));
  return tr_format("drops: {:.1f} s virtual time, {} {}, {}", virtual_seconds, cycles,
                   cycles == 1 ? "cycle" : "cycles", speed);
}

std::string ProgressLine::player_text(machine::Cycles now, std::uint64_t cycle,
                                      const std::string& state, std::uint64_t of_cycles) {
  // "cycle 12 of 395" where the whole run's cycles are known.
  const std::string cycles =
      of_cycles > 0 ? tr_format("{} of {}", cycle, of_cycles) : std::to_string(cycle);
  return tr_format("drops: {:.1f} s, cycle {}, {}",
                   static_cast<double>(now) / machine::kCyclesPerSecond, cycles, state);
}

std::size_t ProgressLine::columns_of(const std::string& text) {
  return terminal_columns(text);
}

std::string ProgressLine::fit(std::string text, int columns) {
  // The last column stays free: a line that fills it wraps on some terminals. A line is
  // cut between characters, by the columns they take.
  if (columns <= 1) return text;
  int used = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [width, length] = terminal_character(std::string_view(text).substr(at));
    if (used + width > columns - 1) {
      text.resize(at);
      break;
    }
    used += width;
    at += length;
  }
  return text;
}

std::string ProgressLine::erase_after(std::size_t width) const {
  if (escapes_) return kEraseToLineEnd;
  // Spaces over what the last line had past this one's end.
  return std::string(width_ > width ? width_ - width : 0, ' ');
}

void ProgressLine::write(const std::string& bytes) {
  // A terminal that cannot take the line loses it; the run goes on. (Text: a Windows
  // console takes it in UTF-16.)
  system::write_text(fd_, bytes);
}

void ProgressLine::update(machine::Cycles now, WallClock::time_point wall) {
  if (written_ && wall - last_ < kInterval) return;
  written_ = true;
  last_ = wall;
  shown_ = true;
  const double wall_seconds = std::chrono::duration<double>(wall - start_).count();
  const int columns = system::terminal_columns(fd_);
  const std::string line = player_.empty() ? text(now, cycles_, wall_seconds)
                                           : player_text(now, cycles_, player_, of_cycles_);
  const std::string fitted = fit(line, columns);
  const std::size_t width = columns_of(fitted);
  // Below the console's unfinished line (where the terminal takes escapes), the cursor
  // back at its end after.
  const bool below = below_ && escapes_;
  std::string shown(below ? kToLineBelow : kToLineStart);
  shown.append(fitted).append(erase_after(width));
  if (below) shown.append(kBackFromLineBelow);
  width_ = width;
  write(shown);
}

void ProgressLine::clear() {
  if (!shown_) return;
  shown_ = false;
  written_ = false;  // back at the next update
  if (below_ && escapes_) {
    write(std::string(kToLineBelow) + kEraseToLineEnd + kBackFromLineBelow);
    return;
  }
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
