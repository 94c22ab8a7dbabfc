// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "machine/ports.h"
#include "program/tone/tone_player.h"
#include "program/tone/tone_steps.h"

namespace drops::tone {

namespace {

constexpr std::uint8_t kTimerMaskBit = 0x01;
constexpr std::uint32_t kSystemBeepHz = 2000;

// All of stop_tones past its version check: silence, an empty queue, the system's timer
// back.
void give_timer_back(TonePlayer& player) {
  machine::Machine& machine = player.machine;
  machine::Interrupts& interrupts = machine.interrupts();
  player.notes_waiting = 0;
  player.ticks_left = 0;
  player.active = false;
  player.queue.clear();
  machine::write_port(machine, machine::kPortSystemControl, kBeeperOff);

  // Straight into the vector table, not through MS-DOS.
  const bool interrupts_were_enabled = interrupts.interrupt_flag();
  interrupts.set_interrupt_flag(false);
  interrupts.set_vector(kTimerVector, interrupts.vector(kSystemTimerVectorCopy));
  interrupts.set_interrupt_flag(interrupts_were_enabled);

  machine::write_port(machine, machine::kPortTimerControl, kCounter0SquareWave);
  write_count(machine, machine::kPortCounter0, player.saved_timer_count);
  machine::write_port(machine, machine::kPortCounter1Control, kCounter1SquareWave);
  write_count(machine, machine::kPortCounter1,
              static_cast<std::uint16_t>(player.timer_clock_hz / kSystemBeepHz));
}

}  // namespace

void write_count(machine::Machine& machine, std::uint16_t port, std::uint16_t count) {
  machine::write_port(machine, port, static_cast<std::uint8_t>(count));
  machine::write_port(machine, port, static_cast<std::uint8_t>(count >> 8));
}

void hold_off_timer_interrupt(machine::Machine& machine) {
  const std::uint8_t mask = machine::read_port(machine, machine::kPortInterruptMask);
  machine::write_port(machine, machine::kPortInterruptMask, mask | kTimerMaskBit);
}

void let_timer_interrupt_through(machine::Machine& machine) {
  const std::uint8_t mask = machine::read_port(machine, machine::kPortInterruptMask);
  machine::write_port(machine, machine::kPortInterruptMask,
                      static_cast<std::uint8_t>(mask & ~kTimerMaskBit));
}

void stop_tones(TonePlayer& player) {
  machine::Machine& machine = player.machine;
  machine.charge(machine.costs().service_call);
  // Under MS-DOS 10 or later the timer is not the program's to program.
  if (player.dos_major >= 10) return;
  give_timer_back(player);
}

void stop_tones_masked(TonePlayer& player) {
  machine::Machine& machine = player.machine;
  machine::Interrupts& interrupts = machine.interrupts();
  machine.charge(machine.costs().service_call);
  const bool interrupts_were_enabled = interrupts.interrupt_flag();
  interrupts.set_interrupt_flag(false);
  hold_off_timer_interrupt(machine);
  give_timer_back(player);
  let_timer_interrupt_through(machine);
  interrupts.set_interrupt_flag(interrupts_were_enabled);
}

}  // namespace drops::tone
