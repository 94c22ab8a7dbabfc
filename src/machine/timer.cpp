// SPDX-License-Identifier: MIT
#include "machine/timer.h"

#include "machine/machine.h"

namespace drops::machine {

namespace {

// What the system leaves in the counters at power-on: its 10 ms tick on counter 0 and
// its 2 kHz beep pitch on counter 1.
constexpr std::uint32_t kSystemTicksPerSecond = 100;
constexpr std::uint32_t kSystemBeepHz = 2000;

constexpr std::uint8_t kAccessLatch = 0;
constexpr std::uint8_t kAccessLowOnly = 1;
constexpr std::uint8_t kAccessHighOnly = 2;

// Cycles in `clocks` timer clocks, rounded down; exact for any 64-bit count of clocks
// below 2^64 / kCyclesPerSecond x clock_hz.
Cycles clocks_to_cycles(std::uint64_t clocks, std::uint32_t clock_hz) {
  return clocks / clock_hz * kCyclesPerSecond + clocks % clock_hz * kCyclesPerSecond / clock_hz;
}

std::uint64_t period_clocks(std::uint16_t count) {
  return count == 0 ? 65536 : count;
}

}  // namespace

Timer::Timer(Machine& machine) : machine_(machine), clock_hz_(machine.config().timer_clock) {
  machine_.clock().set_handler(TimedEvent::kTimerCounter0, [this] { on_counter0_tick(); });
  load(0, static_cast<std::uint16_t>(clock_hz_ / kSystemTicksPerSecond));
  load(1, static_cast<std::uint16_t>(clock_hz_ / kSystemBeepHz));
  reported_divisor_ = counters_[1].count;
}

Cycles Timer::counter0_tick_time(std::uint64_t k) const {
  const Counter& c = counters_[0];
  return c.load_time + clocks_to_cycles(k * period_clocks(c.count), clock_hz_);
}

void Timer::write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kPortTimerControl:
    case kPortCounter1Control:
      write_control(value);
      break;
    case kPortCounter0:
      write_count_byte(0, value);
      break;
    case kPortCounter1:
      write_count_byte(1, value);
      break;
    case kPortSystemControl:
      // Bit 7 clear: set (bit 0 = 1) or reset the port C bit numbered by bits 1 to 3. Mode
      // words (bit 7 set) leave the port as it is.
      if ((value & 0x80) == 0) {
        const auto bit = static_cast<std::uint8_t>(1u << ((value >> 1) & 7));
        port_c_ = (value & 1) ? static_cast<std::uint8_t>(port_c_ | bit)
                              : static_cast<std::uint8_t>(port_c_ & ~bit);
        report_beeper();
      }
      break;
    default:
      break;
  }
}

std::uint8_t Timer::read(std::uint16_t port) {
  switch (port) {
    case kPortCounter0:
      return read_count_byte(0);
    case kPortCounter1:
      return read_count_byte(1);
    case kPortSystemB:
      return clock_hz_ == kSlowTimerClockHz ? kSystemBSlowTimerClock : 0;
    default:
      return 0xFF;
  }
}

void Timer::write_control(std::uint8_t value) {
  const int counter = value >> 6;
  if (counter > 1) return;  // counter 2 drives nothing this machine models
  Counter& c = counters_[counter];
  const std::uint8_t access = (value >> 4) & 3;
  if (access == kAccessLatch) {
    // The latch holds what a read of the counter gives: the count it was loaded with. The
    // only reader saves it to hand the system its own tick rate back later, which a
    // snapshot of the running value would not do.
    if (!c.latch_held) {
      c.latched = c.count;
      c.latch_held = true;
      c.high_byte_read_next = false;
    }
    return;
  }
  // A new mode stops the counter until its count has been written. Modes 2 and 3, the
  // ones this system uses, both repeat once a count; every mode is run that way.
  c.access = access;
  c.high_byte_next = false;
  c.counting = false;
  if (counter == 0) machine_.clock().cancel(TimedEvent::kTimerCounter0);
  if (counter == 1) report_beeper();
}

void Timer::write_count_byte(int counter, std::uint8_t value) {
  Counter& c = counters_[counter];
  switch (c.access) {
    case kAccessLowOnly:
      load(counter, value);
      break;
    case kAccessHighOnly:
      load(counter, static_cast<std::uint16_t>(value << 8));
      break;
    default:
      if (!c.high_byte_next) {
        c.pending_low = value;
        c.high_byte_next = true;
      } else {
        c.high_byte_next = false;
        load(counter, static_cast<std::uint16_t>(c.pending_low | (value << 8)));
      }
      break;
  }
  if (counter == 1) report_beeper();
}

void Timer::load(int counter, std::uint16_t count) {
  Counter& c = counters_[counter];
  c.count = count;
  c.counting = true;
  c.load_time = machine_.now();
  c.ticks_since_load = 0;
  if (counter == 0) {
    const std::uint64_t period = period_clocks(count) * kCyclesPerSecond;
    period_cycles_ = period / clock_hz_;
    period_remainder_ = period % clock_hz_;
    next_tick_offset_ = 0;
    next_tick_remainder_ = 0;
    schedule_counter0();
  }
}

std::uint8_t Timer::read_count_byte(int counter) {
  Counter& c = counters_[counter];
  const std::uint16_t value = c.latch_held ? c.latched : c.count;
  std::uint8_t byte;
  switch (c.access) {
    case kAccessLowOnly:
      byte = static_cast<std::uint8_t>(value);
      c.latch_held = false;
      break;
    case kAccessHighOnly:
      byte = static_cast<std::uint8_t>(value >> 8);
      c.latch_held = false;
      break;
    default:
      byte = static_cast<std::uint8_t>(c.high_byte_read_next ? value >> 8 : value);
      if (c.high_byte_read_next) c.latch_held = false;
      c.high_byte_read_next = !c.high_byte_read_next;
      break;
  }
  return byte;
}

void Timer::schedule_counter0() {
  // Tick k falls floor(k x period x cycles per second / clock) cycles after the load: the
  // one after the last is a period's whole cycles later, and one more when the remainders
  // add up to a cycle. It is the value counter0_tick_time gives.
  next_tick_offset_ += period_cycles_;
  next_tick_remainder_ += period_remainder_;
  if (next_tick_remainder_ >= clock_hz_) {
    next_tick_remainder_ -= clock_hz_;
    ++next_tick_offset_;
  }
  machine_.clock().schedule(TimedEvent::kTimerCounter0, counters_[0].load_time + next_tick_offset_);
}

void Timer::on_counter0_tick() {
  ++counters_[0].ticks_since_load;
  schedule_counter0();
  servicing_tick_ = true;
  tick_time_ = machine_.now();
  machine_.interrupts().raise(0);
  servicing_tick_ = false;
}

void Timer::report_beeper() {
  const bool now_sounding = sounding();
  const std::uint16_t divisor = counters_[1].count;
  if (now_sounding == reported_sounding_ && divisor == reported_divisor_) return;
  reported_sounding_ = now_sounding;
  reported_divisor_ = divisor;
  const Cycles time = servicing_tick_ ? tick_time_ : machine_.now();
  machine_.host().on_beeper(BeeperChange{time, now_sounding, divisor});
}

}  // namespace drops::machine
