// Screenshots at virtual times: the screen as shown at time T is the frame of the last
// display refresh at or before T (a time before the first refresh takes the first frame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

namespace drops::host {

struct Screenshot {
  std::string path;
  platform::Cycles at = 0;  // virtual time of the screen to save
};

class ScreenshotSchedule {
 public:
  explicit ScreenshotSchedule(std::vector<Screenshot> shots);

  bool empty() const { return next_ == shots_.size(); }
  // Whether a screenshot still to take is due before virtual time `time`.
  bool due_before(platform::Cycles time) const { return !empty() && shots_[next_].at < time; }
  // Writes every screenshot due before `time` from `frame`, the frame shown until then.
  // A file that cannot be written is said in `errors`.
  void take(const platform::Frame& frame, platform::Cycles time, std::vector<std::string>& errors);
  // At the end of a run at virtual time `end`: writes the screenshots due by then from
  // `frame` (the screen as the run left it). One the run never reached is not written:
  // it is said in `errors`.
  void take_at_end(const platform::Frame& frame, platform::Cycles end,
                   std::vector<std::string>& errors);

 private:
  std::vector<Screenshot> shots_;  // by time, ties in the order given
  std::size_t next_ = 0;
};

}  // namespace drops::host
