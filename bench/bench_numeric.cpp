// SPDX-License-Identifier: MIT
// The cost on the host of the program's pacing loop: the 200-pass delay at every fall
// position, charged into a machine whose refreshes keep falling due.
#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "program/numeric/arithmetic.h"
#include "program/numeric/counted_loop.h"
#include "program/numeric/single.h"

namespace {

using drops::Single;
using drops::numeric::Arithmetic;

const Single kOne = Single::from_int(1);
const Single kDelayLimit = Single::from_int(200);
constexpr int kDelayPasses = 200;

// One loop pass at a time: a compare, an add and a store, each charged.
void BM_DelayLoopPassByPass(benchmark::State& state) {
  drops::machine::Machine machine;
  Arithmetic math(machine);
  Single delay_counter;
  for (auto _ : state) {
    for (drops::numeric::UnitStepLoop loop(math, delay_counter, kOne, kDelayLimit); loop.test();
         loop.next()) {
    }
    benchmark::DoNotOptimize(delay_counter);
  }
  state.SetItemsProcessed(state.iterations() * kDelayPasses);
  state.SetLabel("items = loop passes");
}
BENCHMARK(BM_DelayLoopPassByPass);

// The same loop through run_empty_loop, as the driver runs it.
void BM_DelayLoopEmpty(benchmark::State& state) {
  drops::machine::Machine machine;
  Arithmetic math(machine);
  Single delay_counter;
  for (auto _ : state) {
    drops::numeric::run_empty_loop(math, delay_counter, kOne, kDelayLimit);
    benchmark::DoNotOptimize(delay_counter);
  }
  state.SetItemsProcessed(state.iterations() * kDelayPasses);
  state.SetLabel("items = loop passes");
}
BENCHMARK(BM_DelayLoopEmpty);

// One rounded addition on its own, uncharged.
void BM_SingleAdd(benchmark::State& state) {
  Single value = Single::from_float(30.0f);
  const Single step = Single::from_float(21.166425704956055f);
  for (auto _ : state) {
    value = drops::add(value, step);
    if (value.exponent_field() > 140) value = Single::from_float(30.0f);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_SingleAdd);

}  // namespace
