// SPDX-License-Identifier: MIT
// The window's landing-to-tone latency: a tone's delay from its virtual time, paced at
// speed 1 as the window paces, to SDL's audio device taking its first sample, plus the one
// buffer a sound card holds before it plays. Uses SDL's "disk" driver, which takes a buffer
// every buffer's time as a sound card would. The goal is at most 20 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../tests/host/audio_playback.h"
#include "host/window/sdl_session.h"

namespace drops::host {
namespace {

void BM_WindowLandingToTone(benchmark::State& state) {
  char file[] = "/tmp/drops-latency-XXXXXX";
  const int fd = ::mkstemp(file);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  ::close(fd);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file, 1);
  SdlSession sdl;
  std::string error;
  if (!sdl.open_audio(error)) {
    state.SkipWithError(("no disk audio driver: " + error).c_str());
    ::unlink(file);
    return;
  }
  // 96 samples are the driver's 2 ms exactly (it counts whole milliseconds); the
  // window's own 128 differ by less than a millisecond.
  AudioSettings settings;
  settings.buffer_samples = 96;
  const double buffer = static_cast<double>(settings.buffer_samples) / session::kSampleRateHz;
  std::vector<double> latencies;
  for (auto _ : state) {
    WindowSound sound;
    if (!sound.open(settings, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    for (const double delay :
         play(sound,
              {machine::seconds_to_cycles(0.4), machine::seconds_to_cycles(0.7),
               machine::seconds_to_cycles(1.0)},
              machine::seconds_to_cycles(1.2))) {
      latencies.push_back(delay + buffer);
    }
  }
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["worst_ms"] = latencies.back() * 1000;
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unlink(file);
}
BENCHMARK(BM_WindowLandingToTone)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drops::host
