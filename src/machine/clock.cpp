// SPDX-License-Identifier: MIT
#include "machine/clock.h"

#include <algorithm>
#include <utility>

namespace drops::machine {

void Clock::set_handler(TimedEvent event, Handler handler) {
  handlers_[index(event)] = std::move(handler);
}

void Clock::schedule(TimedEvent event, Cycles due) {
  set_due(index(event), due);
}

void Clock::charge_to_due(Cycles cycles) {
  Cycles target = now_ + cycles;
  while (next_due_ <= target) {
    // Of the events due first, the first in delivery order.
    const Cycles due = next_due_;
    std::size_t first = 0;
    while (due_[first] != due) ++first;
    now_ = std::max(now_, due);
    set_due(first, kNever);
    const Cycles before = now_;
    delivering_ = true;
    if (handlers_[first]) handlers_[first]();
    delivering_ = false;
    target += now_ - before;
    if (stop_requested_) {
      stop_requested_ = false;
      if (stop_) stop_();
    }
  }
  now_ = target;
}

std::uint64_t Clock::skip_steps(Cycles step, std::uint64_t max_steps) {
  if (step == 0 || max_steps == 0) return 0;
  const Cycles next = next_due();
  std::uint64_t steps = max_steps;
  if (next != kNever) {
    // The number of whole steps that reach the next event, at least one.
    const Cycles gap = next > now_ ? next - now_ : 0;
    steps = std::min<std::uint64_t>(max_steps, std::max<std::uint64_t>(1, (gap + step - 1) / step));
  }
  charge(steps * step);
  return steps;
}

}  // namespace drops::machine
