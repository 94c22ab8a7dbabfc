// SPDX-License-Identifier: MIT
// The on-screen display: short messages over the picture (paused, speed 4x, volume 60 %,
// screenshot saved to NAME) and, while paused or seeking, where the run stands. It is
// drawn into the window only, never into the emulated screen, so screenshots and
// recordings never show it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <SDL_rect.h>
#include <SDL_surface.h>

#include "host/window/window_layout.h"

namespace drops::host {

class Osd {
 public:
  using WallClock = std::chrono::steady_clock;

  // A message shown for a few seconds, in place of the one before.
  void say(std::string message, WallClock::time_point now);
  // The line shown for as long as it is set (empty: none).
  void set_status(std::string status) { status_ = std::move(status); }

  // Lines shown below the others for as long as they are set (the list of the keys).
  void set_panel(std::vector<std::string> panel) { panel_ = std::move(panel); }
  bool has_panel() const { return !panel_.empty(); }

  // The lines to show at `now`: the status, the message while it lasts, the panel.
  std::vector<std::string> lines(WallClock::time_point now) const;

 private:
  std::string status_;
  std::string message_;
  WallClock::time_point message_until_{};
  std::vector<std::string> panel_;
};

// Draws `lines` (ASCII) in the text plane's 8 x 16 glyphs, white on a dark box at the top
// left of `picture` in `surface`, the glyphs as large as the picture's whole scale; returns
// the box (empty when there are no lines).
SDL_Rect draw_osd(SDL_Surface* surface, const PictureRect& picture,
                  const std::vector<std::string>& lines);

}  // namespace drops::host
