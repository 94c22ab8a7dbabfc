// SPDX-License-Identifier: MIT
// A machine with the tone services set up as start-up leaves them, and a host that
// records the beeper and the trace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "program/tone/tone_player.h"

namespace drops::tone::testing {

class RecordingHost : public machine::HostInterface {
 public:
  struct Event {
    std::string name;
    std::map<std::string, std::int64_t> fields;
  };

  void on_beeper(const machine::BeeperChange& change) override { beeper.push_back(change); }
  bool tracing() const override { return true; }
  void on_trace(const machine::TraceEvent& event) override {
    Event recorded{std::string(event.event), {}};
    for (const machine::TraceField& field : event.fields) {
      if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
        recorded.fields[std::string(field.name)] = *number;
      }
    }
    events.push_back(recorded);
  }

  std::vector<machine::BeeperChange> beeper;
  std::vector<Event> events;
};

struct ToneFixture {
  explicit ToneFixture(std::uint32_t timer_clock = 2'457'600, std::uint8_t dos_major = 5)
      : machine(std::make_unique<machine::Machine>(config(timer_clock, dos_major), &host)),
        player(*machine) {
    system_timer_vector = machine->interrupts().vector(kTimerVector);
    keep_system_timer_vector(*machine);
    set_up_tones(player);
    stop_tones(player);
    host.beeper.clear();
  }

  static machine::MachineConfig config(std::uint32_t timer_clock, std::uint8_t dos_major) {
    machine::MachineConfig config;
    config.timer_clock = timer_clock;
    config.dos_major = dos_major;
    return config;
  }

  // Time of tone tick k of the player that is running now.
  machine::Cycles tick(std::uint64_t k) const { return machine->timer().counter0_tick_time(k); }

  // Lets virtual time pass up to `cycle`, events delivered on the way.
  void run_until(machine::Cycles cycle) {
    if (cycle > machine->now()) machine->charge(cycle - machine->now());
  }

  RecordingHost host;
  std::unique_ptr<machine::Machine> machine;
  TonePlayer player;
  machine::FarPointer system_timer_vector;
};

}  // namespace drops::tone::testing
