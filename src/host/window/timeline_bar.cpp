// SPDX-License-Identifier: MIT
#include "host/window/timeline_bar.h"

#include <algorithm>

#include "machine/frame.h"

namespace drops::host {

namespace {

int picture_scale(const PictureRect& picture) {
  return std::max(1, picture.width / machine::kScreenWidth);
}

// The column of virtual time `time` on the bar.
int column_of(const SDL_Rect& box, machine::Cycles time, machine::Cycles end) {
  const double fraction =
      end == 0 ? 0.0 : std::min(1.0, static_cast<double>(time) / static_cast<double>(end));
  return box.x + static_cast<int>(fraction * (box.w - 1));
}

}  // namespace

SDL_Rect timeline_box(const PictureRect& picture) {
  const int height = kTimelineRows * picture_scale(picture);
  return {picture.x, picture.y + picture.height - height, picture.width, height};
}

void draw_timeline(SDL_Surface* surface, const PictureRect& picture, const TimelineMarks& marks) {
  const SDL_Rect box = timeline_box(picture);
  const auto colour = [surface](int r, int g, int b) {
    return SDL_MapRGB(surface->format, r, g, b);
  };
  SDL_FillRect(surface, &box, colour(24, 24, 32));
  const int scale = picture_scale(picture);
  const int present = column_of(box, marks.present, marks.end);
  SDL_Rect played{box.x, box.y + scale, present - box.x, box.h - 2 * scale};
  SDL_FillRect(surface, &played, colour(56, 88, 150));
  for (const machine::Cycles landing : marks.landings) {
    SDL_Rect tick{column_of(box, landing, marks.end), box.y + 2 * scale, 1, box.h - 4 * scale};
    SDL_FillRect(surface, &tick, colour(200, 200, 210));
  }
  SDL_Rect end{box.x + box.w - 2 * scale, box.y, 2 * scale, box.h};
  SDL_FillRect(surface, &end, colour(220, 80, 80));
  SDL_Rect now{present - scale, box.y, 2 * scale, box.h};
  SDL_FillRect(surface, &now, colour(255, 255, 255));
}

machine::Cycles timeline_time_at(const PictureRect& picture, machine::Cycles end, int x) {
  const SDL_Rect box = timeline_box(picture);
  const double fraction =
      box.w <= 1 ? 0.0 : std::clamp(static_cast<double>(x - box.x) / (box.w - 1), 0.0, 1.0);
  return static_cast<machine::Cycles>(fraction * static_cast<double>(end));
}

bool on_timeline(const PictureRect& picture, int x, int y) {
  const SDL_Rect box = timeline_box(picture);
  // A little above it too: a thin bar is easy to miss.
  return x >= box.x && x < box.x + box.w && y >= box.y - box.h && y < box.y + box.h;
}

bool near_timeline(const PictureRect& picture, int x, int y) {
  const SDL_Rect box = timeline_box(picture);
  return x >= box.x && x < box.x + box.w && y >= box.y - 6 * box.h && y < box.y + box.h;
}

}  // namespace drops::host
