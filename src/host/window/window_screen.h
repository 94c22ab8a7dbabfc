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

#include <SDL_surface.h>
#include <SDL_video.h>

#include "host/window/window_layout.h"
#include "platform/frame.h"

namespace drops::host {

class WindowScreen {
 public:
  // `scale`: the window's size in multiples of 640 x 400, 0 for the largest that fits the
  // usable desktop. SDL's video must be initialised. Nothing, with `error` saying why,
  // when the window cannot be made.
  static std::unique_ptr<WindowScreen> open(int scale, bool fullscreen, std::string& error);
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Shows `frame` from now on.
  void show(const platform::Frame& frame);
  // Draws the window afresh (after a resize, or when it was uncovered).
  void redraw();
  void toggle_fullscreen();

  // The frame on the screen, if one has been shown.
  const platform::Frame* shown() const { return shown_ ? &*shown_ : nullptr; }
  // The host display's refresh rate in hertz (60 when it does not say).
  int refresh_rate_hz() const;

 private:
  WindowScreen() = default;
  // Draws the shown frame's pixels in `area` (picture coordinates) into the window
  // surface; returns the part of the surface drawn, nothing when there was none to draw.
  std::optional<SDL_Rect> draw(const PictureRect& area);

  SDL_Window* window_ = nullptr;
  SDL_Surface* staging_ = nullptr;  // 640 x 400 ARGB, for surfaces of other pixel sizes
  std::optional<platform::Frame> shown_;
  PictureRect picture_;  // where the picture is in the window surface, as last drawn
};

}  // namespace drops::host
