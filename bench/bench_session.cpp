// SPDX-License-Identifier: MIT
// The whole run through the C API: in one advance, and stepped one display refresh at a
// time (every refresh a hand-over to the program's stack and back); and one hand-over of
// the program's stack on its own.
#include <benchmark/benchmark.h>

#include "drops/drops.h"
#include "session/program_stack.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

drops_run* scripted_run(bool trace = false) {
  drops_config config;
  config.size = sizeof config;  // the header's own size, before the defaults
  drops_config_default(&config);
  config.keys_closed = 1;
  config.stdout_is_console = 0;
  config.trace = trace ? 1 : 0;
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

// The same with the trace kept and taken at the end: what bench/wasm_core holds the
// WebAssembly build's same run against.
void BM_CApiWholeRunOneAdvanceWithTrace(benchmark::State& state) {
  for (auto _ : state) {
    drops_run* run = scripted_run(true);
    drops_run_advance(run, INFINITY);
    std::size_t length = 0;
    benchmark::DoNotOptimize(drops_run_take_trace(run, &length));
    drops_run_destroy(run);
  }
}
BENCHMARK(BM_CApiWholeRunOneAdvanceWithTrace)->Unit(benchmark::kMillisecond);

// The whole run stepped one refresh at a time; as a front end that draws and plays every
// refresh, with the picture (`picture`) and the samples (`sound`) taken at every stop.
void step_whole_run(bool picture, bool sound) {
  drops_run* run = scripted_run();
  drops_run_set_paused(run, 1);
  while (drops_run_ended(run) == 0) {
    drops_run_use_hotkey(run, DROPS_HOTKEY_STEP);
    drops_run_advance(run, INFINITY);
    if (picture) benchmark::DoNotOptimize(drops_run_frame_rgba(run));
    if (sound) {
      std::size_t count = 0;
      benchmark::DoNotOptimize(drops_run_take_samples(run, &count));
    }
  }
  drops_run_destroy(run);
}

void BM_CApiWholeRunStepByRefresh(benchmark::State& state) {
  for (auto _ : state) step_whole_run(false, false);
}
BENCHMARK(BM_CApiWholeRunStepByRefresh)->Unit(benchmark::kMillisecond);

// Rewind held for 5 s of a front end's wall time from 10, 350 or 700 s into the run: the
// loop a front end runs at 60 Hz (paced target, advance, the picture as RGBA), timed for
// real. pictures_per_s is pictures shown per second of this machine's time; worst_ms the
// longest single turn of the loop (a replay of a stretch), which bounds the gap on screen.
void BM_CApiRewindHeldFiveSeconds(benchmark::State& state) {
  const double from_us = static_cast<double>(state.range(0)) * 1e6;
  double pictures = 0, worst_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    drops_run* run = scripted_run();
    drops_run_seek_to(run, from_us);
    while (drops_run_advance(run, INFINITY) == DROPS_RUN_SUSPENDED &&
           drops_run_time_us(run) < from_us) {
    }
    state.ResumeTiming();
    drops_run_use_hotkey(run, DROPS_HOTKEY_REWIND);
    std::uint32_t shown = drops_run_picture_changes(run);
    for (double wall_us = 0; wall_us <= 5e6; wall_us += 16'667) {
      const auto start = std::chrono::steady_clock::now();
      drops_run_advance(run, drops_run_paced_target_us(run, wall_us));
      if (drops_run_picture_changes(run) != shown) {
        shown = drops_run_picture_changes(run);
        benchmark::DoNotOptimize(drops_run_frame_rgba(run));
        ++pictures;
      }
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      worst_ms = std::max(worst_ms, took.count());
    }
    state.PauseTiming();
    drops_run_destroy(run);
    state.ResumeTiming();
  }
  state.counters["pictures_per_s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
  state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_CApiRewindHeldFiveSeconds)
    ->Arg(10)
    ->Arg(350)
    ->Arg(700)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CApiWholeRunStepTakingFrameAndSound(benchmark::State& state) {
  for (auto _ : state) step_whole_run(true, true);
}
BENCHMARK(BM_CApiWholeRunStepTakingFrameAndSound)->Unit(benchmark::kMillisecond);

// The picture alone at every stop: what the frame path costs apart from the sound.
void BM_CApiWholeRunStepTakingFrame(benchmark::State& state) {
  for (auto _ : state) step_whole_run(true, false);
}
BENCHMARK(BM_CApiWholeRunStepTakingFrame)->Unit(benchmark::kMillisecond);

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
