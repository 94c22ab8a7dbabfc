// SPDX-License-Identifier: MIT
// The interval timer (counter 0 at ports 71h/77h, counter 1 at 3FDBh/3FDFh), system ports
// 37h and 42h, and the beeper they drive. Port I/O reaches it through machine/ports.h,
// which charges each access.
#pragma once

#include <array>
#include <cstdint>

#include "machine/clock.h"

namespace drops::machine {

class Machine;

inline constexpr std::uint16_t kPortCounter0 = 0x71;
inline constexpr std::uint16_t kPortTimerControl = 0x77;
inline constexpr std::uint16_t kPortCounter1 = 0x3FDB;
inline constexpr std::uint16_t kPortCounter1Control = 0x3FDF;
inline constexpr std::uint16_t kPortSystemControl = 0x37;  // bit set/reset of port C
inline constexpr std::uint16_t kPortSystemB = 0x42;

// Port B bit 5: set on a machine whose timer runs at 1,996,800 Hz.
inline constexpr std::uint8_t kSystemBSlowTimerClock = 0x20;
inline constexpr std::uint32_t kSlowTimerClockHz = 1'996'800;

class Timer {
 public:
  explicit Timer(Machine& machine);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // The device side of the timer's ports, uncharged; programs use write_port/read_port.
  void write(std::uint16_t port, std::uint8_t value);
  std::uint8_t read(std::uint16_t port);

  std::uint32_t clock_hz() const { return clock_hz_; }

  // A counter's count as last loaded (0 stands for 65536) and whether it counts: a
  // control word stops a counter until its new count is written in full.
  std::uint16_t count(int counter) const { return counters_[counter].count; }
  bool counting(int counter) const { return counters_[counter].counting; }

  // Counter 0 raises IRQ 0 once a period: tick k after a load falls k * count timer
  // clocks after it, rounded down to a whole cycle, so the period never drifts.
  Cycles counter0_load_time() const { return counters_[0].load_time; }
  Cycles counter0_tick_time(std::uint64_t k) const;

  // Port C bit 3 clear (06h at port 37h) enables the beeper; it sounds only while counter
  // 1 also counts. The host hears of every change of that, or of counter 1's count.
  bool beeper_enabled() const { return (port_c_ & kPortCBeeper) == 0; }
  bool sounding() const { return beeper_enabled() && counters_[1].counting; }

 private:
  static constexpr std::uint8_t kPortCBeeper = 0x08;

  struct Counter {
    std::uint16_t count = 0;
    std::uint8_t access = 3;      // 1 low byte only, 2 high byte only, 3 low then high
    bool high_byte_next = false;  // during a low-then-high write
    std::uint8_t pending_low = 0;
    bool counting = false;
    Cycles load_time = 0;
    std::uint64_t ticks_since_load = 0;
    // Latched for reading (command 00b in the access field), low byte first.
    std::uint16_t latched = 0;
    bool latch_held = false;
    bool high_byte_read_next = false;
  };

  void write_control(std::uint8_t value);
  void write_count_byte(int counter, std::uint8_t value);
  void load(int counter, std::uint16_t count);
  std::uint8_t read_count_byte(int counter);
  // Counter 0's next tick, found from the one before without a division.
  void schedule_counter0();
  void on_counter0_tick();
  void report_beeper();

  Machine& machine_;
  std::uint32_t clock_hz_;
  std::array<Counter, 2> counters_{};
  // Counter 0's period as whole cycles and a remainder in timer clocks x cycles per second
  // (below clock_hz_), and the time of its next tick after its load the same way.
  Cycles period_cycles_ = 0;
  std::uint64_t period_remainder_ = 0;
  Cycles next_tick_offset_ = 0;
  std::uint64_t next_tick_remainder_ = 0;
  std::uint8_t port_c_ = kPortCBeeper;  // beeper off at power-on
  // What the host was last told.
  bool reported_sounding_ = false;
  std::uint16_t reported_divisor_ = 0;
  // While IRQ 0 of a tick is being serviced: changes made then carry the tick's time.
  bool servicing_tick_ = false;
  Cycles tick_time_ = 0;
};

}  // namespace drops::machine
