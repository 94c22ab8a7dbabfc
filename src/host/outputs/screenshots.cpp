// SPDX-License-Identifier: MIT
#include "host/outputs/screenshots.h"

#include <algorithm>

#include <fmt/format.h>

#include "host/outputs/png.h"
#include "host/system/language.h"
#include "host/terminal/shown_text.h"

namespace drops::host {

ScreenshotSchedule::ScreenshotSchedule(std::vector<Screenshot> shots) : shots_(std::move(shots)) {
  std::stable_sort(shots_.begin(), shots_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.at < b.at; });
}

void ScreenshotSchedule::take(const machine::Frame& frame, machine::Cycles time,
                              std::vector<std::string>& errors) {
  if (!due_before(time)) return;
  const IndexedImage image = frame_image(frame);
  while (due_before(time)) {
    std::string error;
    auto file = std::make_unique<AtomicFile>();
    if (write_png_uncommitted(*file, shots_[next_].path, image, error)) {
      waiting_.push_back(std::move(file));
    } else {
      errors.push_back(error);
    }
    ++next_;
    if (waiting_.size() > kMostWaiting) {
      if (!waiting_.front()->commit(error)) errors.push_back(error);
      waiting_.pop_front();
    }
  }
}

void ScreenshotSchedule::take_at_end(const machine::Frame& frame, machine::Cycles end,
                                     std::vector<std::string>& errors) {
  take(frame, end + 1, errors);
  for (; next_ < shots_.size(); ++next_) {
    errors.push_back(tr_format("{}: not written: the run ended at {:.3f} s, before {:.3f} s",
                               shown_text(shots_[next_].path),
                               static_cast<double>(end) / machine::kCyclesPerSecond,
                               static_cast<double>(shots_[next_].at) / machine::kCyclesPerSecond));
  }
  for (const std::unique_ptr<AtomicFile>& file : waiting_) {
    std::string error;
    if (!file->commit(error)) errors.push_back(error);
  }
  waiting_.clear();
}

}  // namespace drops::host
