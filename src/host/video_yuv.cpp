/*
 * Converts a palette frame to planar YUV at double size, turning each palette entry into YUV once
 * and then only looking pixels up.
 */
#include "host/video_yuv.h"

#include <array>
#include <cmath>
#include <cstring>

namespace drops::host {

namespace {

std::uint8_t rounded(double value) {
  return static_cast<std::uint8_t>(std::lround(value));
}

}  // namespace

// White gives Y 16 + 219 = 235 with U and V at 128; pure red gives 81, 90 and 240.
YuvColour yuv_of(platform::Rgb colour) {
  const double r = colour.r, g = colour.g, b = colour.b;
  return {rounded(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          rounded(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          rounded(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

void frame_to_doubled_yuv420(const platform::Frame& frame, std::vector<std::uint8_t>& out) {
  out.resize(kVideoFrameBytes);
  std::array<YuvColour, platform::kFrameColours> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = yuv_of(frame.palette[i]);
  std::uint8_t* luma = out.data();
  // At 1280 x 800 the U plane starts at byte 1,024,000 and the V plane 256,000 later, at
  // 1,280,000.
  std::uint8_t* blue = luma + static_cast<std::size_t>(kVideoWidth) * kVideoHeight;
  std::uint8_t* red =
      blue + static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight;
  const std::uint8_t* pixel = frame.pixels.data();
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    std::uint8_t* row = luma + static_cast<std::size_t>(2 * y) * kVideoWidth;
    for (int x = 0; x < platform::kScreenWidth; ++x, ++pixel) {
      // Pixel values are palette indices and must be below kFrameColours.
      const YuvColour colour = colours[*pixel];
      row[2 * x] = colour.y;
      row[2 * x + 1] = colour.y;
      *blue++ = colour.u;
      *red++ = colour.v;
    }
    // Screen row y fills luma rows 2y and 2y + 1; the second is a copy of the finished first.
    std::memcpy(row + kVideoWidth, row, kVideoWidth);
  }
}

}  // namespace drops::host
