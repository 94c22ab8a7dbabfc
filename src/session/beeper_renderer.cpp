// SPDX-License-Identifier: MIT
#include "session/beeper_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drops::session {

namespace {

constexpr double kPeak = 9000.0;  // the square's level; the band limit rings about 9% above it
constexpr double kNyquistHz = kSampleRateHz / 2.0;

// Whether sample `n` comes at or after virtual time `time`.
bool sample_at_or_after(std::uint64_t n, machine::Cycles time) {
  return static_cast<unsigned __int128>(n) * machine::kCyclesPerSecond >=
         static_cast<unsigned __int128>(time) * kSampleRateHz;
}

}  // namespace

std::uint64_t BeeperRenderer::samples_before(machine::Cycles time) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(time) * kSampleRateHz;
  return static_cast<std::uint64_t>((scaled + machine::kCyclesPerSecond - 1) /
                                    machine::kCyclesPerSecond);
}

void BeeperRenderer::apply(const machine::BeeperChange& change) {
  on_ = change.on;
  // A count of 0 is the counter's largest, 65536.
  const double divisor = change.divisor == 0 ? 65536.0 : change.divisor;
  const double frequency_hz = timer_clock_hz_ / divisor;
  phase_step_ = frequency_hz / kSampleRateHz;
  // Odd harmonics k = 1, 3, ... with k x frequency below the Nyquist limit; a pitch above
  // the limit has none and sounds as silence, as it does to the ear.
  const double below = std::ceil(kNyquistHz / frequency_hz) - 1;  // largest k < limit
  odd_harmonics_ = below < 1 ? 0 : static_cast<int>((below + 1) / 2);
}

std::int16_t BeeperRenderer::next_value() {
  double sum = 0.0;
  if (on_ && odd_harmonics_ > 0) {
    // sin(k t) for odd k by the recurrence sin((k+2)t) = 2 cos(2t) sin(k t) - sin((k-2)t).
    const double angle = 2.0 * std::numbers::pi * phase_;
    const double twice_cos = 2.0 * std::cos(2.0 * angle);
    double previous = -std::sin(angle);  // sin(-t)
    double current = -previous;          // sin(t)
    for (int i = 0; i < odd_harmonics_; ++i) {
      sum += current / (2 * i + 1);
      const double next = twice_cos * current - previous;
      previous = current;
      current = next;
    }
  }
  phase_ += phase_step_;
  phase_ -= std::floor(phase_);
  const double value = std::round(sum * (4.0 / std::numbers::pi) * kPeak);
  return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

void BeeperRenderer::render_until(machine::Cycles until, std::vector<std::int16_t>& out) {
  const std::uint64_t end = samples_before(until);
  while (next_sample_ < end) {
    while (!changes_.empty() && sample_at_or_after(next_sample_, changes_.front().time)) {
      apply(changes_.front());
      changes_.pop_front();
    }
    out.push_back(next_value());
    ++next_sample_;
  }
}

}  // namespace drops::session
