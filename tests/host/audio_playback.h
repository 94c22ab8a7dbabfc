// SPDX-License-Identifier: MIT
// Plays the beeper through the window's sound path in real time, as the window does, and
// measures how long a tone takes from its virtual time to the audio device. Shared by the
// audio tests and the latency benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "host/window/audio_output.h"
#include "host/window/window_sound.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "session/beeper_renderer.h"

namespace drops::host {

inline constexpr std::uint16_t kDivisorFor1000Hz = 2458;  // 2457600 Hz / 2458: about 1000 Hz

// Plays virtual time [0, `end`) at speed 1 as the window does: at each refresh the sound
// is caught up, then wall time is let catch up with virtual time. The beeper sounds for
// 50 ms at each of `tones`; returns for each the delay, in seconds, from the wall time of
// its virtual time to the device taking its first sample.
inline std::vector<double> play(WindowSound& sound, const std::vector<machine::Cycles>& tones,
                                machine::Cycles end) {
  using Clock = std::chrono::steady_clock;
  const AudioOutput& output = *sound.output();
  struct Tone {
    std::uint64_t sample = 0;               // in the virtual-time samples
    std::optional<std::uint64_t> position;  // in the ring's count of samples
    std::uint64_t taken_before = 0;         // the ring's last count before the take
    std::optional<Clock::time_point> taken_at;
  };
  std::vector<Tone> marks;
  // The beeper rendered from virtual time, as the session renders what the window plays.
  session::BeeperRenderer renderer(2'457'600);
  std::vector<std::int16_t> rendered;
  for (const machine::Cycles at : tones) {
    renderer.add({.time = at, .on = true, .divisor = kDivisorFor1000Hz});
    renderer.add(
        {.time = at + machine::seconds_to_cycles(0.05), .on = false, .divisor = kDivisorFor1000Hz});
    Tone tone;
    tone.sample = session::BeeperRenderer::samples_before(at);
    marks.push_back(tone);
  }
  auto wall = [start = Clock::now()](machine::Cycles at) {
    return start + std::chrono::nanoseconds(at * 1000 / machine::kCyclesPerMicrosecond);
  };
  machine::Cycles previous = 0;
  for (std::uint64_t n = 1; machine::Display::refresh_time(n) < end; ++n) {
    const machine::Cycles now = machine::Display::refresh_time(n);
    const std::uint64_t put_before = output.put_position();
    rendered.clear();
    renderer.render_until(now, rendered);
    sound.play(rendered);
    // And the next refresh's samples made ahead, as the session makes them.
    session::BeeperRenderer ahead = renderer;
    rendered.clear();
    ahead.render_until(now + machine::Display::refresh_time(1), rendered);
    sound.play_ahead(rendered);
    for (Tone& tone : marks) {
      if (!tone.position && session::BeeperRenderer::samples_before(now) > tone.sample) {
        tone.position =
            put_before + (tone.sample - session::BeeperRenderer::samples_before(previous));
      }
    }
    previous = now;
    while (Clock::now() < wall(now)) {
      const std::uint64_t taken = output.taken_position();
      for (Tone& tone : marks) {
        if (tone.taken_at) continue;
        if (tone.position && taken > *tone.position) {
          tone.taken_at = Clock::now();
        } else {
          tone.taken_before = taken;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  }
  std::vector<double> delays;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Tone& tone = marks[i];
    if (!tone.position || !tone.taken_at) continue;
    // The sample's place in the buffer the device took counts too.
    const double in_buffer =
        static_cast<double>(*tone.position - tone.taken_before) / session::kSampleRateHz;
    delays.push_back(std::chrono::duration<double>(*tone.taken_at - wall(tones[i])).count() +
                     in_buffer);
  }
  return delays;
}

}  // namespace drops::host
