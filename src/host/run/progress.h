// SPDX-License-Identifier: MIT
// One line of progress on a terminal for a headless run that writes files: virtual time
// done, drop cycles done and the speed against wall time, rewritten in place a few times a
// second of wall time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "machine/clock.h"

namespace drops::host {

class ProgressLine {
 public:
  using WallClock = std::chrono::steady_clock;

  // Writes to `fd` from wall time `start` on. A terminal that takes no escape sequences
  // (`escapes` false: an old Windows console) has the line rewritten with carriage returns
  // and spaces alone.
  ProgressLine(int fd, WallClock::time_point start, bool escapes = true)
      : fd_(fd), start_(start), escapes_(escapes) {}

  void count_cycle() { ++cycles_; }
  // A run a person watches and controls (the terminal's player keys): the line says the
  // player's state instead of the average speed, with the cycle as the player counts it.
  // `of`: the cycles the whole run has, when known (0: not said).
  void set_player(int cycle, std::string state, int of = 0) {
    cycles_ = static_cast<std::uint64_t>(cycle);
    player_ = std::move(state);
    of_cycles_ = static_cast<std::uint64_t>(of);
  }
  // Rewrites the line when it was last written long enough ago (or never).
  void update(machine::Cycles now, WallClock::time_point wall);
  // Takes the line off the terminal before other text is written there; the next update
  // brings it back.
  void clear();
  // Ends the terminal's current line (other text left unfinished) for the line to come
  // below it.
  void break_line();
  // The last figures, and the line ended.
  void finish(machine::Cycles now, WallClock::time_point wall);

  // The line's text: `now` of virtual time after `wall_seconds` of wall time.
  static std::string text(machine::Cycles now, std::uint64_t cycles, double wall_seconds);
  // The line's text for a run a person controls: virtual time, cycle, the player's state.
  static std::string player_text(machine::Cycles now, std::uint64_t cycle, const std::string& state,
                                 std::uint64_t of_cycles = 0);
  // The columns `text` takes on a terminal (two for a wide character).
  static std::size_t columns_of(const std::string& text);
  // `text` cut to `columns` (a terminal that wraps a full line would scroll).
  static std::string fit(std::string text, int columns);

  // The wall time between two rewrites.
  static constexpr std::chrono::milliseconds kInterval{250};

 private:
  void write(const std::string& bytes);
  // What ends a line of `width` columns written over the last one: the rest of the last
  // one erased.
  std::string erase_after(std::size_t width) const;

  int fd_;
  WallClock::time_point start_;
  bool escapes_;
  std::size_t width_ = 0;  // the columns the line on the terminal takes (without escapes)
  WallClock::time_point last_{};
  bool shown_ = false;  // the line is on the terminal now
  bool written_ = false;
  std::uint64_t cycles_ = 0;
  std::string player_;  // the player's state, for a run a person controls
  std::uint64_t of_cycles_ = 0;
};

}  // namespace drops::host
