// SPDX-License-Identifier: MIT
#include "session/beeper_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "machine/bit_cast.h"

namespace drops::session {

namespace {

constexpr double kPeak = 9000.0;  // the square's level; the band limit rings about 9% above it
constexpr double kNyquistHz = kSampleRateHz / 2.0;

// Whether sample `n` comes at or after virtual time `time`.
bool sample_at_or_after(std::uint64_t n, machine::Cycles time) {
  return static_cast<unsigned __int128>(n) * machine::kCyclesPerSecond >=
         static_cast<unsigned __int128>(time) * kSampleRateHz;
}

// The 16-bit sample of a sum of harmonics, rounded half away from zero as std::round
// rounds: the level plus a half less half an ulp with its sign, truncated (the half itself
// would carry 0.49999999999999994 up to 1), in steps the processor takes for several samples
// at once. A sum of the square's odd harmonics never passes Si(pi) / 2 = 0.926 either way
// (its ringing at the edges), 10,610 steps at this level: always inside 16 bits.
std::int16_t level_of(double sum) {
  const double value = sum * (4.0 / std::numbers::pi) * kPeak;
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  const double half = drops::bit_cast<double>(drops::bit_cast<std::uint64_t>(0.49999999999999994) |
                                              (drops::bit_cast<std::uint64_t>(value) & kSign));
  return static_cast<std::int16_t>(static_cast<std::int32_t>(value + half));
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
  const std::uint64_t divisor = change.divisor == 0 ? 65536 : change.divisor;
  period_units_ = kSampleRateHz * divisor;
  step_units_ = timer_clock_hz_ % period_units_;
  const double step_angle =
      2.0 * std::numbers::pi * (static_cast<double>(step_units_) / period_units_);
  step_cos_ = std::cos(step_angle);
  step_sin_ = std::sin(step_angle);
  frequency_hz_ = timer_clock_hz_ / static_cast<double>(divisor);
  odd_harmonics_ = odd_harmonics_below_nyquist(frequency_hz_);
  if (speed_ != 1.0) set_sped_pitch();
}

void BeeperRenderer::set_sped_pitch() {
  const double periods = static_cast<double>(step_units_) / period_units_ * speed_;
  sped_step_ = periods - std::floor(periods);
  sped_cos_ = std::cos(2.0 * std::numbers::pi * sped_step_);
  sped_sin_ = std::sin(2.0 * std::numbers::pi * sped_step_);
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

// 1 / k for odd k, so that each term of a sum is a product.
constexpr int kMostReciprocals = 2048;
constexpr auto kOddReciprocals = [] {
  std::array<double, kMostReciprocals> reciprocals{};
  for (int i = 0; i < kMostReciprocals; ++i) reciprocals[i] = 1.0 / (2 * i + 1);
  return reciprocals;
}();

double odd_reciprocal(int i) {
  return i < kMostReciprocals ? kOddReciprocals[i] : 1.0 / (2 * i + 1);
}

// The fundamental's sine and cosine at `phase` periods (-1/2 to 1/2).
void fundamental_at(double phase, double& sine, double& cosine) {
  const double angle = 2.0 * std::numbers::pi * phase;
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

// The fundamental's turns by 0, 1, 2, ... steps of `step_cos` and `step_sin`, by the
// angle-sum rule one step after another.
template <std::size_t kMost>
struct Turns {
  Turns(double step_cos, double step_sin) {
    cosines[0] = 1.0;
    sines[0] = 0.0;
    for (std::size_t j = 1; j < kMost; ++j) {
      cosines[j] = cosines[j - 1] * step_cos - sines[j - 1] * step_sin;
      sines[j] = sines[j - 1] * step_cos + cosines[j - 1] * step_sin;
    }
  }
  // The fundamental's sines and cosines at `from`, `from` + 1, ... steps after `sine`
  // and `cosine`.
  void turn(double sine, double cosine, std::size_t from, std::size_t count, double* out_sines,
            double* out_cosines) const {
    for (std::size_t j = 0; j < count; ++j) {
      out_sines[j] = sine * cosines[from + j] + cosine * sines[from + j];
      out_cosines[j] = cosine * cosines[from + j] - sine * sines[from + j];
    }
  }
  double cosines[kMost];
  double sines[kMost];
};

// The samples of a tone with `odd_harmonics` harmonics whose fundamental has the given
// sines and cosines (at most kBlock of them). Each sample's sum is made term by term in the
// same order whatever the count, so a sample is the same however its block is cut; the
// samples' sums are made side by side, harmonic after harmonic, so that the processor works
// on many at once instead of waiting on one recurrence.
template <std::size_t kMost>
void band_limited_squares(const double* sines, const double* cosines, std::size_t count,
                          int odd_harmonics, std::int16_t* out) {
  double previous[kMost], current[kMost], twice_cos[kMost], sum[kMost];
  for (std::size_t j = 0; j < count; ++j) {
    // sin(k t) for odd k by the recurrence sin((k+2)t) = 2 cos(2t) sin(k t) - sin((k-2)t).
    twice_cos[j] = 2.0 * ((cosines[j] - sines[j]) * (cosines[j] + sines[j]));
    previous[j] = -sines[j];  // sin(-t)
    current[j] = sines[j];    // sin(t)
    sum[j] = 0.0;
  }
  // Four harmonics a pass while there are four, so that each sample's state is read and
  // written once for four terms; then one at a time. The terms are the same either way.
  int i = 0;
  for (; i + 4 <= odd_harmonics; i += 4) {
    const double reciprocals[4] = {odd_reciprocal(i), odd_reciprocal(i + 1), odd_reciprocal(i + 2),
                                   odd_reciprocal(i + 3)};
    for (std::size_t j = 0; j < count; ++j) {
      double sine = current[j], before = previous[j], total = sum[j];
      for (const double reciprocal : reciprocals) {
        total += sine * reciprocal;
        const double next = twice_cos[j] * sine - before;
        before = sine;
        sine = next;
      }
      sum[j] = total;
      previous[j] = before;
      current[j] = sine;
    }
  }
  for (; i < odd_harmonics; ++i) {
    const double reciprocal = odd_reciprocal(i);
    for (std::size_t j = 0; j < count; ++j) {
      sum[j] += current[j] * reciprocal;
      const double next = twice_cos[j] * current[j] - previous[j];
      previous[j] = current[j];
      current[j] = next;
    }
  }
  for (std::size_t j = 0; j < count; ++j) out[j] = level_of(sum[j]);
}

}  // namespace

void BeeperRenderer::render_tone(std::int16_t* out, std::uint64_t first,
                                 std::uint64_t count) const {
  const Turns<kBlock> turns(step_cos_, step_sin_);
  double sines[kBlock], cosines[kBlock];
  const std::uint64_t end = first + count;
  std::uint64_t n = first;
  while (n < end) {
    // The block's first sample at its exact phase, turned on to each sample wanted.
    const std::uint64_t start = n - n % kBlock;
    const std::uint64_t stop = std::min(end, start + kBlock);
    const auto units = static_cast<std::int64_t>(phase_units(start));
    const auto period = static_cast<std::int64_t>(period_units_);
    double sine = 0, cosine = 0;
    fundamental_at(static_cast<double>(2 * units > period ? units - period : units) /
                       static_cast<double>(period),
                   sine, cosine);
    const auto length = static_cast<std::size_t>(stop - n);
    turns.turn(sine, cosine, static_cast<std::size_t>(n - start), length, sines, cosines);
    band_limited_squares<kBlock>(sines, cosines, length, odd_harmonics_, out + (n - first));
    n = stop;
  }
}

void BeeperRenderer::render_sped_tone(std::int16_t* out, double position,
                                      std::uint64_t count) const {
  const Turns<kBlock> turns(sped_cos_, sped_sin_);
  double sines[kBlock], cosines[kBlock];
  for (std::uint64_t done = 0; done < count;) {
    // The block's first sample at its phase, from its virtual sample's whole part (exact)
    // and its fraction.
    const double at = position + static_cast<double>(done) * speed_;
    const double whole = std::floor(at);
    double units = static_cast<double>(phase_units(static_cast<std::uint64_t>(whole))) +
                   (at - whole) * static_cast<double>(step_units_);
    const auto period = static_cast<double>(period_units_);
    if (units >= period) units -= period;
    if (2 * units > period) units -= period;
    double sine = 0, cosine = 0;
    fundamental_at(units / period, sine, cosine);
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kBlock));
    turns.turn(sine, cosine, 0, length, sines, cosines);
    band_limited_squares<kBlock>(sines, cosines, length, sped_harmonics_, out + done);
    done += length;
  }
}

void BeeperRenderer::add(const machine::BeeperChange& change) {
  changes_.push_back(change);
  // What is older than `most_untaken_` goes by unheard, so that a caller who never takes the
  // sound holds that much at most; the phase follows the sample count, so the samples after
  // it are those of a run whose sound was taken.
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
    if (on_ && sped_harmonics_ > 0) {
      render_sped_tone(out.data() + at, position_, static_cast<std::uint64_t>(count));
    }  // a silence: resize has filled it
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
    if (!out) {
      dropped_ += count;
    } else {
      // A silence is already there: resize has filled it.
      if (on_ && odd_harmonics_ > 0) render_tone(out->data() + at, next_sample_, count);
      at += static_cast<std::size_t>(count);
    }
    next_sample_ = stop;
  }
}

}  // namespace drops::session
