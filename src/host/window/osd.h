// SPDX-License-Identifier: MIT
// The on-screen display: short messages over the picture (paused, speed 4x, volume 60 %,
// screenshot saved to NAME) and, while paused or seeking, where the run stands. It is
// drawn into the window only, never into the emulated screen, so screenshots and
// recordings never show it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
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

// One character of a line as the text plane draws it: a half-width glyph (8 x 16: ASCII,
// half-width katakana) or a full-width one (16 x 16, JIS X 0208).
struct OsdGlyph {
  const std::uint8_t* narrow = nullptr;
  const std::uint16_t* wide = nullptr;
  int width() const { return wide ? 16 : 8; }
};

// The glyphs of a UTF-8 line: each character by its Shift-JIS code (a byte of ASCII as it
// stands), one that Shift-JIS lacks or a byte that is no UTF-8 as '?'.
std::vector<OsdGlyph> osd_glyphs(std::string_view line);

// Draws `lines` (UTF-8) in the text plane's glyphs, white on a dark box at the top left of
// `picture` in `surface`, the glyphs as large as the picture's whole scale; returns the box
// (empty when there are no lines).
SDL_Rect draw_osd(SDL_Surface* surface, const PictureRect& picture,
                  const std::vector<std::string>& lines);

}  // namespace drops::host
