// SPDX-License-Identifier: MIT
// The timeline over the picture's bottom edge: the whole run as it will be if no key
// comes, its landings as ticks, the part played filled up to the present, the end at the
// right. Drawn into the window only, as the on-screen display is; a click or a drag on it
// seeks to the time under the pointer.
#pragma once

#include <optional>
#include <vector>

#include <SDL_rect.h>
#include <SDL_surface.h>

#include "host/window/window_layout.h"
#include "machine/clock.h"

namespace drops::host {

struct TimelineMarks {
  machine::Cycles present = 0;
  machine::Cycles end = 1;                // the right end of the bar
  std::vector<machine::Cycles> landings;  // the ticks
  bool operator==(const TimelineMarks&) const = default;
};

// Picture rows the bar covers at the bottom of the picture.
inline constexpr int kTimelineRows = 8;

// The bar's box in a surface showing `picture`.
SDL_Rect timeline_box(const PictureRect& picture);
void draw_timeline(SDL_Surface* surface, const PictureRect& picture, const TimelineMarks& marks);
// The virtual time under surface column `x` (clamped to the bar's ends).
machine::Cycles timeline_time_at(const PictureRect& picture, machine::Cycles end, int x);
// Whether the surface point (`x`, `y`) is on the bar, or just above it.
bool on_timeline(const PictureRect& picture, int x, int y);
// Whether it is over the picture's lower part, where a moving pointer shows the bar.
bool near_timeline(const PictureRect& picture, int x, int y);

}  // namespace drops::host
