// SPDX-License-Identifier: MIT
// The machine's one time base: cycles of the nominal CPU, with timed events riding on it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace drops::machine {

using Cycles = std::uint64_t;

// The nominal CPU runs at 8 MHz, so one microsecond is 8 cycles.
inline constexpr Cycles kCyclesPerSecond = 8'000'000;
inline constexpr Cycles kCyclesPerMicrosecond = kCyclesPerSecond / 1'000'000;
inline constexpr Cycles kNever = std::numeric_limits<Cycles>::max();

inline constexpr std::uint64_t cycles_to_microseconds(Cycles cycles) {
  return cycles / kCyclesPerMicrosecond;
}
inline constexpr Cycles seconds_to_cycles(double seconds) {
  return static_cast<Cycles>(seconds * static_cast<double>(kCyclesPerSecond) + 0.5);
}

// cycles / step (step > 0), in 32 bits when both fit: gaps to the next event nearly always
// do, and the narrower division is much the quicker one.
inline constexpr std::uint64_t whole_steps(Cycles cycles, Cycles step) {
  if ((cycles | step) >> 32 == 0) {
    return static_cast<std::uint32_t>(cycles) / static_cast<std::uint32_t>(step);
  }
  return cycles / step;
}

// The timed events of the machine, in the order in which events due at the same cycle
// are delivered.
enum class TimedEvent : std::uint8_t {
  kTimerCounter0,   // interval timer counter 0 reaches zero (IRQ 0)
  kKeyArrival,      // a scheduled key reaches the keyboard
  kDisplayRefresh,  // vertical refresh: page 0 and the text plane are scanned out
  kHostDeadline,    // the host asked to be called at this cycle (screenshots, --duration)
  kCount,
};

class Clock {
 public:
  using Handler = std::function<void()>;

  Cycles now() const { return now_; }

  // Advances the clock by `cycles`, delivering every event that falls due on the way at
  // its own due cycle. Cycles charged while an event is being delivered (an interrupt
  // handler's work) are added on top, as they delay the interrupted operation.
  // Returns false for a charge that went the slow way: one on which an event fell due, and,
  // once watch_charges was called, every charge outside an event's delivery.
  bool charge(Cycles cycles) {
    // Most charges deliver nothing: they stay inline.
    if (delivering_ || now_ + cycles < quiet_until_) {
      now_ += cycles;
      return true;
    }
    charge_to_due(cycles);
    return false;
  }
  // Every charge from now on goes the slow way (the machine then looks at its end request).
  void watch_charges() {
    watched_ = true;
    quiet_until_ = 0;
  }

  // Advances the clock to the next due event (or by `limit` cycles if that comes first)
  // in whole steps of `step` cycles; returns the number of steps taken. Busy waits use it
  // to step over the polls in which nothing can change.
  std::uint64_t skip_steps(Cycles step, std::uint64_t max_steps);

  void set_handler(TimedEvent event, Handler handler);
  // An event's handler that wants the program stopped asks for it (request_stop); `stop`
  // then runs once that event has been delivered, before the next one, where the charge
  // that delivered it stands. The session suspends the program's stack there, so that no
  // handler is ever on the stack of a stopped program (the web build then has fewer
  // functions whose stack it must be able to save).
  void set_stop(Handler stop) { stop_ = std::move(stop); }
  void request_stop() { stop_requested_ = true; }
  void schedule(TimedEvent event, Cycles due);
  void cancel(TimedEvent event) { set_due(index(event), kNever); }
  Cycles due(TimedEvent event) const { return due_[index(event)]; }
  Cycles next_due() const { return next_due_; }
  bool delivering() const { return delivering_; }

 private:
  static constexpr std::size_t index(TimedEvent event) { return static_cast<std::size_t>(event); }
  // Delivers the events due on the way, and runs the stops they ask for. The web build finds
  // the stop by this function's name (cmake/web_suspend_sites.txt).
  void charge_to_due(Cycles cycles);
  // Event `event` falls due at `due`, and next_due_ follows. The earliest is found from the
  // values as they were and the new one, and stored after: loads of a slot just stored to
  // through a variable index stall the processor.
  void set_due(std::size_t event, Cycles due) {
    Cycles earliest = due;
    for (std::size_t i = 0; i < due_.size(); ++i) {
      const Cycles value = due_[i];
      if (i != event) earliest = std::min(earliest, value);
    }
    due_[event] = due;
    next_due_ = earliest;
    quiet_until_ = watched_ ? 0 : earliest;
  }

  Cycles now_ = 0;
  bool delivering_ = false;
  bool stop_requested_ = false;
  bool watched_ = false;
  Cycles next_due_ = kNever;     // the earliest of due_
  Cycles quiet_until_ = kNever;  // charges ending before it are quiet: next_due_, 0 if watched
  std::array<Cycles, static_cast<std::size_t>(TimedEvent::kCount)> due_{kNever, kNever, kNever,
                                                                        kNever};
  std::array<Handler, static_cast<std::size_t>(TimedEvent::kCount)> handlers_{};
  Handler stop_;
};

}  // namespace drops::machine
