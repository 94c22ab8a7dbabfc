// SPDX-License-Identifier: MIT
// The tone handler, on every timer interrupt while the player is active. It acknowledges
// its interrupt only at its end, so it never runs twice at once.
#include "machine/machine.h"
#include "machine/ports.h"
#include "program/tone/tone_player.h"
#include "program/tone/tone_steps.h"

namespace drops::tone {

void on_tone_tick(TonePlayer& player) {
  machine::Machine& machine = player.machine;
  machine.charge(machine.costs().service_call);
  machine.interrupts().set_interrupt_flag(true);

  // The sounding note runs on; its last tick lets the next one start at once.
  if (player.ticks_left != 0) --player.ticks_left;
  if (player.ticks_left == 0) {
    if (player.queue.empty()) {
      stop_tones_masked(player);
    } else {
      const NoteRecord note = player.queue.take();
      --player.notes_waiting;
      machine::write_port(machine, machine::kPortSystemControl, kBeeperOn);
      player.ticks_left = note.length;
      write_count(machine, machine::kPortCounter1, note.divisor);
    }
  }

  machine::write_port(machine, machine::kPortInterruptCommand, machine::kEndOfInterrupt);
}

}  // namespace drops::tone
