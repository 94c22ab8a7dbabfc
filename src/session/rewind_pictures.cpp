// SPDX-License-Identifier: MIT
#include "session/rewind_pictures.h"

#include <cstring>

namespace drops::session {

void RewindPictures::clear() {
  kept_.clear();
  shown_ = 0;
  picture_.changes = {};  // the next picture kept is copied whole
}

void RewindPictures::keep(const machine::Frame& frame, std::uint64_t refresh,
                          machine::Cycles time) {
  if (!kept_.empty()) {
    // The picture kept before, as rows to restore on the way back from this one.
    Kept& before = kept_.back();
    const machine::FrameRows changed = frame.rows_changed_since(picture_.changes.stamp);
    for (int y = 0; y < machine::kScreenHeight; ++y) {
      if (!changed[y] || std::memcmp(frame.row(y), picture_.row(y), machine::kScreenWidth) == 0) {
        continue;
      }
      before.rows.push_back(static_cast<std::uint16_t>(y));
      before.pixels.insert(before.pixels.end(), picture_.row(y),
                           picture_.row(y) + machine::kScreenWidth);
    }
  }
  machine::copy_changed_rows(frame, picture_);
  kept_.push_back(
      {.refresh = refresh, .time = time, .palette = frame.palette, .rows = {}, .pixels = {}});
  shown_ = kept_.size() - 1;
}

bool RewindPictures::go_back_to(std::uint64_t refresh) {
  if (kept_.empty() || kept_.front().refresh > refresh) return false;
  while (kept_[shown_].refresh > refresh) {
    --shown_;
    const Kept& earlier = kept_[shown_];
    for (std::size_t index = 0; index < earlier.rows.size(); ++index) {
      std::memcpy(picture_.row(earlier.rows[index]), &earlier.pixels[index * machine::kScreenWidth],
                  machine::kScreenWidth);
    }
    picture_.palette = earlier.palette;
  }
  return true;
}

}  // namespace drops::session
