// SPDX-License-Identifier: MIT
#include "session/speaker_filter.h"

#include <algorithm>

#include "session/beeper_renderer.h"

namespace drops::session {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSampleSeconds = 1.0 / kSampleRateHz;
// RC filters sampled at 48 kHz: time constants RC = 1 / (2 pi f).
constexpr double kHighRc = 1 / (2 * kPi * kSpeakerHighPassHz);
constexpr double kLowRc = 1 / (2 * kPi * kSpeakerLowPassHz);
constexpr double kHighAlpha = kHighRc / (kHighRc + kSampleSeconds);
constexpr double kLowBeta = kSampleSeconds / (kLowRc + kSampleSeconds);

}  // namespace

void SpeakerFilter::filter(std::span<std::int16_t> samples) {
  for (std::int16_t& sample : samples) {
    const double in = sample;
    const double high = kHighAlpha * (last_high_ + in - last_in_);
    last_in_ = in;
    last_high_ = high;
    last_out_ += kLowBeta * (high - last_out_);
    // Rounded half away from zero, by hand: no library rounding mode involved.
    const double rounded = last_out_ < 0 ? last_out_ - 0.5 : last_out_ + 0.5;
    sample = static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
  }
}

}  // namespace drops::session
