// SPDX-License-Identifier: MIT
// The beeper as sound: from its changes (on/off and pitch, each at its virtual time) to
// 16-bit mono samples at 48 kHz, a band-limited square wave of timer clock / divisor Hz
// while it is on. Rendering is incremental: each call makes the samples up to a virtual
// time, from where the last call stopped.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/clock.h"
#include "machine/host_interface.h"

namespace drops::session {

inline constexpr std::uint32_t kSampleRateHz = 48'000;

class BeeperRenderer {
 public:
  // Sound nobody takes is kept for `most_untaken` of virtual time (an hour) at most.
  static constexpr machine::Cycles kMostUntaken = 3600 * machine::kCyclesPerSecond;

  explicit BeeperRenderer(std::uint32_t timer_clock_hz, machine::Cycles most_untaken = kMostUntaken)
      : timer_clock_hz_(timer_clock_hz), most_untaken_(most_untaken) {}

  // A change of the beeper; changes come in the order of their times. Samples not rendered
  // `most_untaken` behind the latest change are dropped, oldest first (samples_dropped), so
  // that a caller who never takes the sound holds that much of changes at most.
  void add(const machine::BeeperChange& change);

  // Appends to `out` every sample due before virtual time `until`.
  void render_until(machine::Cycles until, std::vector<std::int16_t>& out);

  // Samples made or dropped so far, and of those the dropped ones.
  std::uint64_t samples_rendered() const { return next_sample_; }
  std::uint64_t samples_dropped() const { return dropped_; }
  std::size_t changes_waiting() const { return changes_.size(); }
  // The number of samples due before virtual time `time`.
  static std::uint64_t samples_before(machine::Cycles time);

 private:
  void apply(const machine::BeeperChange& change);
  // Renders up to `until` into `out`, or drops the samples when `out` is null.
  void go_until(machine::Cycles until, std::vector<std::int16_t>* out);
  // `count` samples of the present tone (or silence) into `out`, with no change among them.
  void render_stretch(std::int16_t* out, std::uint64_t count);
  // One sample on: the phase less its whole periods. Below one period a sample (every
  // audible pitch) that is at most one period, taken off exactly; the same value as the
  // general floor, without its cost on every sample of a silence.
  void advance_phase() {
    phase_ += phase_step_;
    if (phase_ >= 1.0) phase_ = phase_step_ < 1.0 ? phase_ - 1.0 : phase_ - std::floor(phase_);
  }

  std::uint32_t timer_clock_hz_;
  machine::Cycles most_untaken_;
  std::deque<machine::BeeperChange> changes_;
  std::uint64_t next_sample_ = 0;
  std::uint64_t dropped_ = 0;
  bool on_ = false;
  double phase_ = 0.0;       // in periods of the square wave, 0 to 1
  double phase_step_ = 0.0;  // periods per sample
  int odd_harmonics_ = 0;    // harmonics 1, 3, 5, ... below half the sample rate
};

}  // namespace drops::session
