#include "host/window/window_screen.h"

#include <algorithm>
#include <cstring>

namespace drops::host {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr int kDefaultRefreshHz = 60;

std::string sdl_error(const char* fallback) {
  const char* text = SDL_GetError();
  return text && *text ? text : fallback;
}

// The scale whose window fits the usable part of the window's display, less its frame.
int fitting_scale(SDL_Window* window) {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  return largest_scale(usable.w - left - right, usable.h - top - bottom);
}

// The rows and columns in which two frames differ; empty when they are the same.
PictureRect changed_area(const platform::Frame& before, const platform::Frame& after) {
  if (before.palette != after.palette) return {0, 0, kScreenWidth, kScreenHeight};
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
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
  screen->window_ =
      SDL_CreateWindow("drops", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                       kScreenHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!screen->window_) {
    error = sdl_error("the window cannot be made");
    return nullptr;
  }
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
  if (!SDL_GetWindowSurface(screen->window_)) {
    error = sdl_error("the window's surface cannot be made");
    return nullptr;
  }
  screen->redraw();
  return screen;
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
  picture_ = picture_rect(surface->w, surface->h);
  const platform::Frame& frame = *shown_;
  const int scale = picture_.width / kScreenWidth;
  const bool whole_scale = scale >= 1 && picture_.width == kScreenWidth * scale;

  if (whole_scale && surface->format->BytesPerPixel == 4) {
    // Each picture pixel becomes a scale x scale square: one row of squares is written,
    // then copied to the rows below it.
    std::uint32_t colours[platform::kFrameColours];
    for (int i = 0; i < platform::kFrameColours; ++i) {
      const platform::Rgb& c = frame.palette[i];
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
        const std::uint32_t colour = colours[in[x] % platform::kFrameColours];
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

  // Any other surface, or a window smaller than the picture: the whole picture through
  // SDL's scaling blit.
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(staging_->pixels) +
                                                 y * staging_->pitch);
    for (int x = 0; x < kScreenWidth; ++x) {
      const platform::Rgb& c = frame.palette[frame.at(x, y) % platform::kFrameColours];
      out[x] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
  SDL_BlitScaled(staging_, nullptr, surface, &target);
  return target;
}

void WindowScreen::show(const platform::Frame& frame) {
  if (!shown_) {
    shown_ = frame;
    redraw();
    return;
  }
  const PictureRect area = changed_area(*shown_, frame);
  if (area.width == 0) return;
  // Only the changed rows are copied into the frame kept.
  std::memcpy(&shown_->pixels[area.y * kScreenWidth], &frame.pixels[area.y * kScreenWidth],
              static_cast<std::size_t>(area.height) * kScreenWidth);
  shown_->palette = frame.palette;
  if (const std::optional<SDL_Rect> changed = draw(area)) {
    SDL_UpdateWindowSurfaceRects(window_, &*changed, 1);
  }
}

void WindowScreen::redraw() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  draw({0, 0, kScreenWidth, kScreenHeight});
  SDL_UpdateWindowSurface(window_);
}

void WindowScreen::toggle_fullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
}

int WindowScreen::refresh_rate_hz() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return kDefaultRefreshHz;
}

}  // namespace drops::host
