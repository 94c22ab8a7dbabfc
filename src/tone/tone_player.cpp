#include "tone/tone_player.h"

#include "platform/machine.h"
#include "platform/ports.h"
#include "tone/tone_steps.h"

namespace drops::tone {

namespace {

constexpr std::uint8_t kLatchCounter0 = 0x06;

}  // namespace

TonePlayer::TonePlayer(platform::Machine& machine) : machine(machine) {
  machine.interrupts().register_code(kToneHandlerAddress, [this] { on_tone_tick(*this); });
}

void set_up_tones(TonePlayer& player) {
  platform::Machine& machine = player.machine;
  machine.charge(machine.costs().service_call);
  player.dos_major = machine.dos().version().major;
  const bool slow_clock = (platform::read_port(machine, platform::kPortSystemB) &
                           platform::kSystemBSlowTimerClock) != 0;
  player.timer_clock_hz = slow_clock ? platform::kSlowTimerClockHz : 2'457'600;
  platform::write_port(machine, platform::kPortTimerControl, kLatchCounter0);
  const std::uint8_t low = platform::read_port(machine, platform::kPortCounter0);
  const std::uint8_t high = platform::read_port(machine, platform::kPortCounter0);
  player.saved_timer_count = static_cast<std::uint16_t>(low | (high << 8));
  player.queue.clear();
}

void keep_system_timer_vector(platform::Machine& machine) {
  machine.dos().set_vector(kSystemTimerVectorCopy, machine.dos().get_vector(kTimerVector));
}

}  // namespace drops::tone
