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

// The 16-bit sample of a sum of harmonics.
std::int16_t level_of(double sum) {
  const double value = std::round(sum * (4.0 / std::numbers::pi) * kPeak);
  return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

}  // namespace

std::uint64_t BeeperRenderer::samples_before(machine::Cycles time) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(time) * kSampleRateHz;
  return static_cast<std::uint64_t>((scaled + machine::kCyclesPerSecond - 1) /
                                    machine::kCyclesPerSecond);
}

namespace {

// Odd harmonics k = 1, 3, ... with k x frequency below the Nyquist limit; a pitch above the
// limit has none and sounds as silence, as it does to the ear.
int odd_harmonics_below_nyquist(double frequency_hz) {
  const double below = std::ceil(kNyquistHz / frequency_hz) - 1;  // largest k < limit
  return below < 1 ? 0 : static_cast<int>((below + 1) / 2);
}

}  // namespace

void BeeperRenderer::apply(const machine::BeeperChange& change) {
  on_ = change.on;
  // A count of 0 is the counter's largest, 65536.
  const double divisor = change.divisor == 0 ? 65536.0 : change.divisor;
  frequency_hz_ = timer_clock_hz_ / divisor;
  phase_step_ = frequency_hz_ / kSampleRateHz;
  odd_harmonics_ = odd_harmonics_below_nyquist(frequency_hz_);
  if (speed_ != 1.0) set_sped_pitch();
}

void BeeperRenderer::set_sped_pitch() {
  sped_step_ = phase_step_ * speed_;
  sped_harmonics_ = frequency_hz_ > 0 ? odd_harmonics_below_nyquist(frequency_hz_ * speed_) : 0;
}

void BeeperRenderer::set_speed(double speed) {
  if (!(speed > 0) || !std::isfinite(speed)) speed = 1.0;
  if (speed == speed_) return;
  // The next sample is the first virtual sample not yet passed, at any speed.
  if (speed_ == 1.0) position_ = static_cast<double>(next_sample_);
  speed_ = speed;
  if (speed_ != 1.0) set_sped_pitch();
}

namespace {

// The sample at `phase` of a tone with `odd_harmonics` harmonics, for `kLanes` phases at once:
// each lane is the same sum, term by term in the same order, as a lone sample's, so the
// samples are the same whichever lane makes them; the lanes only let the processor work on
// several sums at a time instead of waiting on one recurrence.
template <int kLanes>
void band_limited_square(const double* phases, int odd_harmonics, std::int16_t* out) {
  double previous[kLanes], current[kLanes], twice_cos[kLanes], sum[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) {
    // sin(k t) for odd k by the recurrence sin((k+2)t) = 2 cos(2t) sin(k t) - sin((k-2)t).
    const double angle = 2.0 * std::numbers::pi * phases[lane];
    twice_cos[lane] = 2.0 * std::cos(2.0 * angle);
    previous[lane] = -std::sin(angle);  // sin(-t)
    current[lane] = -previous[lane];    // sin(t)
    sum[lane] = 0.0;
  }
  for (int i = 0; i < odd_harmonics; ++i) {
    const double k = 2 * i + 1;
    for (int lane = 0; lane < kLanes; ++lane) {
      sum[lane] += current[lane] / k;
      const double next = twice_cos[lane] * current[lane] - previous[lane];
      previous[lane] = current[lane];
      current[lane] = next;
    }
  }
  for (int lane = 0; lane < kLanes; ++lane) out[lane] = level_of(sum[lane]);
}

}  // namespace

void BeeperRenderer::render_stretch(std::int16_t* out, std::uint64_t count, double step,
                                    int odd_harmonics) {
  if (!on_ || odd_harmonics == 0) {
    // Silence; the phase still runs on, as the counter does.
    std::fill_n(out, count, std::int16_t{0});
    for (std::uint64_t n = 0; n < count; ++n) advance_phase(step);
    return;
  }
  constexpr int kLanes = 4;
  double phases[kLanes];
  std::uint64_t n = 0;
  for (; n + kLanes <= count; n += kLanes) {
    for (double& phase : phases) {
      phase = phase_;
      advance_phase(step);
    }
    band_limited_square<kLanes>(phases, odd_harmonics, out + n);
  }
  for (; n < count; ++n) {
    phases[0] = phase_;
    advance_phase(step);
    band_limited_square<1>(phases, odd_harmonics, out + n);
  }
}

void BeeperRenderer::add(const machine::BeeperChange& change) {
  changes_.push_back(change);
  // What is older than `most_untaken_` goes by unheard, its phase kept, so that the samples
  // after it are those of a run whose sound was taken.
  if (change.time > most_untaken_) {
    const machine::Cycles oldest_kept = change.time - most_untaken_;
    if (!sample_at_or_after(next_sample_, oldest_kept)) go_until(oldest_kept, nullptr);
  }
}

void BeeperRenderer::render_until(machine::Cycles until, std::vector<std::int16_t>& out) {
  if (speed_ == 1.0) {
    go_until(until, &out);
  } else {
    go_sped_until(until, out);
  }
}

void BeeperRenderer::go_sped_until(machine::Cycles until, std::vector<std::int16_t>& out) {
  const std::uint64_t end = samples_before(until);
  // Samples dropped unheard (add) may have passed the position.
  position_ = std::max(position_, static_cast<double>(next_sample_));
  while (static_cast<std::uint64_t>(position_) < end) {
    const auto virtual_sample = static_cast<std::uint64_t>(position_);
    while (!changes_.empty() && sample_at_or_after(virtual_sample, changes_.front().time)) {
      apply(changes_.front());
      changes_.pop_front();
    }
    std::uint64_t stop = end;
    if (!changes_.empty()) stop = std::min(stop, samples_before(changes_.front().time));
    // The samples whose virtual sample comes before the stop (at least this one).
    const double count = std::max(1.0, std::ceil((static_cast<double>(stop) - position_) / speed_));
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(count));
    render_stretch(out.data() + at, static_cast<std::uint64_t>(count), sped_step_, sped_harmonics_);
    position_ += count * speed_;
  }
  next_sample_ = static_cast<std::uint64_t>(position_);
}

void BeeperRenderer::go_until(machine::Cycles until, std::vector<std::int16_t>* out) {
  const std::uint64_t end = samples_before(until);
  if (next_sample_ >= end) return;
  std::size_t at = 0;
  if (out) {
    at = out->size();
    out->resize(at + static_cast<std::size_t>(end - next_sample_));
  }
  while (next_sample_ < end) {
    while (!changes_.empty() && sample_at_or_after(next_sample_, changes_.front().time)) {
      apply(changes_.front());
      changes_.pop_front();
    }
    // The stretch up to the next change's first sample, or to the end.
    std::uint64_t stop = end;
    if (!changes_.empty()) stop = std::min(stop, samples_before(changes_.front().time));
    const std::uint64_t count = stop - next_sample_;
    if (out) {
      render_stretch(out->data() + at, count, phase_step_, odd_harmonics_);
      at += static_cast<std::size_t>(count);
    } else {
      for (std::uint64_t n = 0; n < count; ++n) advance_phase(phase_step_);
      dropped_ += count;
    }
    next_sample_ = stop;
  }
}

}  // namespace drops::session
