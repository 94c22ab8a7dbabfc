// SPDX-License-Identifier: MIT
#include "machine/machine.h"

#include <utility>

namespace drops::machine {

Machine::Machine(MachineConfig config, HostInterface* host, CostTable costs)
    : config_(std::move(config)),
      costs_(costs),
      host_(host ? host : &no_host_),
      graphics_(*this),
      text_(*this),
      keyboard_(*this),
      dos_(*this),
      console_(*this),
      timer_(*this),
      display_(*this) {
  clock_.set_handler(TimedEvent::kHostDeadline, [this] { host_->on_deadline(*this); });
  display_.start();
}

void Machine::end_if_safe() {
  if (end_requested_ && !end_acknowledged_ && !end_deferred_ && !clock_.delivering() &&
      !interrupts_.dispatching() && interrupts_.interrupt_flag()) {
    end_acknowledged_ = true;
    throw HostEndRequest{};
  }
}

}  // namespace drops::machine
