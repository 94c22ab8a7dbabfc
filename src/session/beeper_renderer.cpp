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

void BeeperRenderer::render_stretch(std::int16_t* out, std::uint64_t count) {
  if (!on_ || odd_harmonics_ == 0) {
    // Silence; the phase still runs on, as the counter does.
    std::fill_n(out, count, std::int16_t{0});
    for (std::uint64_t n = 0; n < count; ++n) advance_phase();
    return;
  }
  constexpr int kLanes = 4;
  double phases[kLanes];
  std::uint64_t n = 0;
  for (; n + kLanes <= count; n += kLanes) {
    for (double& phase : phases) {
      phase = phase_;
      advance_phase();
    }
    band_limited_square<kLanes>(phases, odd_harmonics_, out + n);
  }
  for (; n < count; ++n) {
    phases[0] = phase_;
    advance_phase();
    band_limited_square<1>(phases, odd_harmonics_, out + n);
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
  go_until(until, &out);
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
      render_stretch(out->data() + at, count);
      at += static_cast<std::size_t>(count);
    } else {
      for (std::uint64_t n = 0; n < count; ++n) advance_phase();
      dropped_ += count;
    }
    next_sample_ = stop;
  }
}

}  // namespace drops::session
