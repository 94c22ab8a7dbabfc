// SPDX-License-Identifier: MIT
#include "host/window/window_icon.h"

#include <SDL_surface.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace drops::host {

namespace {

// The drop in a unit square: a round body and straight sides up to a point.
constexpr double kTipY = 0.05;
constexpr double kBodyX = 0.5, kBodyY = 0.64, kBodyRadius = 0.3;
// The highlight: a small white ellipse low on the right of the body.
constexpr double kShineX = 0.6, kShineY = 0.74, kShineRx = 0.07, kShineRy = 0.045;

bool in_drop(double x, double y) {
  const double dx = x - kBodyX, dy = y - kBodyY;
  if (dx * dx + dy * dy <= kBodyRadius * kBodyRadius) return true;
  // Straight sides from the tip, tangent to the body: they touch it where the body's
  // radius stands square to them.
  const double tip_to_centre = kBodyY - kTipY;
  const double slope = kBodyRadius / std::sqrt(tip_to_centre * tip_to_centre -
                                               kBodyRadius * kBodyRadius);  // tan of the half angle
  const double touch_y =
      kTipY + (tip_to_centre * tip_to_centre - kBodyRadius * kBodyRadius) / tip_to_centre;
  if (y < kTipY || y > touch_y) return false;
  return std::abs(dx) <= (y - kTipY) * slope;
}

bool in_shine(double x, double y) {
  // Turned by 40 degrees, along the body's curve.
  const double c = std::cos(-0.7), s = std::sin(-0.7);
  const double dx = x - kShineX, dy = y - kShineY;
  const double u = dx * c - dy * s, v = dx * s + dy * c;
  return (u * u) / (kShineRx * kShineRx) + (v * v) / (kShineRy * kShineRy) <= 1;
}

}  // namespace

std::vector<std::uint32_t> drop_icon_argb(int size) {
  constexpr int kSamples = 4;  // per side of a pixel, for smooth edges
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int drop = 0, shine = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size;
          const double y = (py + (sy + 0.5) / kSamples) / size;
          if (!in_drop(x, y)) continue;
          ++drop;
          if (in_shine(x, y)) ++shine;
        }
      }
      if (drop == 0) continue;
      constexpr int kAll = kSamples * kSamples;
      const std::uint32_t alpha = static_cast<std::uint32_t>(255 * drop / kAll);
      // Magenta, whiter where the highlight covers the pixel.
      const std::uint32_t green = static_cast<std::uint32_t>(255 * shine / drop);
      pixels[static_cast<std::size_t>(py) * size + px] =
          (alpha << 24) | (0xFFu << 16) | (green << 8) | 0xFFu;
    }
  }
  return pixels;
}

SDL_Surface* make_window_icon() {
  constexpr int kSize = 64;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return nullptr;
  const std::vector<std::uint32_t> pixels = drop_icon_argb(kSize);
  for (int y = 0; y < kSize; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch, &pixels[y * kSize],
                kSize * 4);
  }
  return icon;
}

}  // namespace drops::host
