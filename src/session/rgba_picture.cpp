// SPDX-License-Identifier: MIT
#include "session/rgba_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace drops::session {

// Opaque black is 0xFF000000 only with the alpha byte last in memory.
static_assert(std::endian::native == std::endian::little, "RGBA pixels are stored little-endian");

RgbaPicture::RgbaPicture()
    : rgba_(std::size_t{machine::kScreenWidth} * machine::kScreenHeight, 0xFF000000u) {}

bool RgbaPicture::update(const machine::Frame& frame, std::uint64_t number) {
  // Only rows the frame says changed since the last one can differ; all of them when the
  // colours do (the frame says when they may have).
  const bool every_row = first_ || (frame.palette_changed_since(last_.changes.stamp) &&
                                    frame.palette != last_.palette);
  if (every_row) {
    // Each colour as its four bytes R, G, B, 255 in memory order, one 32-bit store a pixel.
    for (std::size_t index = 0; index < colours_.size(); ++index) {
      const machine::Rgb& colour = frame.palette[index];
      const std::uint8_t bytes[4] = {colour.r, colour.g, colour.b, 255};
      std::memcpy(&colours_[index], bytes, sizeof bytes);
    }
  }
  const std::array<std::uint32_t, machine::kFrameColours>& rgba = colours_;
  const machine::FrameRows rows =
      every_row ? machine::FrameRows{}.set() : frame.rows_changed_since(last_.changes.stamp);
  // The frame right after the last one: the display says where each row differs.
  const bool next = !every_row && frame.follows(last_.changes.stamp) &&
                    last_.changes.stamp.number + 1 == frame.changes.stamp.number;
  last_.changes.stamp = frame.changes.stamp;  // all that is read of it
  first_ = false;
  constexpr int kWidth = machine::kScreenWidth;
  int left = kWidth;
  int right = 0;  // one past the last changed column
  int top = machine::kScreenHeight;
  int bottom = 0;
  machine::for_each_row(rows, [&](int row) {
    const std::uint8_t* in = frame.pixels.data() + row * kWidth;
    std::uint8_t* last = last_.pixels.data() + row * kWidth;
    int first = 0;
    int end = kWidth;
    if (next) {
      first = frame.changes.columns[row].first;
      end = frame.changes.columns[row].end;
    } else if (!every_row) {
      if (std::memcmp(in, last, kWidth) == 0) return;
      first = machine::first_difference(in, last, kWidth);
      end = machine::last_difference(in, last, first) + 1;
    }
    // Copied and converted in one pass: the spans are mostly a drop's width.
    std::uint32_t* out = rgba_.data() + row * kWidth;
    for (int x = first; x < end; ++x) {
      last[x] = in[x];
      out[x] = rgba[in[x]];
    }
    left = std::min(left, first);
    right = std::max(right, end);
    top = std::min(top, row);
    bottom = row + 1;
    row_changed_in_[row] = number;
  });
  last_change_ = bottom == 0 ? PictureRect{} : PictureRect{left, top, right - left, bottom - top};
  number_before_ = number_;
  number_ = number;
  last_.palette = frame.palette;
  return bottom != 0;
}

PictureRect RgbaPicture::changed_since(std::uint64_t earlier) const {
  if (earlier == number_) return {};
  if (earlier == number_before_) return last_change_;
  if (earlier > number_) return kWholePicture;
  int top = machine::kScreenHeight;
  int bottom = 0;
  for (int row = 0; row < machine::kScreenHeight; ++row) {
    if (row_changed_in_[row] <= earlier) continue;
    top = std::min(top, row);
    bottom = row + 1;
  }
  if (bottom == 0) return {};
  return {0, top, machine::kScreenWidth, bottom - top};
}

}  // namespace drops::session
