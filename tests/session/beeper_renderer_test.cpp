// SPDX-License-Identifier: MIT
#include "session/beeper_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "test_numbers.h"

namespace drops::session {
namespace {

using machine::BeeperChange;
using machine::seconds_to_cycles;

constexpr std::uint32_t kClock = 2'457'600;

// Sign changes between samples, ignoring exact zeros.
int zero_crossings(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int crossings = 0;
  int last_sign = 0;
  for (std::size_t i = from; i < to; ++i) {
    const int sign = (samples[i] > 0) - (samples[i] < 0);
    if (sign != 0 && last_sign != 0 && sign != last_sign) ++crossings;
    if (sign != 0) last_sign = sign;
  }
  return crossings;
}

bool silent(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  return std::all_of(samples.begin() + from, samples.begin() + to, [](auto s) { return s == 0; });
}

// The beeper on from `on_s` to `off_s` at `divisor`, rendered up to `end_s`.
std::vector<std::int16_t> render_note(std::uint32_t clock, std::uint16_t divisor, double on_s,
                                      double off_s, double end_s) {
  BeeperRenderer renderer(clock);
  renderer.add({seconds_to_cycles(on_s), true, divisor});
  renderer.add({seconds_to_cycles(off_s), false, divisor});
  std::vector<std::int16_t> samples;
  renderer.render_until(seconds_to_cycles(end_s), samples);
  return samples;
}

TEST(BeeperRenderer, NotesHaveTheirPitchAndLength) {
  struct Case {
    std::uint32_t clock;
    std::uint16_t divisor;
  };
  // 38 Hz, about 1 kHz, 4357 Hz and 5000 Hz at both timer clocks.
  const Case cases[] = {{kClock, 64673}, {kClock, 2458},   {kClock, 564},
                        {kClock, 491},   {1'996'800, 458}, {1'996'800, 52547}};
  for (const Case& c : cases) {
    const auto samples = render_note(c.clock, c.divisor, 0.25, 1.25, 1.5);
    ASSERT_EQ(samples.size(), 72'000u);
    EXPECT_TRUE(silent(samples, 0, 12'000));
    EXPECT_TRUE(silent(samples, 60'000, 72'000));
    const double frequency = static_cast<double>(c.clock) / c.divisor;
    const int expected = static_cast<int>(2 * frequency);  // one second on
    EXPECT_NEAR(zero_crossings(samples, 12'000, 60'000), expected, 2) << frequency << " Hz";
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_LT(*low, -8000) << frequency << " Hz";
    EXPECT_GT(*high, 8000) << frequency << " Hz";
  }
}

TEST(BeeperRenderer, PitchesAboveHalfTheSampleRateAreSilent) {
  // The silent note: divisors 37 and 30, about 66 kHz.
  EXPECT_TRUE(silent(render_note(kClock, 37, 0, 1, 1), 0, 48'000));
  EXPECT_TRUE(silent(render_note(1'996'800, 30, 0, 1, 1), 0, 48'000));
  EXPECT_FALSE(silent(render_note(kClock, 125, 0, 1, 1), 0, 48'000));  // 19.7 kHz still sounds
}

TEST(BeeperRenderer, RenderingInPiecesGivesTheSameSamples) {
  const std::vector<BeeperChange> changes = {{seconds_to_cycles(0.01), true, 1000},
                                             {seconds_to_cycles(0.05), true, 3000},
                                             {seconds_to_cycles(0.08), false, 3000},
                                             {seconds_to_cycles(0.09), true, 700}};
  BeeperRenderer whole(kClock), pieces(kClock);
  std::vector<std::int16_t> at_once, in_pieces;
  for (const auto& change : changes) whole.add(change);
  whole.render_until(seconds_to_cycles(0.1), at_once);

  // Changes given as they happen, rendering up to odd times in between.
  std::size_t next = 0;
  for (machine::Cycles until = 0; until <= seconds_to_cycles(0.1); until += 12345) {
    while (next < changes.size() && changes[next].time <= until) pieces.add(changes[next++]);
    pieces.render_until(until, in_pieces);
  }
  pieces.render_until(seconds_to_cycles(0.1), in_pieces);
  EXPECT_EQ(in_pieces, at_once);
  EXPECT_EQ(pieces.samples_rendered(), 4800u);
}

// The beeper's samples worked out one at a time, the plain way: each sample the sum of the
// odd harmonics below 24 kHz at its phase, n x clock / (48000 x divisor) periods.
std::vector<std::int16_t> one_sample_at_a_time(std::uint32_t clock,
                                               const std::vector<BeeperChange>& changes,
                                               std::uint64_t count) {
  std::vector<std::int16_t> out;
  bool on = false;
  std::uint64_t period = 48'000 * std::uint64_t{65536};
  int harmonics = 0;
  std::size_t next = 0;
  for (std::uint64_t n = 0; n < count; ++n) {
    while (next < changes.size() && BeeperRenderer::samples_before(changes[next].time) <= n) {
      const BeeperChange& change = changes[next++];
      on = change.on;
      const std::uint64_t divisor = change.divisor == 0 ? 65536 : change.divisor;
      period = 48'000 * divisor;
      const double frequency = clock / static_cast<double>(divisor);
      const double below = std::ceil(24'000 / frequency) - 1;
      harmonics = below < 1 ? 0 : static_cast<int>((below + 1) / 2);
    }
    double sum = 0;
    if (on) {
      const auto units = static_cast<double>(n % period * clock % period);
      const double phase = (2 * units > period ? units - period : units) / period;
      const double angle = 2.0 * std::numbers::pi * phase;
      const double twice_cos = 2.0 * std::cos(2.0 * angle);
      double previous = -std::sin(angle), current = std::sin(angle);
      for (int i = 0; i < harmonics; ++i) {
        sum += current / (2 * i + 1);
        const double following = twice_cos * current - previous;
        previous = current;
        current = following;
      }
    }
    const double value = std::round(sum * (4.0 / std::numbers::pi) * 9000.0);
    out.push_back(static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0)));
  }
  return out;
}

TEST(BeeperRenderer, GivesTheSamplesOfThePlainSumWhateverTheStretchLengths) {
  // Notes and silences of every length from one sample up, at low, middle, high and
  // inaudible pitches (divisor 37: above 48 kHz, more than a period a sample), both clocks.
  const std::uint16_t divisors[] = {64673, 2458, 564, 125, 37, 0, 1000};
  for (const std::uint32_t clock : {kClock, 1'996'800u}) {
    TestNumbers numbers(clock);
    std::vector<BeeperChange> changes;
    machine::Cycles time = 0;
    for (int i = 0; i < 120; ++i) {
      time += 1 + numbers.below(i % 3 == 0 ? 2000 : 200'000);
      changes.push_back(
          {time, numbers.below(3) != 0, divisors[numbers.below(std::size(divisors))]});
    }
    BeeperRenderer renderer(clock);
    for (const auto& change : changes) renderer.add(change);
    std::vector<std::int16_t> samples;
    renderer.render_until(time + 100'000, samples);
    EXPECT_EQ(samples, one_sample_at_a_time(clock, changes, samples.size())) << clock;
  }
}

// The renderer as it was: the phase a double that each sample adds its step to (through
// silences too), and each sample's sum from sin t and cos 2t by the recurrence, a division
// a term. At `speed` the step is that many times a sample's.
std::vector<std::int16_t> as_it_was(std::uint32_t clock, std::uint16_t divisor, double speed,
                                    std::uint64_t silent, std::uint64_t count) {
  const double frequency = static_cast<double>(clock) / divisor;
  const double step = frequency / 48'000 * speed;
  const double below = std::ceil(24'000 / (frequency * speed)) - 1;
  const int harmonics = below < 1 ? 0 : static_cast<int>((below + 1) / 2);
  double phase = 0;
  auto advance = [&] {
    phase += step;
    if (phase >= 1.0) phase = step < 1.0 ? phase - 1.0 : phase - std::floor(phase);
  };
  for (std::uint64_t n = 0; n < silent; ++n) advance();
  std::vector<std::int16_t> out;
  for (std::uint64_t n = 0; n < count; ++n) {
    const double angle = 2.0 * std::numbers::pi * phase;
    const double twice_cos = 2.0 * std::cos(2.0 * angle);
    double previous = -std::sin(angle), current = -previous, sum = 0;
    for (int i = 0; i < harmonics; ++i) {
      sum += current / (2 * i + 1);
      const double next = twice_cos * current - previous;
      previous = current;
      current = next;
    }
    advance();
    const double value = std::round(sum * (4.0 / std::numbers::pi) * 9000.0);
    out.push_back(static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0)));
  }
  return out;
}

// The ideal band-limited square in 16-bit steps, not rounded, at sample `n` from the start
// (virtual sample n x speed, an integer speed): every odd harmonic below 24 kHz in long
// double, each at its exact phase.
long double ideal_level(std::uint32_t clock, std::uint16_t divisor, std::uint64_t speed,
                        std::uint64_t n) {
  const std::uint64_t period = 48'000 * std::uint64_t{divisor};
  const long double frequency = static_cast<long double>(clock) / divisor;
  const long double below = std::ceil(24'000 / (frequency * speed)) - 1;
  const int harmonics = below < 1 ? 0 : static_cast<int>((below + 1) / 2);
  const std::uint64_t units = n * speed % period * clock % period;
  long double sum = 0;
  for (int i = 0; i < harmonics; ++i) {
    const std::uint64_t k = 2 * i + 1;
    sum += std::sin(2 * std::numbers::pi_v<long double> *
                    static_cast<long double>(k * units % period) / period) /
           k;
  }
  return sum * 4 / std::numbers::pi_v<long double> * 9000;
}

TEST(BeeperRenderer, TheSamplesAreAsCloseToTheIdealSquareAsTheyWere) {
  // 50 ms of each tone at 1 or faster, at once or after ten minutes of the same pitch
  // silent: the samples' largest and root-mean-square distance from the ideal square, in
  // 16-bit steps, and the number of samples that are not the ideal rounded, are no more
  // than the renderer as it was gave. (About half a second, most of it the ideal's terms.)
  struct Case {
    std::uint32_t clock;
    std::uint16_t divisor;
    std::uint64_t speed;
    double silent_s;
  };
  const Case cases[] = {{kClock, 64673, 1, 0},    {kClock, 64673, 1, 600},  {kClock, 2458, 1, 0},
                        {kClock, 2458, 1, 600},   {kClock, 564, 1, 0},      {kClock, 125, 1, 0},
                        {1'996'800, 52547, 1, 0}, {1'996'800, 458, 1, 600}, {kClock, 64673, 2, 0},
                        {kClock, 2458, 4, 0}};
  for (const Case& c : cases) {
    const auto silent = static_cast<std::uint64_t>(c.silent_s * 48'000);
    const std::uint64_t count = 2400;
    BeeperRenderer renderer(c.clock);
    renderer.set_speed(static_cast<double>(c.speed));
    const machine::Cycles on = seconds_to_cycles(c.silent_s);
    renderer.add({0, false, c.divisor});
    renderer.add({on, true, c.divisor});
    std::vector<std::int16_t> now;
    renderer.render_until(on + seconds_to_cycles(0.05 * static_cast<double>(c.speed)), now);
    ASSERT_EQ(now.size(), silent / c.speed + count);
    now.erase(now.begin(), now.end() - count);
    const auto before =
        as_it_was(c.clock, c.divisor, static_cast<double>(c.speed), silent / c.speed, count);
    double most[2] = {0, 0}, squares[2] = {0, 0};
    int not_rounded[2] = {0, 0};
    for (std::uint64_t n = 0; n < count; ++n) {
      const long double ideal = ideal_level(c.clock, c.divisor, c.speed, silent / c.speed + n);
      for (int which = 0; which < 2; ++which) {
        const auto error = static_cast<double>(std::abs((which == 0 ? before : now)[n] - ideal));
        most[which] = std::max(most[which], error);
        squares[which] += error * error;
        not_rounded[which] += (which == 0 ? before : now)[n] != std::lround(ideal);
      }
    }
    const double rms[2] = {std::sqrt(squares[0] / count), std::sqrt(squares[1] / count)};
    const std::string what =
        std::to_string(c.clock) + " / " + std::to_string(c.divisor) + " x" +
        std::to_string(c.speed) + " after " + std::to_string(c.silent_s) + " s: most " +
        std::to_string(most[0]) + " -> " + std::to_string(most[1]) + ", rms " +
        std::to_string(rms[0]) + " -> " + std::to_string(rms[1]) + ", not the ideal rounded " +
        std::to_string(not_rounded[0]) + " -> " + std::to_string(not_rounded[1]);
    std::printf("%s\n", what.c_str());
    EXPECT_LE(most[1], most[0]) << what;
    EXPECT_LE(rms[1], rms[0]) << what;
    EXPECT_LE(not_rounded[1], not_rounded[0]) << what;
  }
}

// The share of the power of `samples` that lies more than a few bins of a Hann-windowed
// DFT away from every odd harmonic of `frequency_hz` below half the sample rate: what a
// band-limited square wave of that pitch does not have, such as harmonics above half the
// rate folded back.
double power_off_the_harmonics(const std::vector<std::int16_t>& samples, double frequency_hz) {
  const std::size_t n = samples.size();
  const double bin_hz = static_cast<double>(kSampleRateHz) / static_cast<double>(n);
  double total = 0, off = 0;
  for (std::size_t bin = 1; bin < n / 2; ++bin) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
      const double angle = 2 * std::numbers::pi * static_cast<double>(bin * i % n) / n;
      re += window * samples[i] * std::cos(angle);
      im -= window * samples[i] * std::sin(angle);
    }
    const double power = re * re + im * im;
    total += power;
    const double at_hz = bin * bin_hz;
    bool near_harmonic = false;
    for (double k = 1; k * frequency_hz < kSampleRateHz / 2.0; k += 2) {
      near_harmonic = near_harmonic || std::abs(at_hz - k * frequency_hz) <= 4 * bin_hz;
    }
    if (!near_harmonic) off += power;
  }
  return off / total;
}

TEST(BeeperRenderer, AtASpeedNotesAreThatMuchShorterAndHigherWithoutFoldingBack) {
  // A second of each pitch, heard at each speed: 48000 / speed samples of a tone `speed`
  // times as high (as many zero crossings as the note has at 1), given in pieces.
  const std::uint16_t divisors[] = {64673, 2458, 5000};
  for (const double speed : {0.5, 2.0, 4.0, 64.0}) {
    for (const std::uint16_t divisor : divisors) {
      BeeperRenderer renderer(kClock);
      renderer.set_speed(speed);
      renderer.add({seconds_to_cycles(1), true, divisor});
      renderer.add({seconds_to_cycles(2), false, divisor});
      std::vector<std::int16_t> samples;
      for (machine::Cycles until = 0; until <= seconds_to_cycles(3); until += 98'765) {
        renderer.render_until(until, samples);
      }
      renderer.render_until(seconds_to_cycles(3), samples);
      const double per_second = kSampleRateHz / speed;
      EXPECT_NEAR(static_cast<double>(samples.size()), 3 * per_second, 1) << speed;
      const auto on = static_cast<std::size_t>(per_second);
      EXPECT_TRUE(silent(samples, 0, on - 1)) << speed << " x " << divisor;
      EXPECT_TRUE(silent(samples, 2 * on + 1, samples.size())) << speed << " x " << divisor;
      const double frequency = static_cast<double>(kClock) / divisor;
      if (frequency * speed >= kSampleRateHz / 2.0) {
        EXPECT_TRUE(silent(samples, 0, samples.size())) << speed << " x " << divisor;
        continue;
      }
      EXPECT_NEAR(zero_crossings(samples, on, 2 * on), 2 * frequency, 2)
          << speed << " x " << divisor;
    }
  }
  // At 64 the 38 Hz tone sounds at 2432 Hz: only that pitch's harmonics below 24 kHz are
  // heard. Every 64th sample of the tone as rendered at 1 instead folds its harmonics
  // above 24 kHz back among them.
  const double frequency = static_cast<double>(kClock) / 64673;
  BeeperRenderer sped(kClock), plain(kClock);
  sped.set_speed(64);
  for (BeeperRenderer* renderer : {&sped, &plain}) renderer->add({0, true, 64673});
  std::vector<std::int16_t> heard, every_64th, rendered;
  sped.render_until(seconds_to_cycles(64 * 0.05), heard);
  plain.render_until(seconds_to_cycles(64 * 0.05), rendered);
  for (std::size_t i = 0; i < rendered.size(); i += 64) every_64th.push_back(rendered[i]);
  ASSERT_EQ(heard.size(), every_64th.size());
  const double folded = power_off_the_harmonics(every_64th, 64 * frequency);
  EXPECT_GT(folded, 0.01) << folded;
  EXPECT_LT(power_off_the_harmonics(heard, 64 * frequency), 1e-4);
}

TEST(BeeperRenderer, BackAtSpeedOneTheSamplesFollowVirtualTimeAgain) {
  BeeperRenderer renderer(kClock);
  renderer.add({0, true, 2458});
  std::vector<std::int16_t> samples;
  renderer.set_speed(8);
  renderer.render_until(seconds_to_cycles(0.8), samples);
  EXPECT_EQ(samples.size(), 4800u);
  renderer.set_speed(1);
  renderer.render_until(seconds_to_cycles(1.0), samples);
  EXPECT_EQ(samples.size(), 4800u + 9600u);
  EXPECT_EQ(renderer.samples_rendered(), 48'000u);
  renderer.set_speed(0);  // not a speed: 1
  EXPECT_EQ(renderer.speed(), 1.0);
}

TEST(BeeperRenderer, SoundNobodyTakesIsDroppedOldestFirstAndWhatIsKeptIsExact) {
  // A note every 50 ms for 20 s, never taken by one renderer that keeps 1 s, all taken by
  // another: the first holds about 1 s of changes, and its last second is the other's.
  const machine::Cycles keep = seconds_to_cycles(1);
  BeeperRenderer forgetful(kClock, keep), attentive(kClock);
  std::vector<std::int16_t> all, kept;
  const machine::Cycles end = seconds_to_cycles(20);
  for (machine::Cycles time = 0; time < end; time += seconds_to_cycles(0.05)) {
    const BeeperChange change{time, (time / seconds_to_cycles(0.05)) % 2 == 0,
                              static_cast<std::uint16_t>(1000 + time % 7919)};
    forgetful.add(change);
    attentive.add(change);
    attentive.render_until(time, all);
    EXPECT_LE(forgetful.changes_waiting(), 21u);
  }
  attentive.render_until(end, all);
  forgetful.render_until(end, kept);
  EXPECT_EQ(forgetful.samples_dropped() + kept.size(), all.size());
  EXPECT_GE(kept.size(), 48'000u);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - kept.size()));
}

TEST(BeeperRenderer, SampleCountFollowsVirtualTime) {
  EXPECT_EQ(BeeperRenderer::samples_before(0), 0u);
  EXPECT_EQ(BeeperRenderer::samples_before(1), 1u);    // sample 0 is at time 0
  EXPECT_EQ(BeeperRenderer::samples_before(167), 2u);  // sample 1 is at 166.67 cycles
  EXPECT_EQ(BeeperRenderer::samples_before(machine::kCyclesPerSecond), 48'000u);
}

}  // namespace
}  // namespace drops::session
