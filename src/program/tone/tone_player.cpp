// SPDX-License-Identifier: MIT
#include "program/tone/tone_player.h"

#include "machine/machine.h"
#include "machine/ports.h"
#include "program/tone/tone_steps.h"

namespace drops::tone {

namespace {

constexpr std::uint8_t kLatchCounter0 = 0x06;

}  // namespace

TonePlayer::TonePlayer(machine::Machine& machine) : machine(machine) {
  machine.interrupts().register_code(kToneHandlerAddress, [this] { on_tone_tick(*this); });
}

void set_up_tones(TonePlayer& player) {
  machine::Machine& machine = player.machine;
  machine.charge(machine.costs().service_call);
  player.dos_major = machine.dos().version().major;
  const bool slow_clock =
      (machine::read_port(machine, machine::kPortSystemB) & machine::kSystemBSlowTimerClock) != 0;
  player.timer_clock_hz = slow_clock ? machine::kSlowTimerClockHz : 2'457'600;
  machine::write_port(machine, machine::kPortTimerControl, kLatchCounter0);
  const std::uint8_t low = machine::read_port(machine, machine::kPortCounter0);
  const std::uint8_t high = machine::read_port(machine, machine::kPortCounter0);
  player.saved_timer_count = static_cast<std::uint16_t>(low | (high << 8));
  player.queue.clear();
}

void keep_system_timer_vector(machine::Machine& machine) {
  machine.dos().set_vector(kSystemTimerVectorCopy, machine.dos().get_vector(kTimerVector));
}

}  // namespace drops::tone
