#include "host/outputs/screenshots.h"

#include <algorithm>

#include "host/outputs/png.h"

namespace drops::host {

ScreenshotSchedule::ScreenshotSchedule(std::vector<Screenshot> shots) : shots_(std::move(shots)) {
  std::stable_sort(shots_.begin(), shots_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.at < b.at; });
}

void ScreenshotSchedule::take(const platform::Frame& frame, platform::Cycles time,
                              std::vector<std::string>& errors) {
  if (!due_before(time)) return;
  const IndexedImage image = frame_image(frame);
  while (due_before(time)) {
    std::string error;
    if (!write_png(shots_[next_].path, image, error)) errors.push_back(error);
    ++next_;
  }
}

void ScreenshotSchedule::take_all(const platform::Frame& frame, std::vector<std::string>& errors) {
  take(frame, platform::kNever, errors);
}

}  // namespace drops::host
