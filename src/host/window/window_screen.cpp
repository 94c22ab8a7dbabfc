// SPDX-License-Identifier: MIT
#include "host/window/window_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <SDL_events.h>

#include "host/system/language.h"
#include "host/system/streams.h"
#include "host/window/osd.h"
#include "host/window/window_icon.h"
#include "host/window/x_errors.h"

namespace drops::host {

namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

constexpr int kDefaultRefreshHz = 60;

std::string sdl_error(const char* fallback) {
  const char* text = SDL_GetError();
  return text && *text ? text : fallback;
}

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The window's frame as the window manager drew it (none before it is shown, or without a
// window manager).
Borders borders_of(SDL_Window* window) {
  Borders borders;
  if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom,
                               &borders.right) != 0) {
    return {};
  }
  return borders;
}

// The usable part of the window's display (the desktop less panels and docks).
std::optional<SDL_Rect> usable_bounds(SDL_Window* window) {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
  return usable;
}

// The scale whose window fits the usable part of the window's display, less its frame.
int fitting_scale(SDL_Window* window) {
  const std::optional<SDL_Rect> usable = usable_bounds(window);
  if (!usable) return 1;
  const Borders frame = borders_of(window);
  return largest_scale(usable->w - frame.left - frame.right, usable->h - frame.top - frame.bottom);
}

