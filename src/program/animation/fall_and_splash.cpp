// SPDX-License-Identifier: MIT
#include "program/animation/fall_and_splash.h"

#include "program/numeric/counted_loop.h"
#include "program/screen/drawing.h"
#include "program/screen/screen.h"

namespace drops::animation {

namespace {

using C = Constants;

machine::TraceReal32 real(Single value) {
  return {value.bits()};
}

void fall(lifetime::ProgramContext& program, DriverState& state) {
  numeric::Arithmetic& math = program.math;
  screen::GraphicsPlane& plane = program.screen.graphics();
  at(program, CallSite::kFallLoop);
  for (numeric::VariableStepLoop loop(math, state.drop_row, C::k30, C::k340, state.fall_step);
       loop.test(); loop.next()) {
    at(program, CallSite::kJitter);
    math.store(state.jitter, math.multiply(numeric::random_single(math, program.random), C::k10));

    at(program, CallSite::kSetDropPoint);
    plane.set_point_single(math.subtract(C::k320, state.jitter), state.drop_row);
    at(program, CallSite::kPutDrop);
    screen::put_block(plane, state.drop_image, 0, 3);
    const screen::Point shown = plane.last_point();
    program.machine.trace(
        "drop",
        {{"n", state.cycles_run}, {"x", std::int64_t{shown.x}}, {"y", std::int64_t{shown.y}}});

    at(program, CallSite::kPositionDelay);
    numeric::run_empty_loop(math, state.delay_counter, C::k1, C::k200);

    at(program, CallSite::kSetBlankPoint);
    plane.set_point_single(math.subtract(C::k320, state.jitter), state.drop_row);
    at(program, CallSite::kPutBlank);
    screen::put_block(plane, state.blank_image, 0, 3);
    at(program, CallSite::kNextRow);
  }
}

void sound_landing(lifetime::ProgramContext& program) {
  numeric::Arithmetic& math = program.math;
  at(program, CallSite::kToneFrequency);
  const Single product = math.multiply(numeric::random_single(math, program.random), C::k5000);
  const std::int16_t frequency = math.single_to_int16(product);
  at(program, CallSite::kPlayTone);
  tone::play_tone(program.tones, frequency, C::k1);
}

void splash(lifetime::ProgramContext& program, DriverState& state, int splash_number) {
  numeric::Arithmetic& math = program.math;
  screen::GraphicsPlane& plane = program.screen.graphics();
  at(program, CallSite::kSplashX);
  math.store(
      state.splash_x,
      math.subtract(C::k370, math.multiply(numeric::random_single(math, program.random), C::k100)));
  at(program, CallSite::kSplashY);
  math.store(
      state.splash_y,
      math.subtract(C::k370, math.multiply(numeric::random_single(math, program.random), C::k100)));
  at(program, CallSite::kRaiseSplashY);
  if (math.less(state.splash_y, C::k340)) math.store(state.splash_y, C::k340);

  at(program, CallSite::kRingLoop);
  bool first_ring = true;
  for (numeric::UnitStepLoop ring(math, state.ring_radius, C::k1, C::k5); ring.test();
       ring.next()) {
    at(program, CallSite::kSetRingPoint);
    plane.set_point_single(state.splash_x, state.splash_y);
    at(program, CallSite::kDrawRing);
    screen::draw_circle(plane, state.ring_radius, 3);
    if (first_ring) {
      first_ring = false;
      const screen::Point centre = plane.last_point();
      program.machine.trace("splash", {{"n", state.cycles_run},
                                       {"i", std::int64_t{splash_number}},
                                       {"x", real(state.splash_x)},
                                       {"y", real(state.splash_y)},
                                       {"px", std::int64_t{centre.x}},
                                       {"py", std::int64_t{centre.y}}});
    }
    at(program, CallSite::kClearRing);
    screen::clear_screen(program.screen, -1);
    at(program, CallSite::kNextRing);
  }
}

}  // namespace

void run_fall_and_splash(lifetime::ProgramContext& program, DriverState& state) {
  numeric::Arithmetic& math = program.math;
  ++state.cycles_run;
  at(program, CallSite::kFallStep);
  math.store(state.fall_step, math.multiply(numeric::random_single(math, program.random), C::k30));
  program.machine.note(machine::RunEvent::kCycle);
  program.machine.trace("cycle", {{"n", state.cycles_run}, {"fall_step", real(state.fall_step)}});

  fall(program, state);
  sound_landing(program);
  for (int splash_number = 1; splash_number <= 4; ++splash_number) {
    splash(program, state, splash_number);
  }
}

}  // namespace drops::animation
