// SPDX-License-Identifier: MIT
// Screenshots at virtual times: the screen as shown at time T is the frame of the last
// display refresh at or before T (a time before the first refresh takes the first frame).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/atomic_file.h"
#include "machine/frame.h"

namespace drops::host {

struct Screenshot {
  std::string path;
  machine::Cycles at = 0;  // virtual time of the screen to save
};

class ScreenshotSchedule {
 public:
  explicit ScreenshotSchedule(std::vector<Screenshot> shots);

  // Nothing to take and nothing to put in place.
  bool empty() const { return next_ == shots_.size() && waiting_.empty(); }
  // Whether a screenshot still to take is due before virtual time `time`.
  bool due_before(machine::Cycles time) const {
    return next_ < shots_.size() && shots_[next_].at < time;
  }
  // Writes every screenshot due before `time` from `frame`, the frame shown until then,
  // each into a temporary that takes its name at the end of the run, with the run's other
  // outputs (a run that fails on the way leaves none). A file that cannot be written is
  // said in `errors`.
  void take(const machine::Frame& frame, machine::Cycles time, std::vector<std::string>& errors);
  // At the end of a run at virtual time `end`: writes the screenshots due by then from
  // `frame` (the screen as the run left it) and puts them all in place. One the run never
  // reached is not written: it is said in `errors`.
  void take_at_end(const machine::Frame& frame, machine::Cycles end,
                   std::vector<std::string>& errors);

 private:
  // The most screenshots kept waiting for the end; beyond, the oldest is put in place at
  // once (each holds a file open).
  static constexpr std::size_t kMostWaiting = 64;

  std::vector<Screenshot> shots_;  // by time, ties in the order given
  std::size_t next_ = 0;
  std::deque<std::unique_ptr<AtomicFile>> waiting_;  // written, not yet in place
};

}  // namespace drops::host
