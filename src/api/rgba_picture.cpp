#include "api/rgba_picture.h"

#include <array>
#include <bit>
#include <cstring>

namespace drops::api {

// Opaque black is 0xFF000000 only with the alpha byte last in memory.
static_assert(std::endian::native == std::endian::little, "RGBA pixels are stored little-endian");

RgbaPicture::RgbaPicture()
    : rgba_(std::size_t{platform::kScreenWidth} * platform::kScreenHeight, 0xFF000000u) {}

bool RgbaPicture::update(const platform::Frame& frame) {
  // Each colour as its four bytes R, G, B, 255 in memory order, one 32-bit store a pixel.
  std::array<std::uint32_t, platform::kFrameColours> rgba{};
  for (std::size_t index = 0; index < rgba.size(); ++index) {
    const platform::Rgb& colour = frame.palette[index];
    const std::uint8_t bytes[4] = {colour.r, colour.g, colour.b, 255};
    std::memcpy(&rgba[index], bytes, sizeof bytes);
  }
  // Only rows the frame says changed since the last one can differ.
  const bool every_row = first_ || frame.palette != last_.palette;
  const platform::FrameRows rows =
      every_row ? platform::FrameRows{}.set() : frame.rows_changed_since(last_.changes.stamp);
  last_.changes = frame.changes;
  first_ = false;
  bool changed = false;
  constexpr std::size_t kWidth = platform::kScreenWidth;
  for (std::size_t row = 0; row < platform::kScreenHeight; ++row) {
    if (!rows[row]) continue;
    const std::uint8_t* in = frame.pixels.data() + row * kWidth;
    std::uint8_t* last = last_.pixels.data() + row * kWidth;
    if (!every_row && std::memcmp(in, last, kWidth) == 0) continue;
    changed = true;
    std::memcpy(last, in, kWidth);
    std::uint32_t* out = rgba_.data() + row * kWidth;
    for (std::size_t x = 0; x < kWidth; ++x) out[x] = rgba[in[x]];
  }
  last_.palette = frame.palette;
  return changed;
}

}  // namespace drops::api
