// SPDX-License-Identifier: MIT
// A frame as 640 x 400 RGBA bytes (each pixel R, G, B, 255 in memory order), kept up to
// date from the frames a front end is given: only the rows that differ from the last one
// (of those the frame says changed since it) are converted (a falling drop or a clear changes a
// band of the screen), all of them when the colours change. Each update is numbered, and
// the picture says which rectangle may differ from the one of an earlier number, so that a
// front end that keeps a copy copies on only that.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/frame.h"

namespace drops::session {

// A rectangle of the screen in pixels; empty when its width is 0.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

inline constexpr PictureRect kWholePicture{0, 0, machine::kScreenWidth, machine::kScreenHeight};

class RgbaPicture {
 public:
  RgbaPicture();

  // Converts what differs in `frame` and numbers the result `number` (numbers only grow;
  // the opaque black picture before the first update is number 0); false when nothing
  // differed.
  bool update(const machine::Frame& frame, std::uint64_t number);
  const std::vector<std::uint32_t>& pixels() const { return rgba_; }
  std::uint64_t number() const { return number_; }

  // A rectangle holding every pixel that differs from the picture numbered `earlier`: the
  // tightest one when `earlier` is the update before the last, the rows changed since as
  // whole rows for an older one, the whole picture for a number it never had.
  PictureRect changed_since(std::uint64_t earlier) const;

 private:
  std::vector<std::uint32_t> rgba_;
  machine::Frame last_;                                          // the frame rgba_ was made from
  std::array<std::uint32_t, machine::kFrameColours> colours_{};  // last_'s palette as RGBA
  bool first_ = true;
  std::uint64_t number_ = 0;
  std::uint64_t number_before_ = 0;
  PictureRect last_change_;  // from the picture number_before_ to this one
  std::array<std::uint64_t, machine::kScreenHeight> row_changed_in_{};  // update numbers
};

}  // namespace drops::session
