// SPDX-License-Identifier: MIT
// The pictures of a stretch of the run, kept to be shown backwards while a rewind is held:
// the last one whole, each earlier one as the rows in which it differs from the one kept
// after it. Going back a picture copies only those rows, so a stretch of a few hundred
// refreshes costs little more than the rows the drop moved through.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/clock.h"
#include "machine/frame.h"

namespace drops::session {

class RewindPictures {
 public:
  // Forgets every picture kept.
  void clear();
  // Keeps `frame`, the picture of refresh `refresh` at virtual time `time`; refreshes come
  // in order.
  void keep(const machine::Frame& frame, std::uint64_t refresh, machine::Cycles time);

  bool empty() const { return kept_.empty(); }
  std::uint64_t first_refresh() const { return kept_.front().refresh; }

  // Goes back to the latest picture kept of a refresh at or before `refresh` (never forward:
  // the picture shown stays where it is if it is earlier already). False when every
  // picture kept is of a later refresh.
  bool go_back_to(std::uint64_t refresh);
  // The picture gone back to (the last one kept before any go_back_to), its refresh and
  // its virtual time.
  const machine::Frame& picture() const { return picture_; }
  std::uint64_t refresh() const { return kept_[shown_].refresh; }
  machine::Cycles time() const { return kept_[shown_].time; }

 private:
  struct Kept {
    std::uint64_t refresh = 0;
    machine::Cycles time = 0;
    std::array<machine::Rgb, machine::kFrameColours> palette{};
    // The rows of this picture that differ from the next one kept, and their pixels.
    std::vector<std::uint16_t> rows;
    std::vector<std::uint8_t> pixels;
  };

  std::vector<Kept> kept_;
  std::size_t shown_ = 0;
  machine::Frame picture_;  // the picture shown_ names (while keeping: the last one kept)
};

}  // namespace drops::session
