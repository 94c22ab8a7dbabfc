// SPDX-License-Identifier: MIT
// The whole run through the C API: in one advance, and stepped one display refresh at a
// time (every refresh a hand-over to the program's stack and back); and one hand-over of
// the program's stack on its own.
#include <benchmark/benchmark.h>

#include "drops/drops.h"
#include "session/program_stack.h"

#include <cmath>

namespace {

drops_run* scripted_run() {
  drops_config config;
  drops_config_default(&config);
  config.keys_closed = 1;
  config.stdout_is_console = 0;
  return drops_run_create(&config);
}

void BM_CApiWholeRunOneAdvance(benchmark::State& state) {
  for (auto _ : state) {
    drops_run* run = scripted_run();
    drops_run_advance(run, INFINITY);
    benchmark::DoNotOptimize(drops_run_exit_code(run));
    drops_run_destroy(run);
  }
}
BENCHMARK(BM_CApiWholeRunOneAdvance)->Unit(benchmark::kMillisecond);

void BM_CApiWholeRunStepByRefresh(benchmark::State& state) {
  for (auto _ : state) {
    drops_run* run = scripted_run();
    drops_run_set_paused(run, 1);
    while (drops_run_ended(run) == 0) {
      drops_run_use_hotkey(run, DROPS_HOTKEY_STEP);
      drops_run_advance(run, INFINITY);
    }
    drops_run_destroy(run);
  }
}
BENCHMARK(BM_CApiWholeRunStepByRefresh)->Unit(benchmark::kMillisecond);

// As a front end that draws and plays every refresh: stepped one refresh at a time, the
// picture and the samples taken at every stop.
void BM_CApiWholeRunStepTakingFrameAndSound(benchmark::State& state) {
  for (auto _ : state) {
    drops_run* run = scripted_run();
    drops_run_set_paused(run, 1);
    while (drops_run_ended(run) == 0) {
      drops_run_use_hotkey(run, DROPS_HOTKEY_STEP);
      drops_run_advance(run, INFINITY);
      benchmark::DoNotOptimize(drops_run_frame_rgba(run));
      std::size_t count = 0;
      benchmark::DoNotOptimize(drops_run_take_samples(run, &count));
    }
    drops_run_destroy(run);
  }
}
BENCHMARK(BM_CApiWholeRunStepTakingFrameAndSound)->Unit(benchmark::kMillisecond);

// Into the program's stack and back out: the cost of one stop.
void BM_ProgramStackHandOver(benchmark::State& state) {
  bool done = false;
  drops::session::ProgramStack* self = nullptr;
  drops::session::ProgramStack stack([&] {
    while (!done) self->suspend();
  });
  self = &stack;
  for (auto _ : state) stack.resume();
  done = true;
  stack.resume();
}
BENCHMARK(BM_ProgramStackHandOver);

}  // namespace
