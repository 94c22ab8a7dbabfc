// SPDX-License-Identifier: MIT
// Tones as the beeper plays them: when notes start and stop, how calls wait for each
// other, and how the timer is given back.
#include <gtest/gtest.h>

#include "machine/ports.h"
#include "play_tone_error.h"
#include "tone_fixture.h"

namespace drops::tone {
namespace {

using machine::BeeperChange;
using testing::play_tone_error;
using testing::ToneFixture;

void expect_change(const BeeperChange& change, machine::Cycles time, bool on,
                   std::uint16_t divisor) {
  EXPECT_EQ(change.time, time);
  EXPECT_EQ(change.on, on);
  EXPECT_EQ(change.divisor, divisor);
}

TEST(ToneTiming, OneToneSoundsFor33TicksFromTheNextTick) {
  for (const std::uint32_t clock : {2'457'600u, 1'996'800u}) {
    SCOPED_TRACE(clock);
    ToneFixture fixture(clock);
    play_tone(fixture.player, 4357, Single::from_int(1));
    // The call returns at once; the note starts at the player's first tick.
    EXPECT_LT(fixture.machine->now(), fixture.tick(1));
    EXPECT_TRUE(fixture.host.beeper.empty());

    const std::uint16_t divisor = clock == 2'457'600u ? 564 : 458;
    const machine::Cycles first = fixture.tick(1), last = fixture.tick(34);
    fixture.run_until(last);
    ASSERT_EQ(fixture.host.beeper.size(), 3u);
    expect_change(fixture.host.beeper[0], first, true, divisor);
    expect_change(fixture.host.beeper[1], last, false, divisor);
    // Counter 1 goes back to the system's 2 kHz beep, silently.
    expect_change(fixture.host.beeper[2], last, false, static_cast<std::uint16_t>(clock / 2000));
    EXPECT_FALSE(fixture.player.active);
  }
}

TEST(ToneTiming, TickPeriodIsTheToneTickCount) {
  for (const std::uint32_t clock : {2'457'600u, 1'996'800u}) {
    ToneFixture fixture(clock);
    play_tone(fixture.player, 440, Single::from_int(1));
    EXPECT_EQ(fixture.machine->timer().count(0), clock == 2'457'600u ? 4092 : 3325);
  }
}

TEST(ToneTiming, SecondCallQueuesBehindAnUnstartedNoteWithoutWaiting) {
  ToneFixture fixture;
  play_tone(fixture.player, 1000, Single::from_int(1));
  const machine::Cycles before = fixture.machine->now();
  play_tone(fixture.player, 2000, Single::from_int(1));
  EXPECT_LT(fixture.machine->now(), fixture.tick(1));
  EXPECT_LT(fixture.machine->now() - before, 10'000u);
  EXPECT_EQ(fixture.player.notes_waiting, 2);
  EXPECT_EQ(fixture.player.queue.bytes_held(), 2 * ToneQueue::kRecordBytes);
}

TEST(ToneTiming, ThirdCallWaitsForTheLastTickAndItsNoteFollowsWithoutAGap) {
  ToneFixture fixture;
  play_tone(fixture.player, 1000, Single::from_int(1));
  play_tone(fixture.player, 2000, Single::from_int(1));
  play_tone(fixture.player, 3000, Single::from_int(1));
  // Returned once the first note had 1 tick left and only the second waited.
  EXPECT_GE(fixture.machine->now(), fixture.tick(33));
  EXPECT_LT(fixture.machine->now(), fixture.tick(34));
  EXPECT_EQ(fixture.player.ticks_left, 1);
  EXPECT_EQ(fixture.player.notes_waiting, 2);

  const machine::Cycles starts[] = {fixture.tick(1), fixture.tick(34), fixture.tick(67)};
  const machine::Cycles end = fixture.tick(100);
  fixture.run_until(end);
  const auto& beeper = fixture.host.beeper;
  ASSERT_EQ(beeper.size(), 5u);
  expect_change(beeper[0], starts[0], true, 2457600 / 1000);
  expect_change(beeper[1], starts[1], true, 2457600 / 2000);
  expect_change(beeper[2], starts[2], true, 2457600 / 3000);
  expect_change(beeper[3], end, false, 2457600 / 3000);
}

TEST(ToneTiming, RefusedFrequencyComesAfterTheWait) {
  for (const std::int16_t frequency : {37, 26, 1, -1, -32768}) {
    SCOPED_TRACE(frequency);
    ToneFixture fixture;
    play_tone(fixture.player, 440, Single::from_int(1));
    play_tone(fixture.player, 440, Single::from_int(1));
    EXPECT_EQ(play_tone_error(fixture.player, frequency, Single::from_int(1)), 5);
    EXPECT_GE(fixture.machine->now(), fixture.tick(33));
    EXPECT_LT(fixture.machine->now(), fixture.tick(34));
    // Nothing was queued for the refused call.
    EXPECT_EQ(fixture.player.notes_waiting, 1);
    EXPECT_EQ(fixture.player.queue.bytes_held(), ToneQueue::kRecordBytes);
  }
}

TEST(ToneTiming, TimerIsGivenBackWhenTheQueueRunsDry) {
  ToneFixture fixture;
  machine::Machine& machine = *fixture.machine;
  const std::uint16_t system_count = machine.timer().count(0);
  play_tone(fixture.player, 440, Single::from_int(1));
  EXPECT_EQ(machine.interrupts().vector(kTimerVector), kToneHandlerAddress);
  fixture.run_until(fixture.tick(34));

  EXPECT_FALSE(fixture.player.active);
  EXPECT_EQ(fixture.player.ticks_left, 0);
  EXPECT_EQ(machine.interrupts().vector(kTimerVector), fixture.system_timer_vector);
  EXPECT_EQ(machine.timer().count(0), system_count);
  EXPECT_EQ(machine.timer().count(1), 2457600 / 2000);
  EXPECT_FALSE(machine.timer().beeper_enabled());
  EXPECT_EQ(machine.interrupts().mask() & 1, 0);
  EXPECT_TRUE(machine.interrupts().interrupt_flag());
  EXPECT_FALSE(machine.interrupts().in_service(0));

  // The next tone takes the timer over again.
  play_tone(fixture.player, 880, Single::from_int(1));
  const machine::Cycles start = fixture.tick(1);
  fixture.run_until(fixture.tick(34));
  ASSERT_EQ(fixture.host.beeper.size(), 6u);
  expect_change(fixture.host.beeper[3], start, true, 2457600 / 880);
}

TEST(ToneTiming, ZeroDurationStopsEverythingAtOnce) {
  ToneFixture fixture;
  play_tone(fixture.player, 1000, Single::from_int(1));
  play_tone(fixture.player, 2000, Single::from_int(1));
  fixture.run_until(fixture.tick(10));
  const machine::Cycles tick_9 = fixture.tick(9);
  play_tone(fixture.player, 3000, Single::from_int(0));
  const machine::Cycles stopped = fixture.machine->now();
  EXPECT_FALSE(fixture.player.active);
  EXPECT_TRUE(fixture.player.queue.empty());
  EXPECT_EQ(fixture.player.notes_waiting, 0);
  EXPECT_EQ(fixture.machine->interrupts().vector(kTimerVector), fixture.system_timer_vector);

  fixture.run_until(stopped + machine::kCyclesPerSecond);
  const auto& beeper = fixture.host.beeper;
  ASSERT_EQ(beeper.size(), 3u);
  EXPECT_EQ(beeper[1].on, false);
  EXPECT_LE(beeper[1].time, stopped);
  EXPECT_GT(beeper[1].time, tick_9);
  // Then counter 1 is given the system's beep pitch, still silent.
  EXPECT_FALSE(beeper[2].on);
  EXPECT_EQ(beeper[2].divisor, 2457600 / 2000);
}

TEST(ToneTiming, LaterMsDosLeavesTheTimerAlone) {
  ToneFixture fixture(2'457'600, 10);
  machine::Machine& machine = *fixture.machine;
  const machine::Cycles system_load = machine.timer().counter0_load_time();
  stop_tones(fixture.player);
  EXPECT_EQ(machine.timer().counter0_load_time(), system_load);
  EXPECT_EQ(machine.interrupts().vector(kTimerVector), fixture.system_timer_vector);

  EXPECT_EQ(play_tone_error(fixture.player, 440, Single::from_int(1)), 5);
  EXPECT_EQ(play_tone_error(fixture.player, 440, Single::from_int(0)), 5);
  EXPECT_EQ(play_tone_error(fixture.player, 440, Single::from_float(0.01f)), 0);
  EXPECT_EQ(play_tone_error(fixture.player, 440, Single::from_int(-1)), 5);
  EXPECT_FALSE(fixture.player.active);
  EXPECT_TRUE(fixture.player.queue.empty());
  EXPECT_TRUE(fixture.host.beeper.empty());
  EXPECT_EQ(machine.interrupts().vector(kTimerVector), fixture.system_timer_vector);
}

TEST(ToneTiming, StartUpSavesTheSystemCountAndClock) {
  for (const std::uint32_t clock : {2'457'600u, 1'996'800u}) {
    ToneFixture fixture(clock);
    EXPECT_EQ(fixture.player.timer_clock_hz, clock);
    EXPECT_EQ(fixture.player.saved_timer_count, clock / 100);
    EXPECT_EQ(fixture.machine->interrupts().vector(kSystemTimerVectorCopy),
              fixture.system_timer_vector);
  }
}

}  // namespace
}  // namespace drops::tone
