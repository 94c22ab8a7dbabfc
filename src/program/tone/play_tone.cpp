// SPDX-License-Identifier: MIT
#include <algorithm>
#include <optional>

#include "machine/machine.h"
#include "machine/ports.h"
#include "program/numeric/runtime_error.h"
#include "program/tone/tone_player.h"
#include "program/tone/tone_steps.h"

namespace drops::tone {

namespace {

constexpr int kErrorArgument = 5;
constexpr std::int32_t kMostDurationUnits = 65535;
// Polls stepped over at once while nothing can change the counts.
constexpr std::uint64_t kMostPollsPerStep = 1u << 20;

// One stretch of a busy wait: polls until the next timed event has been delivered.
void poll_once_more(machine::Machine& machine) {
  machine.clock().skip_steps(machine.costs().wait_poll, kMostPollsPerStep);
  machine.charge(0);  // lets the host end the run in a long wait
}

// The upper 16 bits of the pattern, sign excluded, all 0: +0 and the smallest values.
bool reads_as_stop(Single duration) {
  return (duration.bits() >> 16) == 0;
}

std::uint16_t tone_tick_count(std::uint32_t timer_clock_hz) {
  return timer_clock_hz == machine::kSlowTimerClockHz ? kToneTickCountSlow : kToneTickCountFast;
}

// Hands interrupt 08h and counter 0 to the tone handler unless it has them already.
void start_player(TonePlayer& player) {
  machine::Machine& machine = player.machine;
  machine::Interrupts& interrupts = machine.interrupts();
  const bool interrupts_were_enabled = interrupts.interrupt_flag();
  interrupts.set_interrupt_flag(false);
  hold_off_timer_interrupt(machine);
  const bool was_active = player.active;
  player.active = true;
  if (!was_active) {
    machine.dos().set_vector(kTimerVector, kToneHandlerAddress);
    machine::write_port(machine, machine::kPortTimerControl, kCounter0SquareWave);
    write_count(machine, machine::kPortCounter0, tone_tick_count(player.timer_clock_hz));
    // Counter 1's count comes with the first note.
    machine::write_port(machine, machine::kPortCounter1Control, kCounter1SquareWave);
    machine::write_port(machine, machine::kPortSystemControl, kBeeperOn);
  }
  let_timer_interrupt_through(machine);
  interrupts.set_interrupt_flag(interrupts_were_enabled);
}

}  // namespace

void play_tone(TonePlayer& player, std::int16_t frequency, Single duration) {
  machine::Machine& machine = player.machine;
  const machine::CostTable& costs = machine.costs();
  machine.charge(costs.service_call);
  const bool timer_is_ours = player.dos_major < 10;

  if (duration.sign_bit()) throw RuntimeError{kErrorArgument};
  if (reads_as_stop(duration)) {
    if (!timer_is_ours) throw RuntimeError{kErrorArgument};
    stop_tones_masked(player);
    return;
  }
  machine.charge(costs.single_convert);
  if (single_to_int32(duration) > kMostDurationUnits) throw RuntimeError{kErrorArgument};
  machine.charge(costs.single_multiply + costs.single_convert);
  const std::int32_t units =
      std::min(single_to_int32(multiply(duration, Single::from_int(22))), kMostDurationUnits);
  if (units == 0) return;

  // Until the sounding note has 1 tick left and at most one note waits: the new note then
  // follows the notes before it without a gap.
  if (!timer_is_ours) throw RuntimeError{kErrorArgument};
  while ((player.notes_waiting | player.ticks_left) >= 2) poll_once_more(machine);
  while (!player.queue.has_room()) poll_once_more(machine);

  ++player.tones_numbered;
  machine.note(machine::RunEvent::kLanding);
  const std::optional<std::uint16_t> divisor = note_divisor(frequency, player.timer_clock_hz);
  if (!divisor) {
    machine.trace("tone", {{"n", player.tones_numbered}, {"freq", std::int64_t{frequency}}});
    throw RuntimeError{kErrorArgument};
  }
  const NoteRecord note{kNoteKindTone, note_length(static_cast<std::uint32_t>(units)), *divisor};
  machine.trace("tone", {{"n", player.tones_numbered},
                         {"freq", std::int64_t{frequency}},
                         {"divisor", std::int64_t{note.divisor}},
                         {"length", std::int64_t{note.length}}});

  machine::Interrupts& interrupts = machine.interrupts();
  const bool interrupts_were_enabled = interrupts.interrupt_flag();
  interrupts.set_interrupt_flag(false);
  player.queue.append(note);
  ++player.notes_waiting;
  interrupts.set_interrupt_flag(interrupts_were_enabled);

  start_player(player);
}

}  // namespace drops::tone
