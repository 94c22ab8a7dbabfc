// SPDX-License-Identifier: MIT
// The display: a vertical refresh at 56.42 Hz that scans page 0 of the graphics and the
// text plane out into a frame for the host.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "machine/clock.h"
#include "machine/frame.h"
#include "machine/text_display.h"

namespace drops::machine {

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

  // The picture as the display shows it now: graphics with the text plane over it, as a
  // frame of its own (all changed).
  void compose(Frame& frame) const;
  // The display's next frame: the picture now, composed only in the rows that may have
  // changed since its frame before, with what changed in it.
  const Frame& compose_next();
  // The frame compose_next gave last (before the first, a black one).
  const Frame& frame() const { return frame_; }

 private:
  void refresh();
  // The colours of the frame: the palette's sixteen and the eight text colours.
  void compose_palette(std::array<Rgb, kFrameColours>& palette) const;
  // Row y of the graphics (0 when the display is off), with the text over it if
  // `with_text`.
  void compose_row(int y, bool with_text, std::uint8_t* line) const;

  // Schedules refresh refreshes_ + 1, at refresh_time of it, found from the one before.
  void schedule_next_refresh();

  Machine& machine_;
  const std::uint64_t id_;  // this display's frames' stamp
  std::uint64_t refreshes_ = 0;
  // refresh_time(refreshes_ + 1) once scheduled, and the remainder of its division.
  Cycles next_refresh_ = 0;
  std::uint64_t next_refresh_remainder_ = 0;
  Frame frame_;
  // What frame_ was composed from, beyond the rows the VRAM and the text say changed.
  bool composed_display_on_ = false;
  int composed_text_rows_ = 0;
  // Which text rows show something over the graphics, kept up to date with the rows the
  // text plane says changed.
  std::bitset<kTextRowsMax> text_shows_;
  // Scratch for compose_next, kept so that it is not cleared at every frame: where the VRAM
  // wrote each row (only the rows it says changed are read), and a row composed aside.
  GraphicsVram::RowSpans written_bytes_{};
  std::array<std::uint8_t, kScreenWidth> line_{};
};

}  // namespace drops::machine
