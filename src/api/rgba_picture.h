// A frame as 640 x 400 RGBA bytes (each pixel R, G, B, 255 in memory order), kept up to
// date from the frames a front end is given: only the rows that differ from the last one
// (of those the frame says changed since it) are converted (a falling drop or a clear changes a
// band of the screen), all of them when the colours change.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame.h"

namespace drops::api {

class RgbaPicture {
 public:
  RgbaPicture();

  // Converts what differs in `frame`; false when nothing did.
  bool update(const platform::Frame& frame);
  const std::vector<std::uint32_t>& pixels() const { return rgba_; }

 private:
  std::vector<std::uint32_t> rgba_;
  platform::Frame last_;  // the frame rgba_ was made from
  bool first_ = true;
};

}  // namespace drops::api
