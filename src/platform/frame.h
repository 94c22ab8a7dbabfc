// One scanned-out picture of the display: 640 x 400 colour indices and the colours they show.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics_bios.h"

namespace drops::platform {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Indices 0 to 15 are the graphics colours through the palette; 16 to 23 are the eight
// digital text colours (index 16 + GRB bits of the attribute).
inline constexpr int kTextColourBase = 16;
inline constexpr int kFrameColours = 24;

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight);
  std::array<Rgb, kFrameColours> palette{};

  std::uint8_t at(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  Rgb rgb(int x, int y) const { return palette[at(x, y)]; }
};

}  // namespace drops::platform
