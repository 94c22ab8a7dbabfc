// SPDX-License-Identifier: MIT
// The window on the desktop and the emulated screen in it: a window titled "drops"
// showing 640 x 400 frames with square pixels, whole-number scaled, nearest-neighbour,
// centred on black; resizable, and fullscreen on the desktop's own mode when asked.
// Frames are drawn into the window's own surface, and only the part that changed since
// the last frame is drawn and sent to the display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_surface.h>
#include <SDL_video.h>

#include "host/window/timeline_bar.h"
#include "host/window/window_layout.h"
#include "machine/frame.h"

namespace drops::host {

class WindowScreen {
 public:
  // `scale`: the window's size in multiples of 640 x 400, 0 for the largest that fits the
  // usable desktop with the window's frame (measured once the window is shown); a scale
  // larger than that is kept and said on standard error. SDL's video must be initialised.
  // Nothing, with `error` saying why, when the window cannot be made.
  static std::unique_ptr<WindowScreen> open(int scale, bool fullscreen, std::string& error);
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Shows `frame` from now on.
  void show(const machine::Frame& frame);
  // Draws the window afresh (after a resize, or when it was uncovered).
  void redraw();
  void toggle_fullscreen();
  bool fullscreen() const;
  // The window's size in whole multiples of 640 x 400 (at least 1), and its place on the
  // desktop; place() moves it there when the window would be on a display.
  int scale() const;
  void position(int& x, int& y) const;
  void place(int x, int y);
  // Lines drawn over the picture (the on-screen display) from now on; none when empty.
  void set_overlay(const std::vector<std::string>& lines);
  void set_title(const std::string& title);
  // The timeline over the picture's bottom edge from now on; none when nothing.
  void set_timeline(const std::optional<TimelineMarks>& marks);
  // Where the picture is in the window (window coordinates, as mouse events give them).
  PictureRect picture_in_window() const;

  // The frame on the screen, if one has been shown.
  const machine::Frame* shown() const { return shown_ ? &*shown_ : nullptr; }
  // The host display's refresh rate in hertz (60 when it does not say).
  int refresh_rate_hz() const;

 private:
  WindowScreen() = default;
  // Draws the shown frame's pixels in `area` (picture coordinates) into the window
  // surface; returns the part of the surface drawn, nothing when there was none to draw.
  std::optional<SDL_Rect> draw(const PictureRect& area);
  std::optional<SDL_Rect> draw_whole_scale(SDL_Surface* surface, const PictureRect& area,
                                           int scale);
  std::optional<SDL_Rect> draw_any(SDL_Surface* surface);
  // Draws the overlay over what draw() left; returns its box.
  SDL_Rect draw_overlay();
  // Draws the picture's rows under the timeline again, and the timeline over them when
  // it is shown; returns the bar's box.
  SDL_Rect draw_timeline_rows();
  // Fits the shown window to the desktop: the default scale shrunk until the window and its
  // frame fit; a scale asked for that does not fit is said.
  void fit_to_desktop(int asked_scale);

  SDL_Window* window_ = nullptr;
  SDL_Surface* staging_ = nullptr;  // 640 x 400 ARGB, for surfaces of other pixel sizes
  std::optional<machine::Frame> shown_;
  PictureRect picture_;  // where the picture is in the window surface, as last drawn
  std::vector<std::string> overlay_;
  SDL_Rect overlay_box_{};  // where the overlay was last drawn
  std::string title_;
  std::optional<TimelineMarks> timeline_;
};

}  // namespace drops::host
