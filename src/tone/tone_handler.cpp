// The tone handler, on every timer interrupt while the player is active. It acknowledges
// its interrupt only at its end, so it never runs twice at once.
#include "platform/machine.h"
#include "platform/ports.h"
#include "tone/tone_player.h"
#include "tone/tone_steps.h"

namespace drops::tone {

void on_tone_tick(TonePlayer& player) {
  platform::Machine& machine = player.machine;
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
      platform::write_port(machine, platform::kPortSystemControl, kBeeperOn);
      player.ticks_left = note.length;
      write_count(machine, platform::kPortCounter1, note.divisor);
    }
  }

  platform::write_port(machine, platform::kPortInterruptCommand, platform::kEndOfInterrupt);
}

}  // namespace drops::tone