// The rows and columns in which two frames differ; empty when they are the same. Only the
// rows `after` says changed since `before` are compared.
PictureRect changed_area(const machine::Frame& before, const machine::Frame& after) {
  if (before.palette != after.palette) return {0, 0, kScreenWidth, kScreenHeight};
  const machine::FrameRows rows = after.rows_changed_since(before.changes.stamp);
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    if (!rows[y]) continue;
    const std::uint8_t* a = &before.pixels[y * kScreenWidth];
    const std::uint8_t* b = &after.pixels[y * kScreenWidth];
    if (std::memcmp(a, b, kScreenWidth) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    int first = 0, last = kScreenWidth - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

std::unique_ptr<WindowScreen> WindowScreen::open(int scale, bool fullscreen, std::string& error) {
  std::unique_ptr<WindowScreen> screen(new WindowScreen());
  // High-DPI: on a scaled desktop the window surface has the display's own pixels, and the
  // picture is scaled in those.
  screen->window_ = SDL_CreateWindow(
      "drops", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth, kScreenHeight,
      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!screen->window_) {
    error = sdl_error("the window cannot be made");
    return nullptr;
  }
  catch_x_connection_loss(screen->window_);
  if (SDL_Surface* icon = make_window_icon()) {
    SDL_SetWindowIcon(screen->window_, icon);
    SDL_FreeSurface(icon);
  }
  const int asked_scale = scale;
  if (scale <= 0) scale = fitting_scale(screen->window_);
  SDL_SetWindowSize(screen->window_, kScreenWidth * scale, kScreenHeight * scale);
  SDL_SetWindowPosition(screen->window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_SetWindowMinimumSize(screen->window_, kScreenWidth / 4, kScreenHeight / 4);
  if (fullscreen) SDL_SetWindowFullscreen(screen->window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  screen->staging_ =
      SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!screen->staging_) {
    error = sdl_error("the window's picture cannot be made");
    return nullptr;
  }
  SDL_ShowWindow(screen->window_);
  if (!fullscreen) screen->fit_to_desktop(asked_scale);
  if (!SDL_GetWindowSurface(screen->window_)) {
    error = sdl_error("the window's surface cannot be made");
    return nullptr;
  }
  screen->redraw();
  return screen;
}

void WindowScreen::fit_to_desktop(int asked_scale) {
  SDL_PumpEvents();  // the window manager's frame, if it has one by now
  const std::optional<SDL_Rect> usable = usable_bounds(window_);
  if (!usable) return;
  const Borders frame = borders_of(window_);
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const int outer_width = width + frame.left + frame.right;
  const int outer_height = height + frame.top + frame.bottom;
  if (outer_width <= usable->w && outer_height <= usable->h) return;
  if (asked_scale > 0) {
    system::write_text(
        2, tr_format("drops: --scale {}: the window ({} x {} with its frame) is larger than "
                     "the desktop's usable {} x {}\n",
                     asked_scale, outer_width, outer_height, usable->w, usable->h));
    return;
  }
  const int scale =
      largest_scale(usable->w - frame.left - frame.right, usable->h - frame.top - frame.bottom);
  width = kScreenWidth * scale;
  height = kScreenHeight * scale;
  SDL_SetWindowSize(window_, width, height);
  // Centred with its frame, the title bar on the desktop.
  const int x = usable->x + std::max(0, (usable->w - width - frame.left - frame.right) / 2);
  const int y = usable->y + std::max(0, (usable->h - height - frame.top - frame.bottom) / 2);
  SDL_SetWindowPosition(window_, x + frame.left, y + frame.top);
}

WindowScreen::~WindowScreen() {
  if (staging_) SDL_FreeSurface(staging_);
  if (window_) SDL_DestroyWindow(window_);
}

std::optional<SDL_Rect> WindowScreen::draw(const PictureRect& area) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return std::nullopt;
  picture_ = picture_rect(surface->w, surface->h);
  if (!shown_) return std::nullopt;
  const int scale = picture_.width / kScreenWidth;
  const bool whole_scale = scale >= 1 && picture_.width == kScreenWidth * scale;

  if (whole_scale && surface->format->BytesPerPixel == 4) {
    // Only the part of `area` inside the surface (the picture is cropped in a window
    // smaller than it).
    PictureRect visible = area;
    const int first_x = std::max(visible.x, (-picture_.x + scale - 1) / scale);
    const int first_y = std::max(visible.y, (-picture_.y + scale - 1) / scale);
    const int end_x = std::min(visible.x + visible.width, (surface->w - picture_.x) / scale);
    const int end_y = std::min(visible.y + visible.height, (surface->h - picture_.y) / scale);
    if (end_x <= first_x || end_y <= first_y) return std::nullopt;
    visible = {first_x, first_y, end_x - first_x, end_y - first_y};
    return draw_whole_scale(surface, visible, scale);
  }
  return draw_any(surface);
}

std::optional<SDL_Rect> WindowScreen::draw_whole_scale(SDL_Surface* surface,
                                                       const PictureRect& area, int scale) {
  const machine::Frame& frame = *shown_;
  // Each picture pixel becomes a scale x scale square: one row of squares is written, then
  // copied to the rows below it.
  {
    std::uint32_t colours[machine::kFrameColours];
    for (int i = 0; i < machine::kFrameColours; ++i) {
      const machine::Rgb& c = frame.palette[i];
      colours[i] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const std::size_t row_bytes = static_cast<std::size_t>(area.width) * scale * 4;
    for (int y = area.y; y < area.y + area.height; ++y) {
      std::uint8_t* first_row =
          base + static_cast<std::ptrdiff_t>(picture_.y + y * scale) * surface->pitch +
          static_cast<std::ptrdiff_t>(picture_.x + area.x * scale) * 4;
      auto* out = reinterpret_cast<std::uint32_t*>(first_row);
      const std::uint8_t* in = &frame.pixels[y * kScreenWidth + area.x];
      for (int x = 0; x < area.width; ++x) {
        const std::uint32_t colour = colours[in[x] % machine::kFrameColours];
        for (int copy = 0; copy < scale; ++copy) *out++ = colour;
      }
      for (int copy = 1; copy < scale; ++copy) {
        std::memcpy(first_row + static_cast<std::ptrdiff_t>(copy) * surface->pitch, first_row,
                    row_bytes);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return SDL_Rect{picture_.x + area.x * scale, picture_.y + area.y * scale, area.width * scale,
                    area.height * scale};
  }
}

std::optional<SDL_Rect> WindowScreen::draw_any(SDL_Surface* surface) {
  // Any other surface: the whole picture through SDL's scaling blit (which clips).
  const machine::Frame& frame = *shown_;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(staging_->pixels) +
                                                 y * staging_->pitch);
    for (int x = 0; x < kScreenWidth; ++x) {
      const machine::Rgb& c = frame.palette[frame.at(x, y) % machine::kFrameColours];
      out[x] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
  SDL_BlitScaled(staging_, nullptr, surface, &target);
  SDL_Rect whole{0, 0, surface->w, surface->h}, shown{};
  SDL_IntersectRect(&target, &whole, &shown);
  return shown;
}

void WindowScreen::show(const machine::Frame& frame) {
  if (!shown_) {
    shown_ = frame;
    redraw();
    return;
  }
  const PictureRect area = changed_area(*shown_, frame);
  // Only the changed rows are copied into the frame kept.
  machine::copy_changed_rows(frame, *shown_);
  if (area.width == 0) return;
  if (const std::optional<SDL_Rect> changed = draw(area)) {
    SDL_Rect rects[3] = {*changed, {}, {}};
    int count = 1;
    // So does the timeline.
    if (timeline_ && area.y + area.height > kScreenHeight - kTimelineRows) {
      rects[count++] = draw_timeline_rows();
    }
    // The overlay stays on top of what changed under it.
    if (!overlay_.empty() && SDL_HasIntersection(&*changed, &overlay_box_)) {
      rects[count++] = draw_overlay();
    }
    SDL_UpdateWindowSurfaceRects(window_, rects, count);
  }
}

SDL_Rect WindowScreen::draw_overlay() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return {};
  overlay_box_ = draw_osd(surface, picture_rect(surface->w, surface->h), overlay_);
  return overlay_box_;
}

void WindowScreen::set_overlay(const std::vector<std::string>& lines) {
  if (lines == overlay_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const SDL_Rect old_box = overlay_box_;
  overlay_ = lines;
  overlay_box_ = {};
  if (old_box.w > 0 && old_box.h > 0) {
    // The picture under the old box, drawn again (black where there is none).
    SDL_FillRect(surface, &old_box, SDL_MapRGB(surface->format, 0, 0, 0));
    const PictureRect picture = picture_rect(surface->w, surface->h);
    const int scale = std::max(1, picture.width / kScreenWidth);
    const int left = std::max(0, (old_box.x - picture.x) / scale);
    const int top = std::max(0, (old_box.y - picture.y) / scale);
    const int right =
        std::min(kScreenWidth, (old_box.x + old_box.w - picture.x + scale - 1) / scale);
    const int bottom =
        std::min(kScreenHeight, (old_box.y + old_box.h - picture.y + scale - 1) / scale);
    if (right > left && bottom > top) draw({left, top, right - left, bottom - top});
  }
  SDL_Rect rects[2] = {old_box, {}};
  int count = old_box.w > 0 ? 1 : 0;
  if (!overlay_.empty()) {
    const SDL_Rect box = draw_overlay();
    if (box.w > 0) rects[count++] = box;
  }
  if (count > 0) SDL_UpdateWindowSurfaceRects(window_, rects, count);
}

SDL_Rect WindowScreen::draw_timeline_rows() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return {};
  const PictureRect picture = picture_rect(surface->w, surface->h);
  const SDL_Rect box = timeline_box(picture);
  if (!timeline_) {
    SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, 0, 0, 0));
    draw({0, kScreenHeight - kTimelineRows, kScreenWidth, kTimelineRows});
  } else {
    draw_timeline(surface, picture, *timeline_);
  }
  if (!overlay_.empty() && SDL_HasIntersection(&box, &overlay_box_)) draw_overlay();
  return box;
}

void WindowScreen::set_timeline(const std::optional<TimelineMarks>& marks) {
  if (marks == timeline_) return;
  timeline_ = marks;
  const SDL_Rect box = draw_timeline_rows();
  if (box.w > 0) SDL_UpdateWindowSurfaceRects(window_, &box, 1);
}

PictureRect WindowScreen::picture_in_window() const {
  // Mouse events are in window coordinates; the surface may have more pixels (a display
  // scaled by the desktop).
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const SDL_Surface* surface = SDL_GetWindowSurface(window_);
  const PictureRect in_surface = surface ? picture_rect(surface->w, surface->h) : PictureRect{};
  if (!surface || surface->w == width) return in_surface;
  const double ratio = static_cast<double>(width) / surface->w;
  return {static_cast<int>(in_surface.x * ratio), static_cast<int>(in_surface.y * ratio),
          static_cast<int>(in_surface.width * ratio), static_cast<int>(in_surface.height * ratio)};
}

void WindowScreen::set_title(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowScreen::redraw() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  draw({0, 0, kScreenWidth, kScreenHeight});
  if (timeline_) draw_timeline(surface, picture_rect(surface->w, surface->h), *timeline_);
  if (!overlay_.empty()) draw_overlay();
  SDL_UpdateWindowSurface(window_);
}

void WindowScreen::toggle_fullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
}

bool WindowScreen::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

int WindowScreen::scale() const {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

void WindowScreen::position(int& x, int& y) const {
  SDL_GetWindowPosition(window_, &x, &y);
}

void WindowScreen::place(int x, int y) {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  // Only where the window's middle is on one of the displays there are now.
  const SDL_Point middle{x + width / 2, y + height / 2};
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && SDL_PointInRect(&middle, &bounds)) {
      SDL_SetWindowPosition(window_, x, y);
      return;
    }
  }
}

int WindowScreen::refresh_rate_hz() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return kDefaultRefreshHz;
}

}  // namespace drops::host
