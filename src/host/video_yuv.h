// Frames as the H.264 encoder takes them: YUV 4:2:0 (BT.601, limited range) at twice the
// screen's size. Each screen pixel becomes a 2 x 2 block of luma and exactly one sample of
// each chroma plane, so the subsampling never mixes the colours of two screen pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame.h"

namespace drops::host {

inline constexpr int kVideoWidth = platform::kScreenWidth * 2;
inline constexpr int kVideoHeight = platform::kScreenHeight * 2;
inline constexpr std::size_t kVideoFrameBytes =
    static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 3 / 2;

struct YuvColour {
  std::uint8_t y = 0, u = 0, v = 0;
  bool operator==(const YuvColour&) const = default;
};

// One colour in BT.601 limited range (Y 16 to 235, U and V 16 to 240), rounded.
YuvColour yuv_of(platform::Rgb colour);

// `frame` as planes Y (1280 x 800), U and V (640 x 400 each), one after the other in `out`
// (resized to kVideoFrameBytes).
void frame_to_doubled_yuv420(const platform::Frame& frame, std::vector<std::uint8_t>& out);

}  // namespace drops::host
