// SPDX-License-Identifier: MIT
// The beeper as sound: from its changes (on/off and pitch, each at its virtual time) to
// 16-bit mono samples at 48 kHz, a band-limited square wave of timer clock / divisor Hz
// while it is on. Rendering is incremental: each call makes the samples up to a virtual
// time, from where the last call stopped. For a player at another speed it renders the
// sound as that player sounds it: fewer (or more) samples, the tone that much higher.
#pragma once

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

  // From now on each sample stands for `speed` virtual samples (a player at that speed; 1
  // by default): sample n comes at virtual sample floor(n x speed) from here, and the tone
  // is rendered `speed` times as high, with only its harmonics below half the sample rate,
  // so that it does not fold back as the virtual samples taken every `speed` would. Speeds
  // that are not a positive finite number render at 1.
  void set_speed(double speed);
  double speed() const { return speed_; }

  // Samples made or dropped so far, and of those the dropped ones.
  std::uint64_t samples_rendered() const { return next_sample_; }
  std::uint64_t samples_dropped() const { return dropped_; }
  std::size_t changes_waiting() const { return changes_.size(); }
  // The number of samples due before virtual time `time`.
  static std::uint64_t samples_before(machine::Cycles time);

 private:
  // Samples are made in blocks that start at multiples of this (of the sample count at 1,
  // from a stretch's start at other speeds): the fundamental's sine and cosine are taken
  // exactly at a block's start and turned on by the tone's step for the samples after it.
  static constexpr int kBlock = 64;

  void apply(const machine::BeeperChange& change);
  // The harmonics and the step of the present pitch at the speed.
  void set_sped_pitch();
  // Renders up to `until` into `out`, or drops the samples when `out` is null.
  void go_until(machine::Cycles until, std::vector<std::int16_t>* out);
  // The same at a speed other than 1.
  void go_sped_until(machine::Cycles until, std::vector<std::int16_t>& out);
  // `count` samples of the present tone from sample `first` (at 1), with no change among them.
  void render_tone(std::int16_t* out, std::uint64_t first, std::uint64_t count) const;
  // `count` samples of the sped tone from virtual sample `position`, one every `speed_`.
  void render_sped_tone(std::int16_t* out, double position, std::uint64_t count) const;
  // Where sample `n` (at 1) is in the present tone's period, in units of 1 / period_units_
  // (both factors are below 48000 x 65536 < 2^32, so their product fits).
  std::uint64_t phase_units(std::uint64_t n) const {
    return n % period_units_ * step_units_ % period_units_;
  }

  std::uint32_t timer_clock_hz_;
  machine::Cycles most_untaken_;
  std::deque<machine::BeeperChange> changes_;
  std::uint64_t next_sample_ = 0;
  std::uint64_t dropped_ = 0;
  // The present tone, what is known of it once for all its samples. The phase of sample n is
  // n x timer clock / (sample rate x divisor) periods: the counter's ticks since the start
  // over its count, exact in units of 1 / (sample rate x divisor) of a period, so that it
  // never drifts and a silence of any length costs nothing.
  bool on_ = false;
  std::uint64_t period_units_ = kSampleRateHz * std::uint64_t{65536};
  std::uint64_t step_units_ = 0;  // a sample's step, timer clock mod period_units_
  double step_cos_ = 1.0;         // the cosine and sine of a sample's step in radians
  double step_sin_ = 0.0;
  int odd_harmonics_ = 0;  // harmonics 1, 3, 5, ... below half the sample rate
  double frequency_hz_ = 0.0;
  // At a speed other than 1: the virtual sample the next sample is, in fractions
  // (next_sample_ is its whole part), and the pitch as rendered.
  double speed_ = 1.0;
  double position_ = 0.0;
  double sped_step_ = 0.0;  // periods a sample
  double sped_cos_ = 1.0;
  double sped_sin_ = 0.0;
  int sped_harmonics_ = 0;
};

}  // namespace drops::session
