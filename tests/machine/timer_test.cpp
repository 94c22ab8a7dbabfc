// SPDX-License-Identifier: MIT
// The interval timer, the beeper and the interrupt controller as programs reach them
// through their ports.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "machine/ports.h"

namespace drops::machine {
namespace {

class BeeperRecorder : public HostInterface {
 public:
  void on_beeper(const BeeperChange& change) override { changes.push_back(change); }
  std::vector<BeeperChange> changes;
};

MachineConfig with_clock(std::uint32_t timer_clock) {
  MachineConfig config;
  config.timer_clock = timer_clock;
  return config;
}

constexpr FarPointer kTestHandler{0x2000, 0x0100};

// Points interrupt 08h at a handler that records the time of each timer interrupt, and
// acknowledges it unless told not to.
struct TickRecorder {
  explicit TickRecorder(Machine& machine, bool acknowledge = true) : machine(machine) {
    machine.interrupts().register_code(kTestHandler, [this, acknowledge] {
      times.push_back(this->machine.now());
      if (acknowledge) write_port(this->machine, kPortInterruptCommand, kEndOfInterrupt);
    });
    machine.interrupts().set_vector(0x08, kTestHandler);
  }
  Machine& machine;
  std::vector<Cycles> times;
};

void load_counter0(Machine& machine, std::uint16_t count) {
  write_port(machine, kPortTimerControl, 0x36);
  write_port(machine, kPortCounter0, static_cast<std::uint8_t>(count));
  write_port(machine, kPortCounter0, static_cast<std::uint8_t>(count >> 8));
}

TEST(Timer, Counter0TicksAtExactRationalTimesWithoutDrift) {
  for (const std::uint32_t clock : {2'457'600u, 1'996'800u}) {
    SCOPED_TRACE(clock);
    Machine machine(with_clock(clock));
    TickRecorder ticks(machine);
    machine.charge(1234);
    load_counter0(machine, 3325);
    const Cycles load = machine.now();
    EXPECT_EQ(machine.timer().counter0_load_time(), load);
    machine.charge(kCyclesPerSecond * 20);  // about 12,000 ticks
    ASSERT_GT(ticks.times.size(), 10'000u);
    for (std::uint64_t k = 1; k <= ticks.times.size(); ++k) {
      const Cycles expected = load + k * 3325 * kCyclesPerSecond / clock;
      ASSERT_EQ(ticks.times[k - 1], expected) << "tick " << k;
    }
  }
}

TEST(Timer, PowerOnTickIsTheSystems10Milliseconds) {
  Machine machine;
  TickRecorder ticks(machine);
  EXPECT_EQ(machine.timer().count(0), 24576);
  machine.charge(kCyclesPerSecond);
  EXPECT_EQ(ticks.times.size(), 100u);
}

TEST(Timer, ControlWordStopsCounter0UntilItsCountIsWritten) {
  Machine machine;
  TickRecorder ticks(machine);
  write_port(machine, kPortTimerControl, 0x36);
  write_port(machine, kPortCounter0, 0x00);  // the low byte alone loads nothing
  machine.charge(kCyclesPerSecond);
  EXPECT_TRUE(ticks.times.empty());
  EXPECT_FALSE(machine.timer().counting(0));
  write_port(machine, kPortCounter0, 0x10);  // 1000h
  EXPECT_TRUE(machine.timer().counting(0));
  EXPECT_EQ(machine.timer().count(0), 0x1000);
}

TEST(Timer, LatchedReadGivesTheLoadedCountLowByteFirst) {
  Machine machine;
  load_counter0(machine, 0x1234);
  machine.charge(5000);
  write_port(machine, kPortTimerControl, 0x06);
  EXPECT_EQ(read_port(machine, kPortCounter0), 0x34);
  EXPECT_EQ(read_port(machine, kPortCounter0), 0x12);
}

TEST(Timer, SystemPortBTellsTheTimerClock) {
  Machine slow(with_clock(1'996'800));
  Machine fast(with_clock(2'457'600));
  EXPECT_EQ(read_port(slow, kPortSystemB) & 0x20, 0x20);
  EXPECT_EQ(read_port(fast, kPortSystemB) & 0x20, 0);
}

TEST(Timer, PortAccessChargesItsCost) {
  Machine machine;
  const Cycles before = machine.now();
  write_port(machine, kPortSystemControl, 0x07);
  read_port(machine, kPortSystemB);
  EXPECT_EQ(machine.now() - before, 2 * machine.costs().port_access);
}

TEST(Timer, BeeperReportsEveryChangeWithItsTime) {
  BeeperRecorder host;
  Machine machine({}, &host);
  EXPECT_FALSE(machine.timer().sounding());
  EXPECT_EQ(machine.timer().count(1), 1228);  // the system's 2 kHz beep

  write_port(machine, kPortSystemControl, 0x06);
  const Cycles on = machine.now();
  write_port(machine, kPortSystemControl, 0x06);  // no change: nothing to report
  write_port(machine, kPortCounter1Control, 0x76);
  const Cycles halted = machine.now();
  write_port(machine, kPortCounter1, 0x34);
  write_port(machine, kPortCounter1, 0x02);
  const Cycles pitch = machine.now();
  write_port(machine, kPortSystemControl, 0x07);
  const Cycles off = machine.now();

  ASSERT_EQ(host.changes.size(), 4u);
  const BeeperChange expected[] = {
      {on, true, 1228}, {halted, false, 1228}, {pitch, true, 0x0234}, {off, false, 0x0234}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(host.changes[i].time, expected[i].time);
    EXPECT_EQ(host.changes[i].on, expected[i].on);
    EXPECT_EQ(host.changes[i].divisor, expected[i].divisor);
  }
}

// The handler's own work takes cycles, but what it does to the beeper is heard at the
// tick.
TEST(Timer, BeeperChangeInTheTickHandlerCarriesTheTicksTime) {
  BeeperRecorder host;
  Machine machine({}, &host);
  machine.interrupts().register_code(kTestHandler, [&machine] {
    machine.charge(500);
    write_port(machine, kPortSystemControl, 0x06);
    write_port(machine, kPortInterruptCommand, kEndOfInterrupt);
  });
  machine.interrupts().set_vector(0x08, kTestHandler);
  load_counter0(machine, 4092);
  machine.charge(20'000);
  ASSERT_EQ(host.changes.size(), 1u);
  EXPECT_EQ(host.changes[0].time, machine.timer().counter0_tick_time(1));
}

TEST(Timer, MaskAndEndOfInterruptHoldTheTimerInterruptBack) {
  Machine machine;
  TickRecorder ticks(machine, /*acknowledge=*/false);
  load_counter0(machine, 4092);
  write_port(machine, kPortInterruptMask, 0x01);
  machine.charge(100'000);
  EXPECT_TRUE(ticks.times.empty());

  // Unmasked, the tick held back is taken at once.
  write_port(machine, kPortInterruptMask, 0x00);
  ASSERT_EQ(ticks.times.size(), 1u);
  EXPECT_EQ(ticks.times[0], machine.now());

  // Not acknowledged, no further tick gets in; the end of interrupt lets the next one in.
  machine.charge(100'000);
  EXPECT_EQ(ticks.times.size(), 1u);
  write_port(machine, kPortInterruptCommand, kEndOfInterrupt);
  EXPECT_EQ(ticks.times.size(), 2u);
}

}  // namespace
}  // namespace drops::machine
